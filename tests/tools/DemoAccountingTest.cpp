/*
 * Checks the accounting database that a demo working folder receives: its tables and columns, the
 * indexes used for look-ups, the counterparties, operators, units, kinds and catalog rows, and
 * that a smaller goods count yields the start of the default catalog. DemoDatabase creates one
 * folder per suite in SetUpTestSuite and opens a fresh SqliteFile on it before every test, so
 * tests share data but not connections. DemoDocuments and DemoCatalog create their own folders
 * because they write rows or need another catalog size. Queries go through SqliteFile's value,
 * column and rows helpers, which turn a failing statement into a test failure.
 */
#include "SqliteFile.h"
#include "WorkingFolder.h"
#include "support/TempFolder.h"

#include <QSet>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Written from the EAN-13 rule, independently of the generator: weights 1,3,1,3... from the left.
bool isValidEan13(const QString& code) {
    // The length check comes first so that code[12] and every index in the loop are in range.
    if (code.size() != 13)
        return false;
    int sum = 0;
    // Every character must be a digit, including the check digit, before the checksum is compared.
    for (int i = 0; i < 13; ++i) {
        if (!code[i].isDigit())
            return false;
        // Only the first twelve digits are weighted; the thirteenth is compared at the end.
        if (i < 12)
            sum += code[i].digitValue() * (i % 2 == 0 ? 1 : 3);
    }
    // For 4006381333931 the weighted sum is 89, and (10 - 9) % 10 gives 1, the last digit. The
    // outer % 10 turns a sum that ends in 0 into check digit 0 rather than 10, as in
    // 4600000000008, whose sum of 22 gives 8.
    return (10 - sum % 10) % 10 == code[12].digitValue();
}

// The first two codes are valid, the third changes only the check digit, and the fourth is twelve
// digits long.
TEST(Ean13Check, KnowsValidAndInvalidCodes) {
    EXPECT_TRUE(isValidEan13("4006381333931"));
    EXPECT_TRUE(isValidEan13("4600000000008"));
    EXPECT_FALSE(isValidEan13("4006381333932"));
    EXPECT_FALSE(isValidEan13("400638133393"));
}

// One demo folder for the suite: the tests only read it, apart from those that write documents into a
// copy of their own.
class DemoDatabase : public ::testing::Test {
protected:
    // The folder lives on the heap behind a static pointer because the suite hooks are static; it
    // is built once for every test in the suite.
    static void SetUpTestSuite() {
        folder_ = new TempFolder;
        createWorkingFolder(folder_->path(), {.demo = true});
    }
    // Resetting the pointer leaves no dangling value if the suite is set up again.
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    // Each test gets its own connection, released when the fixture is destroyed after the test.
    void SetUp() override { db = std::make_unique<SqliteFile>(folder_->file("tarmeko_mt_all.db")); }

    static TempFolder* folder_;
    std::unique_ptr<SqliteFile> db;
};

TempFolder* DemoDatabase::folder_ = nullptr;

