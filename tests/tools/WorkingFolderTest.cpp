/*
 * Tests for createWorkingFolder. It creates mt_formats.db and mt_analog.db, each holding one empty
 * table named db with fixed columns, in an existing or missing folder. With the demo option it
 * also builds the accounting database file. It returns the paths it created. Other tests attach
 * the two files to an in-memory connection and run the program's statements on them. The rest
 * check that any occupied target name, a file given as the folder, or an out-of-range goods count
 * is refused with an exact message and leaves nothing new behind.
 */
#include "WorkingFolder.h"
#include "SqliteFile.h"
#include "platform/errors/AppError.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Exactly as SqliteFile::columns reports them ("NAME TYPE", table order); whole lists are
// compared, so order and declared types both matter.
const QStringList kFormatsColumns = {
    "FKontrID VARCHAR(10)", "Frow VARCHAR(10)",   "Funic VARCHAR(10)", "Fname VARCHAR(10)",
    "Fed VARCHAR(10)",      "Fkolvo VARCHAR(10)", "Fsum VARCHAR(10)",  "FTD VARCHAR(10)",
    "Fart VARCHAR(10)",     "FWho VARCHAR(1)",    "FKP VARCHAR(1)",    "FCountry VARCHAR(10)",
    "FDF VARCHAR(1)",       "FNameF VARCHAR(10)", "FRowF VARCHAR(10)",
};
// Aid is left out of the inserts below and filled by the table, which
// CorrespondenceInsertGetsNumberedByTheTable checks.
const QStringList kAnalogColumns = {"Aid INTEGER", "AkontrID VARCHAR(10)", "AidTOVkontr VARCHAR(255)",
                                    "AidTOV VARCHAR(255)"};

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every entry, dangling links included (QDir's default listing leaves those out).
QStringList entriesOf(const QString& folder) {
    // Hidden is included so a leftover dot-named temporary would also show up.
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Gives the AppError text, or an empty string when creation succeeded; other exceptions propagate.
QString errorOf(const QString& folder, const WorkingFolderOptions& options) {
    try {
        createWorkingFolder(folder, options);
    } catch (const AppError& e) {
        return e.text();
    }
    return {};
}

TEST(WorkingFolder, CreatesOnlyTheTwoLocalTablesEmptyWithTheirColumns) {
    TempFolder folder;
    // Default options: no demo database.
    const QStringList created = createWorkingFolder(folder.path());

    EXPECT_EQ(folder.entries(), (QStringList{"mt_analog.db", "mt_formats.db"}));
    // The returned paths are in creation order (formats first), unlike the name-sorted listing
    // above.
    EXPECT_EQ(created, (QStringList{folder.file("mt_formats.db"), folder.file("mt_analog.db")}));
    const std::pair<QString, QStringList> expected[] = {{"mt_formats.db", kFormatsColumns},
                                                        {"mt_analog.db", kAnalogColumns}};
    for (const auto& [file, columns] : expected) {
        SCOPED_TRACE(file.toStdString());
        SqliteFile db(folder.file(file));
        // tables() skips SQLite's own tables, so "db" must be the only one.
        EXPECT_EQ(db.tables(), QStringList{"db"});
        EXPECT_EQ(db.columns("db"), columns);
        EXPECT_EQ(db.value("select count(*) from db").toInt(), 0);
    }
}

TEST(WorkingFolder, MakesAMissingFolder) {
    TempFolder parent;
    const QString folder = parent.file("работа/склад");
    // goodsCount 10 keeps the demo build small.
    createWorkingFolder(folder, {.demo = true, .goodsCount = 10});
    // Hidden entries are listed too, so a temporary left behind would fail the comparison.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"mt_analog.db", "mt_formats.db", "tarmeko_mt_all.db"}));
}

TEST(WorkingFolder, WithoutDemoLeavesAnExistingAccountingDatabaseAlone) {
    TempFolder folder;
    const QString accounting = folder.write("tarmeko_mt_all.db", "учётная база магазина");
    // Without demo, an existing accounting file is neither replaced nor a reason to refuse.
    createWorkingFolder(folder.path());
    EXPECT_EQ(folder.entries(), (QStringList{"mt_analog.db", "mt_formats.db", "tarmeko_mt_all.db"}));
    EXPECT_EQ(contents(accounting), QByteArray("учётная база магазина"));
}

// The program's local connection attaches both files and runs its statements on them unchanged.
class AttachedLocalTables : public ::testing::Test {
protected:
    void SetUp() override {
        createWorkingFolder(folder.path());
        // Attached under schema names, so "mt_formats.db" in a statement means table db in schema
        // mt_formats.
        db = std::make_unique<SqliteFile>(":memory:");
        ASSERT_TRUE(db->tryExec(
            QStringLiteral("ATTACH DATABASE '%1' AS mt_formats").arg(folder.file("mt_formats.db"))))
            << db->lastError().toStdString();
        ASSERT_TRUE(
            db->tryExec(QStringLiteral("ATTACH DATABASE '%1' AS mt_analog").arg(folder.file("mt_analog.db"))))
            << db->lastError().toStdString();
    }

    TempFolder folder;
    std::unique_ptr<SqliteFile> db;
};

TEST_F(AttachedLocalTables, FormatStatementsRunAsWritten) {
    // The statement writes FkontrID while the column is FKontrID; SQLite matches column names
    // case-insensitively, so it runs as written.
    EXPECT_TRUE(db->rows("select * from mt_formats.db where FkontrID='5'").isEmpty());
    ASSERT_TRUE(
        db->tryExec("insert into mt_formats.db "
                    "(FKontrID,Frow,Funic,Fname,Fed,Fkolvo,Fsum,FTD,Fart,FWho,FKP,FCountry,FDF,FNameF,FRowF) "
                    "values ('5','12','B','C','D','E','F','','G','1','0','','','','')"))
        << db->lastError().toStdString();
    ASSERT_TRUE(db->tryExec("update mt_formats.db set Frow='14', Funic='A' , Fname='Б' where FkontrID='5'"))
        << db->lastError().toStdString();

    const QList<QStringList> rows = db->rows("select * from mt_formats.db where FkontrID='5'");
    ASSERT_EQ(rows.size(), 1);
    // Values come back as texts; columns inserted as '' read back as empty strings.
    EXPECT_EQ(rows[0], (QStringList{"5", "14", "A", "Б", "D", "E", "F", "", "G", "1", "0", "", "", "", ""}));
}

TEST_F(AttachedLocalTables, CorrespondenceInsertGetsNumberedByTheTable) {
    ASSERT_TRUE(db->tryExec("insert into mt_analog.db (AkontrID,AidTOVkontr,AidTOV) values ('1','a','b')"))
        << db->lastError().toStdString();
    // The first row inserted gets Aid 1, the next 2, both reported through lastInsertId().
    EXPECT_EQ(db->lastInsertId(), 1);
    ASSERT_TRUE(db->tryExec("insert into mt_analog.db (AkontrID,AidTOVkontr,AidTOV) values ('12','c','d')"));
    EXPECT_EQ(db->lastInsertId(), 2);

    EXPECT_EQ(db->rows("select * from mt_analog.db order by Aid"),
              (QList<QStringList>{{"1", "1", "a", "b"}, {"2", "12", "c", "d"}}));
}

// What sits at a target name before creation; DanglingLink is a symlink whose target does not
// exist.
enum class Occupant { File, Folder, DanglingLink };

struct RefusalCase {
    const char* existing;
    bool demo;
    Occupant occupant;
};

// Used for test-name suffixes and PrintTo; the final return is reached only by a value outside the
// enum.
const char* occupantName(Occupant occupant) {
    switch (occupant) {
    case Occupant::File:
        return "file";
    case Occupant::Folder:
        return "folder";
    case Occupant::DanglingLink:
        return "dangling_link";
    }
    return "";
}

// Found by googletest through argument lookup in this namespace, so failing cases name their
// parameter readably.
void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.existing << (c.demo ? " with demo, " : ", ") << occupantName(c.occupant);
}

class RefusesToOverwrite : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusesToOverwrite, AnyFileItWouldCreateAndCreatesNothing) {
    const RefusalCase& c = GetParam();
    TempFolder folder;
    // Computed before anything is made, since the DanglingLink case creates the link at this path.
    const QString existing = folder.file(c.existing);
    const QByteArray bytes = "чужие данные, не трогать";
    switch (c.occupant) {
    case Occupant::File:
        folder.write(c.existing, bytes);
        break;
    case Occupant::Folder:
        ASSERT_TRUE(QDir(folder.path()).mkdir(c.existing));
        break;
    case Occupant::DanglingLink:
        // The link points at "nowhere", which is never created, so only the name itself is
        // occupied and the refusal has to detect that.
        ASSERT_TRUE(QFile::link(folder.file("nowhere"), existing));
        break;
    }

