#include "DatabaseFixture.h"
#include "platform/database/EngineError.h"
#include "platform/database/SqlValue.h"
#include "platform/database/UnicodeLike.h"
#include "platform/errors/AppError.h"

#include <QFile>

namespace {

QList<TFieldDef> headerFields() {
    return {{"NUMBER", FieldType::Integer, 0, true},   {"DATEX", FieldType::Date, 0, false},
            {"PAY", FieldType::Integer, 0, true},      {"POTREB", FieldType::Integer, 0, false},
            {"S1", FieldType::Float, 0, false},        {"DOPOLN", FieldType::FixedChar, 120, false},
            {"ACTIONX", FieldType::SmallInt, 0, false}};
}

} // namespace

using Database = DatabaseFixture;

TEST_F(Database, LocalStatementsRunAsWritten) {
    run(Store::Local,
        "insert into mt_formats.db (FKontrID,Frow,Funic,Fname,Fed,Fkolvo,Fsum,FTD,Fart,FWho,FKP,"
        "FCountry,FDF,FNameF,FRowF) values ('5','3','A','B','C','D','E','','F','0','1','','','','')");
    run(Store::Local, "update mt_formats.db set Frow='4', Funic='A' , Fname='Имя', Fed='C', Fkolvo='D', "
                      "Fsum='E', FTD='', Fart='F', FWho='1', FKP='1', FCountry='', FDF='', FNameF='', "
                      "FRowF='' where FkontrID='5'");
    auto format = run(Store::Local, "select * from mt_formats.db where FkontrID='5'");
    ASSERT_FALSE(format->Eof());
    // Column names are found without regard to case, in statements and in reads.
    EXPECT_EQ(format->FieldByName("frow").AsString(), "4");
    EXPECT_EQ(format->FieldByName("FNAME").AsString(), "Имя");
    EXPECT_EQ(format->FieldByName("FkontrID").AsString(), format->FieldByName("FKontrID").AsString());

    run(Store::Local,
        "insert into mt_analog.db (AkontrID,AidTOVkontr,AidTOV) values ('5','X 1','4607001234567')");
    run(Store::Local, "insert into mt_analog.db (AkontrID,AidTOVkontr,AidTOV) values ('5','Y','A-2')");
    auto analog =
        run(Store::Local, "select * from mt_analog.db where AidTOVkontr LIKE 'x 1' and AkontrID LIKE '5'");
    EXPECT_EQ(analog->FieldByName("Aid").AsInteger(), 1);
    EXPECT_EQ(analog->FieldByName("AidTOV").AsString(), "4607001234567");

    // A barcode compared bare with a numeric column.
    auto goods =
        run(Store::Accounting, "select * from mt37 where SCOD=" + analog->FieldByName("AidTOV").AsString());
    EXPECT_EQ(goods->FieldByName("name").AsString(), "Молоко 3,2%");
}

TEST_F(Database, EmptyResultReadsAsEmptyTextAndZero) {
    auto q = run(Store::Accounting, "select * from mt37 where ARTICUL='нет такого'");
    EXPECT_TRUE(q->Eof());
    EXPECT_TRUE(q->IsEmpty());
    EXPECT_EQ(q->FieldByName("NAME").AsString(), "");
    EXPECT_EQ(q->FieldByName("NUMBER").AsInteger(), 0);
    q->Next();
    q->Last();
    EXPECT_EQ(q->FieldByName("SCOD").AsString(), "");
    EXPECT_THROW(q->FieldByName("NOPE"), EngineError);
}

TEST_F(Database, QueryNavigationVisitsEachRowOnceAndStaysOnTheLast) {
    auto q = run(Store::Accounting, "select NUMBER, NAME from mt37 order by NUMBER");
    QStringList seen;
    for (q->First(); !q->Eof(); q->Next())
        seen << q->FieldByName("NUMBER").AsString();
    EXPECT_EQ(seen, QStringList({"1", "2", "3"}));
    EXPECT_EQ(q->FieldByName("NUMBER").AsInteger(), 3); // past the end the last row stays current
    q->First();
    EXPECT_FALSE(q->Eof());
    q->Last();
    EXPECT_TRUE(q->Eof());
    EXPECT_EQ(q->FieldByName("NAME").AsString(), "МОЛОКО топлёное");
    q->Close();
    q->Close(); // closing a closed query does nothing
    EXPECT_FALSE(q->Active());
}