TEST_F(DemoDatabase, HasTheAccountingTablesWithTheirColumns) {
    // tables() sorts by name and leaves out SQLite's internal tables, so the expected list is
    // alphabetical.
    EXPECT_EQ(db->tables(), (QStringList{"mt07", "mt13", "mt19", "mt34", "mt35", "mt37", "mt39"}));
    // columns() joins each column's name and declared type, in declaration order.
    EXPECT_EQ(db->columns("mt07"),
              (QStringList{"NUMBER INTEGER", "PAY TEXT", "HOME INTEGER", "BLACKLIS INTEGER"}));
    EXPECT_EQ(db->columns("mt19"), (QStringList{"NUMBER INTEGER", "NAME TEXT", "VID INTEGER"}));
    EXPECT_EQ(db->columns("mt13"), (QStringList{"NUMBER INTEGER", "NAME TEXT"}));
    EXPECT_EQ(db->columns("mt39"),
              (QStringList{"NUMBER INTEGER", "NAME TEXT", "CLOSE INTEGER", "PRIORITET INTEGER"}));
    EXPECT_EQ(db->columns("mt37"), (QStringList{"NUMBER INTEGER", "ARTICUL TEXT", "NAME TEXT", "SCOD INTEGER",
                                                "ED INTEGER", "NDS REAL", "TVID INTEGER", "CLOSE INTEGER"}));
    EXPECT_EQ(
        db->columns("mt34"),
        (QStringList{"NUMBER INTEGER", "DATEX DATE", "DATE_N DATE", "DATE_F DATE", "PAY INTEGER",
                     "POTREB INTEGER", "ACTIONX SMALLINT", "COLOR SMALLINT", "L4 INTEGER", "NOMER INTEGER",
                     "NOMER_N INTEGER", "S1 DOUBLE", "DOPOLN CHAR(120)", "LOGO SMALLINT", "YEAR INTEGER"}));
    EXPECT_EQ(db->columns("mt35"),
              (QStringList{"NUMBER INTEGER", "UID INTEGER", "NPP INTEGER", "NAME CHAR(120)", "TOVAR INTEGER",
                           "KOLVO DOUBLE", "PRICE DOUBLE", "PR_WO DOUBLE", "SUMMA DOUBLE", "SUMMA_WO DOUBLE",
                           "VSEGONDS DOUBLE", "EDINIZA CHAR(3)", "TD CHAR(40)", "COUNTRY CHAR(40)",
                           "NDS DOUBLE", "SUM_NDS DOUBLE", "CALC SMALLINT", "FLAGNDS SMALLINT"}));
}

TEST_F(DemoDatabase, IndexesTheColumnsThatLookUpsUse) {
    const std::pair<const char*, const char*> indexed[] = {
        {"mt37", "ARTICUL"}, {"mt37", "SCOD"}, {"mt37", "TVID"}, {"mt35", "NUMBER"},
        {"mt34", "ACTIONX"}, {"mt07", "PAY"},  {"mt19", "NAME"}, {"mt39", "NAME"},
    };
    // hasIndexOn only looks at the first column of each index; the streamed table and column name
    // the failing pair.
    for (const auto& [table, column] : indexed)
        EXPECT_TRUE(db->hasIndexOn(table, column)) << table << "." << column;
}

TEST_F(DemoDatabase, CounterpartiesIncludeABlacklistedOneAndTwoOwnEnterprises) {
    const QStringList all = db->column("select PAY from mt07");
    // column() keeps only the first selected field, so this list holds NUMBER values; only its
    // size is checked.
    const QStringList choosable = db->column("select NUMBER,PAY from mt07 where BLACKLIS=0");
    EXPECT_GE(choosable.size(), 5);
    EXPECT_GE(db->value("select count(*) from mt07 where BLACKLIS<>0").toInt(), 1);
    // Exactly two counterparties have HOME=1, the shop's own enterprises.
    EXPECT_EQ(db->column("SELECT PAY FROM mt07 where HOME=1").size(), 2);
    // A name with double quotes and an apostrophe must survive generation and storage unchanged.
    EXPECT_TRUE(all.contains(QStringLiteral("ООО \"Д'Артаньян и партнёры\"")));
    // A QSet drops duplicates, so equal sizes mean every PAY value is distinct.
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), all.size()) << "names are looked up exactly";
}

TEST_F(DemoDatabase, OperatorsIncludeOneThatIsNotListed) {
    EXPECT_GE(db->column("SELECT NAME FROM mt19 where VID=1").size(), 2);
    EXPECT_GE(db->value("select count(*) from mt19 where VID<>1").toInt(), 1);
    // Equal counts of distinct and all names mean no operator name repeats.
    EXPECT_EQ(db->value("select count(distinct NAME) from mt19"), db->value("select count(*) from mt19"));
}

TEST_F(DemoDatabase, UnitsFitTheUnitColumnOfDocumentLines) {
    const QStringList units = db->column("select NAME from mt13 order by NUMBER");
    // Ordered by NUMBER, the units must be exactly these five in this order.
    EXPECT_EQ(units, (QStringList{"шт", "кг", "л", "уп", "м"}));
}