    const QString error = errorOf(folder.path(), {.demo = c.demo, .goodsCount = 10});

    EXPECT_EQ(error, QStringLiteral("Файл %1 уже существует").arg(existing));
    // The occupant is the only entry: nothing was created and no temporary remains.
    EXPECT_EQ(entriesOf(folder.path()), QStringList{c.existing});
    // Only a plain file has contents to compare.
    if (c.occupant == Occupant::File) {
        EXPECT_EQ(contents(existing), bytes);
    }
}

// One case for each target name and occupant kind, plus mt_analog.db with and without demo. The
// accounting file appears only with demo, because without it an existing one is accepted (see
// WithoutDemoLeavesAnExistingAccountingDatabaseAlone).
INSTANTIATE_TEST_SUITE_P(WorkingFolder, RefusesToOverwrite,
                         ::testing::Values(RefusalCase{"mt_formats.db", false, Occupant::File},
                                           RefusalCase{"mt_analog.db", false, Occupant::File},
                                           RefusalCase{"mt_analog.db", true, Occupant::File},
                                           RefusalCase{"tarmeko_mt_all.db", true, Occupant::File},
                                           RefusalCase{"mt_formats.db", true, Occupant::Folder},
                                           RefusalCase{"tarmeko_mt_all.db", true, Occupant::DanglingLink}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             // E.g. {"mt_analog.db", true, File} becomes the test name
                             // "mt_analog_demo_file".
                             return QString(info.param.existing).remove(".db").toStdString() +
                                    (info.param.demo ? "_demo_" : "_") + occupantName(info.param.occupant);
                         });

TEST(WorkingFolder, RefusesAFileInPlaceOfTheFolder) {
    TempFolder parent;
    const QString notAFolder = parent.write("склад", "просто файл");
    // Empty braces give the default options.
    EXPECT_EQ(errorOf(notAFolder, {}), QStringLiteral("%1 не является папкой").arg(notAFolder));
    EXPECT_EQ(contents(notAFolder), QByteArray("просто файл"));
    EXPECT_EQ(parent.entries(), QStringList{"склад"});
}

TEST(WorkingFolder, RefusesAGoodsCountOutOfRangeBeforeMakingAnything) {
    // Each bound exceeded by one: -1 below 0, and one above kMaxDemoGoodsCount.
    for (int count : {-1, kMaxDemoGoodsCount + 1}) {
        TempFolder parent;
        // The folder does not exist, so this also checks that the folder itself is not made.
        const QString error = errorOf(parent.file("новая"), {.demo = true, .goodsCount = count});
        // Only the prefix is compared; the rest of the message carries the upper bound.
        EXPECT_TRUE(error.startsWith("Число товаров должно быть от 0 до")) << error.toStdString();
        EXPECT_TRUE(parent.entries().isEmpty());
    }
}

} // namespace