TEST_F(Database, EngineErrorsNameTheMessageAndTheStatement) {
    try {
        run(Store::Accounting, "select * from mt37 where SCOD=");
        FAIL();
    } catch (const EngineError& e) {
        EXPECT_TRUE(e.text().contains("incomplete input")) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains("select * from mt37 where SCOD=")) << e.text().toStdString();
    }
}

TEST_F(Database, CyrillicLikeIgnoresCase) {
    auto q = run(Store::Accounting, "select NUMBER from mt37 where NAME LIKE '%мол%' order by NUMBER");
    QStringList found;
    for (; !q->Eof(); q->Next())
        found << q->FieldByName("NUMBER").AsString();
    EXPECT_EQ(found, QStringList({"1", "3"}));

    const struct {
        const char* pattern;
        const char* text;
        bool match;
    } cases[] = {
        {"%мол%", "МОЛОКО", true},
        {"молоко", "Молоко", true},
        {"м_локо", "МОЛОКО", true},
        {"м_локо", "ммлоко!", false},
        {"%3,2\\%%", "Молоко 3,2%", true},
        {"%3,2\\%%", "Молоко 3,25", false},
        {"ёж%", "ЁЖИК", true},
        {"", "", true},
        {"%", "", true},
        {"a%b%c", "aXbYc", true},
        {"a%b%c", "aXbY", false},
        {"5", "51", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unicodeLike(QString::fromUtf8(c.pattern), QString::fromUtf8(c.text), u'\\'), c.match)
            << c.pattern << " ~ " << c.text;
    // ESCAPE and NULL through SQL.
    EXPECT_EQ(
        run(Store::Accounting, "select 'A%B' LIKE 'a\\%b' ESCAPE '\\' as M")->FieldByName("M").AsInteger(),
        1);
    EXPECT_TRUE(run(Store::Accounting, "select NULL LIKE 'a' as M")->FieldByName("M").IsNull());
}

TEST_F(Database, TablePostConvertsTextsWithTheRegionalSettings) {
    TTable t("Tmt34", Store::Accounting, "mt34", headerFields());
    t.Open();
    EXPECT_TRUE(t.Eof());
    t.Append();
    t.FieldByName("NUMBER").SetAsString("1");
    t.FieldByName("PAY").SetAsString("7");
    t.FieldByName("S1").SetAsString("0,00");
    t.FieldByName("DATEX").SetAsDate(QDate(2026, 12, 12));
    t.FieldByName("DOPOLN").SetAsString(QString(130, u'Ж'));
    t.Post();
    t.Append();
    t.FieldByName("NUMBER").SetAsInteger(2);
    t.FieldByName("PAY").SetAsString("7");
    t.FieldByName("S1").SetAsString("1,5");
    EXPECT_THROW(t.FieldByName("S1").SetAsString("1.5"), ConversionError);
    EXPECT_THROW(t.FieldByName("ACTIONX").SetAsString("два"), ConversionError);
    t.Post();

    auto q =
        run(Store::Accounting, "select NUMBER, S1, typeof(S1) as T, length(DOPOLN) as L, DATEX from mt34 "
                               "order by NUMBER");
    EXPECT_EQ(q->FieldByName("S1").AsFloat(), 0.0);
    EXPECT_EQ(q->FieldByName("T").AsString(), "real");
    EXPECT_EQ(q->FieldByName("L").AsInteger(), 120);
    EXPECT_EQ(q->FieldByName("DATEX").AsString(), "2026-12-12");
    q->Next();
    EXPECT_EQ(q->FieldByName("S1").AsFloat(), 1.5);
    EXPECT_EQ(q->FieldByName("S1").AsString(), "1,5");

    t.Last();
    EXPECT_EQ(t.FieldByName("NUMBER").AsInteger(), 2);
    EXPECT_EQ(t.FieldByName("DATEX").AsString(), "");
    t.First();
    EXPECT_EQ(t.FieldByName("DATEX").AsString(), "12.12.2026");
}

TEST_F(Database, PostingWithoutARequiredFieldFailsAndStoresNothing) {
    TTable t("Tmt34", Store::Accounting, "mt34", headerFields());
    t.Open();
    t.Append();
    t.FieldByName("NUMBER").SetAsString("1");
    t.FieldByName("PAY").SetAsString(""); // an empty selection value
    try {
        t.Post();
        FAIL();
    } catch (const EngineError& e) {
        EXPECT_EQ(e.text(), "Field 'PAY' must have a value");
    }
    EXPECT_EQ(count(Store::Accounting, "mt34"), 0);
    EXPECT_THROW(TTable("T", Store::Accounting, "mt34").FieldByName("PAY").SetAsString("1"), EngineError);
}

TEST_F(Database, TableFilterIsReappliedWhenSwitchedOffAndOn) {
    for (const char* k : {"7", "70", "1", "711", "8"})
        run(Store::Local,
            QStringLiteral("insert into mt_analog.db (AkontrID,AidTOVkontr,AidTOV) values ('%1','x','y')")
                .arg(k));
    TTable t("TmtAnalog", Store::Local, "mt_analog.db");
    QString wanted = "7";
    t.OnFilterRecord = [&](TDataSet& ds, bool& accept) {
        accept = ds.FieldByName("AkontrID").AsString().startsWith(wanted);
    };
    t.Open();
    auto visible = [&] {
        QStringList ids;
        for (t.First(); !t.Eof(); t.Next())
            ids << t.FieldByName("AkontrID").AsString();
        return ids;
    };
    EXPECT_EQ(visible().size(), 5);
    t.SetFiltered(true);
    EXPECT_EQ(visible(), QStringList({"7", "70", "711"}));
    wanted = "8";
    t.SetFiltered(false);
    t.SetFiltered(true);
    EXPECT_EQ(visible(), QStringList({"8"}));
    while (t.canFetchMoreRows())
        t.fetchMoreRows();
    EXPECT_EQ(t.knownRowCount(), 1);

    // A row inserted that the filter hides is stored all the same.
    t.Append();
    t.FieldByName("AkontrID").SetAsString("9");
    t.Post();
    EXPECT_EQ(count(Store::Local, "mt_analog.db"), 6);
    EXPECT_EQ(visible(), QStringList({"8"}));
}

// A transaction is its own store's: it rolls back only what it wrote there, and it never locks the
// local tables, which another program may write meanwhile.
TEST_F(Database, ATransactionCoversAndLocksOnlyItsOwnStore) {
    {
        Transaction tx(Store::Accounting);
        run(Store::Accounting, "insert into mt34 (NUMBER, PAY) values (10, 1)");
        run(Store::Local, "insert into mt_analog.db (AkontrID,AidTOVkontr,AidTOV) values ('1','a','b')");
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(folder.file(Engine::kAnalogFile));
        ASSERT_TRUE(other.open());
        {
            QSqlQuery write(other);
            EXPECT_TRUE(write.exec(
                QStringLiteral("insert into db (AkontrID,AidTOVkontr,AidTOV) values ('2','c','d')")))
                << write.lastError().text().toStdString();
        }
        other.close();
    } // not committed
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    EXPECT_EQ(count(Store::Accounting, "mt34"), 0);
    EXPECT_EQ(count(Store::Local, "mt_analog.db"), 2) << "the local store's writes are its own";
}

TEST(DatabaseFiles, AMissingFileIsAnErrorAndNothingIsCreated) {
    TempFolder empty;
    EXPECT_THROW(Engine::open(empty.path()), EngineError);
    EXPECT_FALSE(Engine::isOpen());
    EXPECT_TRUE(empty.entries().isEmpty());

    // The accounting file present, a local table missing.
    TempFolder partial;
    partial.write(Engine::kDefaultDatabaseFile, {});
    partial.write(Engine::kFormatsFile, {});
    try {
        Engine::open(partial.path());
        FAIL();
    } catch (const EngineError& e) {
        EXPECT_TRUE(e.text().contains("mt_analog.db")) << e.text().toStdString();
    }
    EXPECT_EQ(partial.entries(), QStringList({Engine::kFormatsFile, Engine::kDefaultDatabaseFile}));
    EXPECT_EQ(QFile(partial.file(Engine::kDefaultDatabaseFile)).size(), 0);
}

TEST(DatabaseFiles, TheAliasCanPointElsewhere) {
    TempFolder folder;
    folder.write(Engine::kConfigFile, "[tarmeko_mt_all]\nDriver=QSQLITE\nDatabase=shop/accounting.sqlite\n");
    const AliasSettings alias = Engine::aliasSettings(folder.path());
    EXPECT_EQ(alias.driver, "QSQLITE");
    EXPECT_EQ(alias.database, folder.file("shop/accounting.sqlite"));
    EXPECT_EQ(Engine::aliasSettings(folder.path() + "/none").database,
              folder.path() + "/none/" + Engine::kDefaultDatabaseFile);
}

// A look-up with its value bound answers the rows of the same statement with the value written in, in
// columns of every kind SQLite knows (integer, text, none) holding numbers and texts stored every way.
TEST_F(Database, ABoundValueFindsTheRowsOfItsLiteral) {
    run(Store::Accounting, "create table vals (ID INTEGER, I INTEGER, T TEXT, N)");
    const char* const stored[] = {"46",
                                  "'46'",
                                  "'046'",
                                  "46.0",
                                  "-5",
                                  "'-5'",
                                  "'+5'",
                                  "0",
                                  "'0'",
                                  "1e19",
                                  "9223372036854775807",
                                  "'O''Neil'",
                                  "'арт 1'",
                                  "'АРТ 1'",
                                  "'АРТ 1 '",
                                  "''",
                                  "NULL"};
    int id = 0;
    for (const char* value : stored)
        run(Store::Accounting,
            QStringLiteral("insert into vals values (%1, %2, %2, %2)").arg(++id).arg(QLatin1String(value)));

    auto ids = [](const QString& statement, const QVariantList& values) {
        TQuery q("Q", Store::Accounting);
        q.OpenStatement(statement, values);
        QStringList found;
        for (; !q.Eof(); q.Next())
            found << q.FieldByName("ID").AsString();
        return found;
    };
    for (const char* column : {"I", "T", "N"}) {
        const QString where = QStringLiteral("select ID from vals where %1=").arg(QLatin1String(column));
        for (const char* number : {"46", "046", "+46", "-5", "+5", "0", "-0", "9223372036854775807",
                                   "9223372036854775808", "-9223372036854775808", "4.5", "46.0"}) {
            const QString literal = sql::sqlNumber(QString::fromLatin1(number));
            const std::optional<qint64> value = sql::integerValue(literal);
            if (!value)
                continue; // stays written in
            EXPECT_EQ(ids(where + "?", {*value}), ids(where + literal, {})) << column << " = " << number;
        }
        for (const QString& text :
             {QStringLiteral("O'Neil"), QStringLiteral("АРТ 1"), QStringLiteral("арт 1"),
              QStringLiteral("АРТ 1 "), QStringLiteral("46"), QString("")}) {
            EXPECT_EQ(ids(where + "?", {text}), ids(where + "'" + sql::sqlText(text) + "'", {}))
                << column << " = '" << text.toStdString() << "'";
        }
    }
    // Only numbers SQLite reads as integers are bound.
    EXPECT_EQ(sql::integerValue("-5"), -5);
    for (const char* real : {"9223372036854775808", "-9223372036854775808", "4.5", "46.0"})
        EXPECT_FALSE(sql::integerValue(real)) << real;

    // An error shows the statement with the value written in.
    try {
        ids("select ID from nowhere where T=?", {QStringLiteral("O'Neil")});
        ADD_FAILURE() << "no error";
    } catch (const EngineError& e) {
        EXPECT_TRUE(e.text().contains("select ID from nowhere where T='O''Neil'")) << e.text().toStdString();
    }
}

TEST(SqlValues, ApostrophesAreDoubledAndBareValuesMustBeNumbers) {
    EXPECT_EQ(sql::sqlText("ООО \"Ромашка\" д'Артаньян"), "ООО \"Ромашка\" д''Артаньян");
    EXPECT_EQ(sql::sqlNumber(" 4607001234567 "), "4607001234567");
    EXPECT_EQ(sql::sqlNumber("-1.5"), "-1.5");
    for (const char* bad : {"", "12 34", "1;drop table mt37", "0x10", "1,5"})
        EXPECT_THROW(sql::sqlNumber(bad), EngineError) << bad;
}