TEST_F(DemoDatabase, KindsAreListedByPriorityWithoutTheClosedOne) {
    const QStringList listed = db->column("SELECT NAME FROM mt39 where CLOSE<>1 ORDER BY PRIORITET");
    const QStringList closed = db->column("select NAME from mt39 where CLOSE=1");
    ASSERT_GE(closed.size(), 1);
    // Rows with a null CLOSE fall into neither query, so the sum equals the total only if every
    // kind has CLOSE set.
    EXPECT_EQ(listed.size() + closed.size(), db->value("select count(*) from mt39").toInt());
    // Only the first closed kind is checked against the listed ones.
    EXPECT_FALSE(listed.contains(closed[0]));
    EXPECT_EQ(listed.value(0), QStringLiteral("Хлеб и выпечка"));
    // If priority order matched number order, this test could not tell them apart.
    EXPECT_NE(listed, db->column("select NAME from mt39 where CLOSE<>1 order by NUMBER"))
        << "the order by priority must be visible";
}

TEST_F(DemoDatabase, CatalogHasTheDefaultSizeAndUniqueArticles) {
    EXPECT_EQ(db->value("select count(*) from mt37").toInt(), kDefaultDemoGoodsCount);
    // The distinct count equal to the row count means no two goods share an article.
    EXPECT_EQ(db->value("select count(distinct ARTICUL) from mt37").toInt(), kDefaultDemoGoodsCount);
    EXPECT_EQ(
        db->value("select count(*) from mt37 where ARTICUL is null or ARTICUL='' or NAME is null or NAME=''")
            .toInt(),
        0);
}

TEST_F(DemoDatabase, EveryBarcodeIsAUniqueValidEan13StoredAsANumber) {
    // column() turns each value into text, so integer barcodes arrive as digit strings.
    const QStringList codes = db->column("select SCOD from mt37");
    ASSERT_EQ(codes.size(), kDefaultDemoGoodsCount);
    for (const QString& code : codes)
        ASSERT_TRUE(isValidEan13(code)) << code.toStdString();
    EXPECT_EQ(QSet<QString>(codes.begin(), codes.end()).size(), codes.size());
    // The text form cannot show the storage type, so typeof checks that no barcode is stored as
    // text.
    EXPECT_EQ(db->value("select count(*) from mt37 where typeof(SCOD)<>'integer'").toInt(), 0);
}

TEST_F(DemoDatabase, CatalogRowsReferToUnitsAndKindsAndCarryARealVatRate) {
    EXPECT_EQ(db->value("select count(*) from mt37 where ED not in (select NUMBER from mt13)").toInt(), 0);
    EXPECT_EQ(db->value("select count(*) from mt37 where TVID not in (select NUMBER from mt39)").toInt(), 0);
    EXPECT_EQ(db->column("select distinct NDS from mt37 order by NDS"), (QStringList{"10", "20"}));
    // Together with the check above, equal counts mean every kind is used by at least one good.
    EXPECT_EQ(db->value("select count(distinct TVID) from mt37").toInt(),
              db->value("select count(*) from mt39").toInt());
}

TEST_F(DemoDatabase, SomeGoodsAreClosedAndMostAreNot) {
    const int closed = db->value("select count(*) from mt37 where CLOSE=1").toInt();
    // CLOSE<1 counts open goods; the sum matching the total means every good is either open or has
    // CLOSE=1.
    const int open = db->value("select count(*) from mt37 where CLOSE<1").toInt();
    EXPECT_GT(closed, 0);
    // Open goods must outnumber closed ones more than tenfold.
    EXPECT_GT(open, 10 * closed);
    EXPECT_EQ(closed + open, kDefaultDemoGoodsCount);
}

// The look-ups of the matching and the picker, as the program sends them.
TEST_F(DemoDatabase, CatalogLookUpsFindExactlyOneGood) {
    // Goods 1, 1500 and 3000 must exist, so the default catalog needs at least 3000 rows.
    const QList<QStringList> some =
        db->rows("select ARTICUL, SCOD from mt37 where NUMBER in (1, 1500, 3000)");
    ASSERT_EQ(some.size(), 3);
    for (const QStringList& good : some) {
        EXPECT_EQ(
            db->rows("select NUMBER,ARTICUL,NAME,SCOD from mt37 where ARTICUL='" + good[0] + "'").size(), 1);
        EXPECT_EQ(db->rows("select NUMBER,SCOD,NAME, ED,NDS from mt37 where SCOD=" + good[1]).size(), 1);
    }
    // A name search with LIKE among open goods must find at least one milk product.
    EXPECT_GT(db->rows("select NUMBER, SCOD ,NAME from mt37 where NAME LIKE '%Молоко%' and CLOSE<1").size(),
              0);
}

