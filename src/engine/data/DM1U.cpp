/*
 * Builds the data module: it opens the database engine on the working folder, then creates every
 * query, table and data source as a child of the module, hooks the correspondence table's record
 * filter to the shared KontrID selection, and opens the two document tables. The destructor
 * deletes those children before it closes the engine. The static field lists give each table's
 * columns, types and sizes, with the fifth value marking the key columns.
 */
#include "engine/data/DM1U.h"

#include "engine/data/SelectionValues.h"
#include "platform/database/Engine.h"

TDM1::TDM1(const QString& workingFolder, QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("DM1"));
    // The engine is opened before any dataset is created, because the queries and tables made
    // below work on its connections.
    Engine::open(workingFolder);
    Qmt =
        new TQuery(QStringLiteral("Qmt"), Store::Local, QStringLiteral("select * from mt_formats.db"), this);
    Qmt37 = new TQuery(QStringLiteral("Qmt37"), Store::Accounting,
                       QStringLiteral("select NUMBER,ARTICUL,NAME,SCOD from mt37"), this);
    // These four start without a statement; they can be opened only after a statement is given.
    Qmt39 = new TQuery(QStringLiteral("Qmt39"), Store::Accounting, {}, this);
    Qmt07 = new TQuery(QStringLiteral("Qmt07"), Store::Accounting, {}, this);
    Qmtm = new TQuery(QStringLiteral("Qmtm"), Store::Accounting, {}, this);
    Qmt35 = new TQuery(QStringLiteral("Qmt35"), Store::Accounting, {}, this);
    Qmtlocal_analog = new TQuery(QStringLiteral("Qmtlocal_analog"), Store::Local,
                                 QStringLiteral("select * from mt_analog.db"), this);
    Tmt34 =
        new TTable(QStringLiteral("Tmt34"), Store::Accounting, QStringLiteral("mt34"), mt34Fields(), this);
    Tmt35 =
        new TTable(QStringLiteral("Tmt35"), Store::Accounting, QStringLiteral("mt35"), mt35Fields(), this);
    TmtAnalog = new TTable(QStringLiteral("TmtAnalog"), Store::Local, QStringLiteral("mt_analog.db"),
                           analogFields(), this);
    // The lambda reads the shared KontrID on every call, so the filter follows the counterparty
    // chosen at the time the table filters, not the one chosen when the module was built.
    TmtAnalog->OnFilterRecord = [this](TDataSet& ds, bool& accept) { TmtAnalogFilterRecord(ds, accept); };
    DSmt34 = new TDataSource(Tmt34, this);
    DSmt35 = new TDataSource(Tmt35, this);
    DSQmt37 = new TDataSource(Qmt37, this);
    DSAnalog = new TDataSource(TmtAnalog, this);

    // Only the two document tables are opened here; TmtAnalog and every query stay closed until
    // first used.
    Tmt34->Open();
    Tmt35->Open();
}

TDM1::~TDM1() {
    // Datasets hold queries on the connections: release them before the engine closes.
    for (QObject* child : children())
        delete child;
    Engine::close();
}

void TDM1::TmtAnalogFilterRecord(TDataSet& DataSet, bool& Accept) {
    Accept = analogBelongsTo(DataSet.FieldByName(QStringLiteral("AkontrID")).AsString(), KontrID);
}

bool analogBelongsTo(const QString& rowKontrId, const QString& kontrId) {
    // Example: kontrId "ab" and row "ABC12" give "AB" == "AB", so the row is kept. A row shorter
    // than kontrId, such as "A", fails. An empty kontrId takes zero characters from each row, so
    // every row is kept.
    return rowKontrId.left(kontrId.size()).toUpper() == kontrId.toUpper();
}

// The keys are declared, not read from the database: the shop's own database may declare none (mt35 has
// no primary key), and the document tables are walked and re-read by them on every engine.
QList<TFieldDef> TDM1::mt34Fields() {
    // Only NUMBER is marked as key, so a header is found by its NUMBER alone.
    return {
        {"NUMBER", FieldType::Integer, 0, true, true}, {"DATEX", FieldType::Date, 0, false},
        {"DATE_N", FieldType::Date, 0, false},         {"DATE_F", FieldType::Date, 0, false},
        {"PAY", FieldType::Integer, 0, true},          {"POTREB", FieldType::Integer, 0, true},
        {"ACTIONX", FieldType::SmallInt, 0, true},     {"COLOR", FieldType::SmallInt, 0, false},
        {"L4", FieldType::Integer, 0, false},          {"NOMER", FieldType::Integer, 0, true},
        {"NOMER_N", FieldType::Integer, 0, true},      {"S1", FieldType::Float, 0, true},
        {"DOPOLN", FieldType::FixedChar, 120, false},  {"LOGO", FieldType::SmallInt, 0, false},
        {"YEAR", FieldType::Integer, 0, true},
    };
}

QList<TFieldDef> TDM1::mt35Fields() {
    // NUMBER and UID together form the key of a line; TD and COUNTRY are the 40-character texts
    // the import and the customs fill write.
    return {
        {"NUMBER", FieldType::Integer, 0, true, true},
        {"UID", FieldType::Integer, 0, true, true},
        {"NPP", FieldType::Integer, 0, true},
        {"NAME", FieldType::FixedChar, 120, true},
        {"TOVAR", FieldType::Integer, 0, true},
        {"KOLVO", FieldType::Float, 0, true},
        {"PRICE", FieldType::Float, 0, true},
        {"PR_WO", FieldType::Float, 0, true},
        {"SUMMA", FieldType::Float, 0, true},
        {"SUMMA_WO", FieldType::Float, 0, true},
        {"VSEGONDS", FieldType::Float, 0, true},
        {"EDINIZA", FieldType::FixedChar, 3, true},
        {"TD", FieldType::FixedChar, 40, true},
        {"COUNTRY", FieldType::FixedChar, 40, true},
        {"NDS", FieldType::Float, 0, true},
        {"SUM_NDS", FieldType::Float, 0, true},
        {"CALC", FieldType::SmallInt, 0, true},
        {"FLAGNDS", FieldType::SmallInt, 0, true},
    };
}

QList<TFieldDef> TDM1::analogFields() {
    // AkontrID is the 10-character column the counterparty filter compares.
    return {
        {"Aid", FieldType::AutoInc, 0, false, true},
        {"AkontrID", FieldType::String, 10, false},
        {"AidTOVkontr", FieldType::String, 255, false},
        {"AidTOV", FieldType::String, 255, false},
    };
}
