#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>
#include <random>

class BuildConnection;

// Creates the accounting tables with their indexes in an empty database and fills them with a
// deterministic demonstration data set: counterparties, own enterprises, operators, units, kinds of goods
// and a catalog of goodsCount goods. The document tables stay empty.
void buildDemoAccountingDatabase(BuildConnection& db, int goodsCount);

// Counterparties of the demonstration data (mt07.NUMBER); the first three are suppliers.
inline constexpr int kDemoDairySupplier = 1;
inline constexpr int kDemoBakerySupplier = 2;
inline constexpr int kDemoSoleTrader = 3;

// The barcode (SCOD) of the demonstration catalog's good of that NUMBER (from 1).
qint64 demoBarcode(int goodNumber);

// One good of the demonstration catalog, as stored in mt37.
struct DemoGood {
    int number = 0;
    QString article;
    QString name;
    qint64 barcode = 0;
    int unitNumber = 0;
    QString unit; // the unit's name ("шт")
    double vatRate = 0;
    int kindNumber = 0;
    bool closed = false;
};

// The demonstration catalog good by good, from NUMBER 1, exactly as the accounting database gets it.
class DemoGoods {
public:
    DemoGoods();
    ~DemoGoods();
    DemoGood next();

private:
    struct Choices;
    std::unique_ptr<Choices> choices_;
    std::mt19937 random_;
    int number_ = 0;
};