TEST_F(DemoDatabase, DocumentTablesStartEmpty) {
    EXPECT_EQ(db->value("select count(*) from mt34").toInt(), 0);
    EXPECT_EQ(db->value("select count(*) from mt35").toInt(), 0);
}

class DemoDocuments : public ::testing::Test {
protected:
    // A fresh five-good folder per test keeps inserted documents out of the shared suite folder.
    void SetUp() override {
        createWorkingFolder(folder.path(), {.demo = true, .goodsCount = 5});
        db = std::make_unique<SqliteFile>(folder.file("tarmeko_mt_all.db"));
    }
    TempFolder folder;
    std::unique_ptr<SqliteFile> db;
};

TEST_F(DemoDocuments, KeepDatesAsIsoTextAndRefuseLinesWithoutRequiredFields) {
    // tryExec reports refusal by returning false, so lastError gives the reason when the insert
    // fails.
    ASSERT_TRUE(
        db->tryExec("insert into mt34 (NUMBER,DATEX,DATE_N,DATE_F,PAY,POTREB,ACTIONX,COLOR,L4,NOMER,"
                    "NOMER_N,S1,DOPOLN,LOGO,YEAR) values (1,'2026-12-12','2026-12-12','2026-12-12',9,1,2,"
                    "1,1,1,1,3.5,'Цены действительны в течение 5 банковских дней',1,2026)"))
        << db->lastError().toStdString();
    // The date comes back as the same ISO text it was written as.
    EXPECT_EQ(db->value("select DATEX from mt34").toString(), QStringLiteral("2026-12-12"));

    // %1 stands for TOVAR, filled with 1 for a valid line and null for one the table must refuse.
    const QString line =
        "insert into mt35 (NUMBER,UID,NPP,NAME,TOVAR,KOLVO,PRICE,PR_WO,SUMMA,SUMMA_WO,VSEGONDS,"
        "EDINIZA,TD,COUNTRY,NDS,SUM_NDS,CALC,FLAGNDS) values (1,1,1,'Молоко',%1,2,1.5,1.5,3,3,3,"
        "'шт','','',10,0,3,0)";
    EXPECT_TRUE(db->tryExec(line.arg("1"))) << db->lastError().toStdString();
    EXPECT_FALSE(db->tryExec(line.arg("null")));
    // A count of one shows that the refused insert left no row.
    EXPECT_EQ(db->value("select count(*) from mt35").toInt(), 1);
}

// Tests elsewhere rely on the catalog: the same on every run, and a smaller catalog is the start of a
// larger one.
TEST_F(DemoDatabase, CatalogIsTheSameOnEveryRunWhateverItsSize) {
    TempFolder other;
    const int count = 1234;
    // 1234 goods make a catalog much smaller than the default one.
    createWorkingFolder(other.path(), {.demo = true, .goodsCount = count});
    SqliteFile small(other.file("tarmeko_mt_all.db"));

    const QString all = "select * from mt37 order by NUMBER";
    EXPECT_EQ(small.value("select count(*) from mt37").toInt(), count);
    // The small catalog's rows must equal the first 1234 rows of the default catalog, field by
    // field.
    EXPECT_EQ(small.rows(all), db->rows(all).mid(0, count));
    // Counterparties and kinds do not depend on the goods count.
    EXPECT_EQ(small.rows("select * from mt07"), db->rows("select * from mt07"));
    EXPECT_EQ(small.rows("select * from mt39"), db->rows("select * from mt39"));
}

TEST(DemoCatalog, CanBeEmpty) {
    TempFolder folder;
    createWorkingFolder(folder.path(), {.demo = true, .goodsCount = 0});
    SqliteFile db(folder.file("tarmeko_mt_all.db"));
    EXPECT_EQ(db.value("select count(*) from mt37").toInt(), 0);
    // An empty catalog still gets its counterparties.
    EXPECT_GT(db.value("select count(*) from mt07").toInt(), 0);
}

} // namespace
