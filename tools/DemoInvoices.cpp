#include "DemoInvoices.h"

#include "DemoAccounting.h"

#include <QMap>

const DemoGood& demoCatalogGood(int number) {
    static const QMap<int, DemoGood> goods = [] {
        QMap<int, DemoGood> first;
        DemoGoods all;
        for (int i = 0; i < kDemoInvoiceGoods; ++i) {
            const DemoGood good = all.next();
            first.insert(good.number, good);
        }
        return first;
    }();
    return *goods.constFind(number);
}

namespace {

const DemoGood& good(int number) {
    return demoCatalogGood(number);
}

QString barcodeText(int goodNumber) {
    return QString::number(good(goodNumber).barcode);
}

// "4 607001 234567": how some suppliers print a barcode; the analysis reads it without the spaces.
QString spacedBarcode(int goodNumber) {
    const QString digits = barcodeText(goodNumber);
    return digits.left(1) + u' ' + digits.mid(1, 6) + u' ' + digits.mid(7);
}

SheetRow line(const QString& id, const QString& name, const QString& unit, double quantity, double sum,
              const QString& customs = {}, const QString& country = {}) {
    SheetRow row{id, name, unit, quantity, sum};
    if (!customs.isEmpty() || !country.isEmpty())
        row << customs << country;
    return row;
}

SheetRow catalogLine(int goodNumber, double quantity, double price, const QString& customs = {},
                     const QString& country = {}) {
    const DemoGood& g = good(goodNumber);
    // Rounded to kopecks, as an invoice states it.
    const double sum = double(qRound64(quantity * price * 100)) / 100;
    return line(barcodeText(goodNumber), g.name, g.unit, quantity, sum, customs, country);
}

} // namespace

QList<QStringList> demoFormatRows() {
    // FKontrID, Frow, Funic, Fname, Fed, Fkolvo, Fsum, FTD, Fart, FWho, FKP, FCountry, FDF, FNameF, FRowF
    return {
        {kDemoXlsSupplier, "2", "A", "B", "C", "D", "E", "F", "", "0", "1", "G", "", "B", "2"},
        {kDemoOdsSupplier, "2", "A", "B", "C", "D", "E", "", "", "0", "0", "", "", "", ""},
        {kDemoHtmlSupplier, "1", "", "", "", "", "", "", "", "0", "1", "", "1", "", ""},
    };
}

QList<DemoAnalog> demoAnalogs() {
    return {
        {kDemoOdsSupplier, QStringLiteral("ХЗ-101"), barcodeText(4)},
        {kDemoOdsSupplier, QStringLiteral("ХЗ-102"), barcodeText(6)},
        {kDemoOdsSupplier, QStringLiteral("ХЗ-104"), barcodeText(9)},
        {kDemoOdsSupplier, QStringLiteral("ХЗ-105"), barcodeText(11)},
    };
}

QList<SheetRow> demoXlsRows() {
    const QString customs = QStringLiteral("10702070/150324/0012345");
    SheetRow spaced = catalogLine(2, 12, 64.5, customs, QStringLiteral("Беларусь"));
    spaced[0] = spacedBarcode(2);
    // As suppliers' programs write them: sums as text with a decimal comma and a no-break space between
    // the thousands, a quantity as grouped text, and the supplier's own spelling of a name, inch marks
    // written as two apostrophes.
    SheetRow textSum = catalogLine(1, 10, 45.9, {}, QStringLiteral("Россия"));
    textSum[4] = QStringLiteral("459,00");
    SheetRow grouped = catalogLine(8, 1200, 35.0, {}, QStringLiteral("Россия"));
    grouped[3] = QStringLiteral("1\u00A0200");
    grouped[4] = QStringLiteral("42\u00A0000,00");
    SheetRow ownName = catalogLine(3, 6, 89.0, {}, QStringLiteral("Россия"));
    ownName[1] = QStringLiteral("Шланг поливочный \"Волжанка\" 3/4'' (19 мм)");
    return {
        {QStringLiteral("Штрих-код"), QStringLiteral("Наименование"), QStringLiteral("Ед."),
         QStringLiteral("Кол-во"), QStringLiteral("Сумма"), QStringLiteral("ГТД"), QStringLiteral("Страна")},
        textSum,
        spaced,
        ownName,
        line(QStringLiteral("2001234500017"), QStringLiteral("Сыр «Тильзитер» фасованный 250 г"),
             QStringLiteral("шт"), 8, 1592.0, {}, QStringLiteral("Россия")),
        catalogLine(5, 4, 112.3, customs, QStringLiteral("Беларусь")),
        grouped,
        line(QStringLiteral("2009876500044"),
             QStringLiteral("Йогурт питьевой \"Д'Артаньян\" клубничный 0,3 л"), QStringLiteral("шт"), 24,
             1176.0, {}, QStringLiteral("Россия")),
        catalogLine(13, 3, 210.0, {}, QStringLiteral("Россия")),
    };
}

