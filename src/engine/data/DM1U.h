#pragma once

#include "platform/database/DataSource.h"
#include "platform/database/Query.h"
#include "platform/database/Table.h"

#include <QObject>

// The data module: every dataset the program uses, alive for the whole run. Users replace a query's
// statement (close, clear, add, open or execute); the format query Qmt stays on the chosen
// counterparty's format row between windows.
class TDM1 : public QObject {
    Q_OBJECT
public:
    // Opens the accounting database and the local tables of the working folder, then the document
    // tables; raises EngineError when the database can't be reached.
    explicit TDM1(const QString& workingFolder, QObject* parent = nullptr);
    ~TDM1() override;

    TQuery* Qmt;             // import formats (local)
    TQuery* Qmt37;           // goods catalog look-ups
    TQuery* Qmt39;           // kinds of goods
    TQuery* Qmt07;           // counterparties
    TQuery* Qmtm;            // short look-ups
    TQuery* Qmt35;           // document lines
    TQuery* Qmtlocal_analog; // correspondences (local)
    TTable* Tmt34;           // document headers
    TTable* Tmt35;           // document lines
    TTable* TmtAnalog;       // correspondences, for the browser
    TDataSource* DSmt34;
    TDataSource* DSmt35;
    TDataSource* DSQmt37;
    TDataSource* DSAnalog;

    // Keeps the correspondences whose counterparty begins with KontrID, without regard to case.
    void TmtAnalogFilterRecord(TDataSet& DataSet, bool& Accept);

    static QList<TFieldDef> mt34Fields();
    static QList<TFieldDef> mt35Fields();
    static QList<TFieldDef> analogFields();
};

inline TDM1* DM1 = nullptr;

// The filter rule on its own: the first length(kontrId) characters of the row's counterparty,
// upper-cased, equal kontrId upper-cased.
bool analogBelongsTo(const QString& rowKontrId, const QString& kontrId);