QList<SheetRow> demoCustomsRows() {
    // The customs declaration numbers of the goods that crossed a border, each line named as the invoice
    // names it; the goods made at home have only their country. The hose, which the invoice calls Russian,
    // came from abroad after all: the fill corrects the country the import took from the invoice.
    const QList<SheetRow> invoice = demoXlsRows();
    QList<SheetRow> rows{invoice.first()};
    const QStringList declarations = {QStringLiteral("10702070/150324/0012345"),
                                      QStringLiteral("10702070/180324/0012377")};
    for (qsizetype i = 1; i < invoice.size(); ++i) {
        SheetRow row = invoice[i];
        if (row[1].toString().contains(QStringLiteral("3/4''")))
            row[6] = QStringLiteral("Китай");
        const bool imported = row[6].toString() != QStringLiteral("Россия");
        row[5] = imported ? declarations[i % declarations.size()] : QString();
        rows << row;
    }
    return rows;
}

QList<SheetRow> demoOdsRows() {
    auto coded = [](const QString& code, int goodNumber, double quantity, double price) {
        SheetRow row = catalogLine(goodNumber, quantity, price);
        row[0] = code;
        return row;
    };
    return {
        {QStringLiteral("Код"), QStringLiteral("Товар"), QStringLiteral("Ед."), QStringLiteral("Кол-во"),
         QStringLiteral("Сумма")},
        coded(QStringLiteral("ХЗ-101"), 4, 30, 38.5),
        coded(QStringLiteral("ХЗ-102"), 6, 15, 27.0),
        coded(QStringLiteral("ХЗ-103"), 7, 10, 55.0),
        coded(QStringLiteral("ХЗ-104"), 9, 12, 41.2),
        coded(QStringLiteral("ХЗ-105"), 11, 5, 99.9),
        line(QStringLiteral("ХЗ-106"), QStringLiteral("Пирог с капустой 500 г"), QStringLiteral("шт"), 6,
             1020.0),
    };
}

QList<QStringList> demoHtmlRows() {
    auto htmlLine = [](int goodNumber, const QString& quantity, const QString& price, const QString& sum) {
        const DemoGood& g = good(goodNumber);
        return QStringList{barcodeText(goodNumber), g.name, g.unit, quantity, price, sum};
    };
    return {
        {QStringLiteral("Штрих-код"), QStringLiteral("Наименование"), QStringLiteral("Ед."),
         QStringLiteral("Кол-во"), QStringLiteral("Цена"), QStringLiteral("Сумма")},
        htmlLine(12, QStringLiteral("3"), QStringLiteral("50,00"), QStringLiteral("150,00")),
        htmlLine(10, QStringLiteral("8"), QStringLiteral("72,50"), QStringLiteral("580,00")),
        htmlLine(7, QStringLiteral("2"), QStringLiteral("119,90"), QStringLiteral("239,80")),
        {QString(), QStringLiteral("Итого"), QString(), QString(), QString(), QStringLiteral("969,80")},
    };
}
