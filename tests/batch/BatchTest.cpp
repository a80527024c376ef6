// mtimport-batch as a shop's script runs it: a separate program in a working folder made by
// mtimport-init --demo. What it prints and imports is set against what the analysis window shows and
// imports on a copy of the same folder.
#include "DemoInvoices.h"
#include "DemoXlsxInvoice.h"
#include "SqliteFile.h"
#include "TempFolder.h"
#include "WorkingFolder.h"
#include "engine/data/SelectionValues.h"
#include "engine/formats/ImportFormats.h"
#include "gui/analysis/FmAnalisU.h"
#include "gui/shell/FmMainU.h"
#include "gui/shell/Startup.h"
#include "gui/widgets/StringGrid.h"
#include "platform/automation/uno/OfficeServer.h"
#include "support/ScriptedDesktop.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

// Outcome of one batch run; exitCode stays -1 when the program crashed or did not finish, out
// keeps the raw bytes so json() can parse them, and err is decoded from UTF-8.
struct BatchResult {
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// The demo folder, made once by the working-folder tool for every case (each case works on a copy).
class DemoFolder {
public:
    // The function-local static builds the folder on the first call only, and every later case
    // reuses it; if the constructor throws, the language retries construction on the next call.
    static const QString& path() {
        static DemoFolder demo;
        return demo.path_;
    }

private:
    // Runs the init tool on parent_/demo with --demo and waits up to 300000 ms; a timeout or a
    // nonzero exit throws with the tool's stderr, so no case starts on a folder that was not made.
    DemoFolder() {
        path_ = parent_.file(QStringLiteral("demo"));
        QProcess init;
        init.start(QStringLiteral(MTIMPORT_INIT_PROGRAM), {path_, QStringLiteral("--demo")});
        if (!init.waitForFinished(300000) || init.exitCode() != 0)
            throw std::runtime_error("mtimport-init --demo failed: " +
                                     init.readAllStandardError().toStdString());
    }
    // Lives as long as the static demo object, so the temporary parent and the demo folder inside
    // it stay until the program ends.
    TempFolder parent_;
    QString path_;
};

// Copies only the regular files directly in the folder, not subfolders; the ASSERT_TRUE returns
// from this function alone, so the calling test goes on even after a copy fails.
void copyFolder(const QString& from, const QString& to) {
    const QDir source(from);
    for (const QString& name : source.entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(source.filePath(name), QDir(to).filePath(name))) << name.toStdString();
}

// Returns an empty array when the file cannot be opened, so two unreadable paths compare as equal
// hashes.
QByteArray fileHash(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Each test gets two fresh temporary folders; SetUp fills only batchFolder, and tests that need
// the window fill windowFolder themselves.
class BatchRun : public ::testing::Test {
protected:
    TempFolder batchFolder, windowFolder;

    void SetUp() override { copyFolder(DemoFolder::path(), batchFolder.path()); }

    // The working directory defaults to batchFolder, so relative invoice names in the arguments
    // resolve there; after the 180000 ms wait fails, the failure is recorded and whatever output
    // exists is still read.
    BatchResult batch(const QStringList& arguments, const QString& folder = {}) const {
        QProcess process;
        process.setWorkingDirectory(folder.isEmpty() ? batchFolder.path() : folder);
        process.start(QStringLiteral(MTIMPORT_BATCH_PROGRAM), arguments);
        EXPECT_TRUE(process.waitForFinished(180000));
        BatchResult run;
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = process.readAllStandardOutput();
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    // On a parse error the failure shows both streams and an empty object is returned, so the
    // later comparisons fail instead of crashing.
    static QJsonObject json(const BatchResult& run) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(run.out, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString() << run.err.toStdString();
        return document.object();
    }

    // The lines of a report as the window's grids hold them: found as sg1's cells from column 1 on,
    // not found as sg2's.
    static QStringList foundLines(const QJsonObject& report) {
        QStringList lines;
        // Each found line becomes nine '|'-joined fields in the window grid's column order, from
        // ourId to country.
        for (const QJsonValue& v : report[QStringLiteral("found")].toArray()) {
            const QJsonObject l = v.toObject();
            lines << QStringList{l["ourId"].toString(), l["theirId"].toString(),  l["name"].toString(),
                                 l["unit"].toString(),  l["quantity"].toString(), l["price"].toString(),
                                 l["sum"].toString(),   l["customs"].toString(),  l["country"].toString()}
                         .join(u'|');
        }
        return lines;
    }
    static QStringList notFoundLines(const QJsonObject& report) {
        QStringList lines;
        for (const QJsonValue& v : report[QStringLiteral("notFound")].toArray()) {
            const QJsonObject l = v.toObject();
            // The leading empty field stands in for the our-id column, so the seven fields line up
            // with sg2's cells from column 1.
            lines << QStringList{QString(),
                                 l["theirId"].toString(),
                                 l["name"].toString(),
                                 l["unit"].toString(),
                                 l["quantity"].toString(),
                                 l["price"].toString(),
                                 l["sum"].toString()}
                         .join(u'|');
        }
        return lines;
    }
    // Walks rows 1 to lineCount, skipping row 0 and stopping at lineCount rather than rowCount.
    static QStringList gridLines(const QTableWidget* grid) {
        QStringList lines;
        for (int r = 1; r <= stringgrid::lineCount(grid); ++r) {
            QStringList cells;
            // Column 0 is left out, matching the report lines, which start at the first data
            // column.
            for (int c = 1; c < grid->columnCount(); ++c)
                cells << stringgrid::cell(grid, r, c);
            lines << cells.join(u'|');
        }
        return lines;
    }
};

// The window on its own copy of the demo folder, as the clerk uses it.
class WindowRun {
public:
    // Selection values are cleared before the application objects are created; ok_ holds whether
    // creation succeeded, and callers must check ok() before use.
    explicit WindowRun(const QString& folder) {
        resetSelectionValues();
        ok_ = createApplicationObjects(folder);
    }
    // The window is destroyed first, while the application objects it was built with still exist.
    ~WindowRun() {
        window_.reset();
        destroyApplicationObjects();
    }
    bool ok() const { return ok_; }
    ScriptedDesktop& ui() { return *ui_; }

    // The globals are set in this order because matchFieldOf reads the format that loadFormat just
    // made current; the window is created only after they are set, FmAnalis points at it, and the
    // returned reference lasts until the next analyse call or destruction.
    TFmAnalis& analyse(const QString& counterparty, const QString& file) {
        KontrID = counterparty;
        formats::loadFormat(KontrID);
        MatchField = formats::matchFieldOf(formats::currentFormat());
        SourceFile = file;
        window_ = std::make_unique<TFmAnalis>();
        FmAnalis = window_.get();
        window_->findChild<QPushButton*>(QStringLiteral("btnAnalis"))->click();
        return *window_;
    }

private:
    // Declared first, so it is built before the constructor body creates the application objects
    // and is destroyed last, after the destructor body.
    ScopedScriptedDesktop ui_;
    bool ok_ = false;
    std::unique_ptr<TFmAnalis> window_;
};

// file and supplier point at the demo QString constants and are dereferenced in the test; coloured
// tells whether the run is expected to change the invoice file.
struct InvoiceCase {
    const char* name;
    const QString* file;
    const QString* supplier;
    int exitCode; // 1 when some lines are not found
    bool coloured;
};

// Adds the invoice parameter to BatchRun's two folders.
class BatchAgainstWindow : public BatchRun, public ::testing::WithParamInterface<InvoiceCase> {};

TEST_P(BatchAgainstWindow, PrintsTheLinesTheWindowShowsAndColoursTheFileAlike) {
    const InvoiceCase& c = GetParam();
    // Filled here because SetUp copies only into batchFolder.
    copyFolder(DemoFolder::path(), windowFolder.path());
    // The invoice is given by its bare name, found in batchFolder, which is the working directory.
    const BatchResult run = batch({QStringLiteral("analyse"), QStringLiteral("--counterparty"), *c.supplier,
                                   *c.file, QStringLiteral("--json")});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    const QJsonObject report = json(run);
    EXPECT_EQ(report["coloured"].toBool(), c.coloured);

    // The window works on its own copy, so neither run sees the other's changes to the invoice.
    WindowRun windows(windowFolder.path());
    ASSERT_TRUE(windows.ok()) << windows.ui().errors.join(u'\n').toStdString();
    TFmAnalis& window = windows.analyse(*c.supplier, windowFolder.file(*c.file));
    EXPECT_TRUE(windows.ui().errors.isEmpty()) << windows.ui().errors.join(u'\n').toStdString();
    const QStringList found = gridLines(window.sg1());
    EXPECT_FALSE(found.isEmpty());
    EXPECT_EQ(foundLines(report), found);
    QStringList notFound = gridLines(window.sg2());
    // section(0, 6) keeps the first seven fields: "|X|kefir|pcs|2|10|20|kind" becomes
    // "|X|kefir|pcs|2|10|20".
    for (QString& line : notFound)
        line = line.section(u'|', 0, 6); // the window's kind column is the clerk's to fill
    EXPECT_EQ(notFoundLines(report), notFound);
    // Exit code 1 must go with at least one not-found line; the html case expects 0 and an empty
    // sg2.
    EXPECT_EQ(run.exitCode == 1, !notFound.isEmpty());

    // Both saved the invoice the same way: coloured alike, or both left as they were.
    const bool batchChanged =
        fileHash(batchFolder.file(*c.file)) != fileHash(DemoFolder::path() + u'/' + *c.file);
    // Both copies are compared with the untouched demo folder, which no case writes to.
    const bool windowChanged =
        fileHash(windowFolder.file(*c.file)) != fileHash(DemoFolder::path() + u'/' + *c.file);
    EXPECT_EQ(batchChanged, c.coloured);
    EXPECT_EQ(windowChanged, c.coloured);
    // Neither the batch run nor the window may leave an office server running.
    EXPECT_EQ(office::runningOffices(), 0);
}

// The name field becomes the case suffix, for example
// Demo/BatchAgainstWindow.PrintsTheLinesTheWindowShowsAndColoursTheFileAlike/xls.
INSTANTIATE_TEST_SUITE_P(
    Demo, BatchAgainstWindow,
    ::testing::Values(InvoiceCase{"xls", &kDemoXlsInvoice, &kDemoXlsSupplier, 1, true},
                      InvoiceCase{"ods", &kDemoOdsInvoice, &kDemoOdsSupplier, 1, true},
                      InvoiceCase{"xlsx", &kDemoXlsxInvoice, &kDemoXlsxSupplier, 1, true},
                      InvoiceCase{"html", &kDemoHtmlInvoice, &kDemoHtmlSupplier, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Every column of the documents the import wrote, NUMBER order.
QList<QStringList> documents(const QString& folder) {
    // Rows from mt34 come first, then mt35, each in a fixed order, so two databases compare equal
    // regardless of insertion order.
    SqliteFile db(QDir(folder).filePath(kAccountingFileName));
    QList<QStringList> rows = db.rows(QStringLiteral("select * from mt34 order by NUMBER"));
    rows << db.rows(QStringLiteral("select * from mt35 order by NUMBER, UID"));
    return rows;
}

TEST_F(BatchRun, ImportsTheDocumentTheWindowImports) {
    copyFolder(DemoFolder::path(), windowFolder.path());
    // Snapshot taken before the batch run, to prove that the run added rows.
    const QList<QStringList> before = documents(batchFolder.path());
    SqliteFile db(batchFolder.file(kAccountingFileName));
    // The lowest NUMBER among mt07 rows with HOME=1; the same value goes to the batch run and the
    // window.
    const QString enterprise =
        db.value(QStringLiteral("select min(NUMBER) from mt07 where HOME=1")).toString();

    const BatchResult run =
        batch({QStringLiteral("analyse"), QStringLiteral("--counterparty"), kDemoXlsSupplier, kDemoXlsInvoice,
               QStringLiteral("--import"), QStringLiteral("--enterprise"), enterprise,
               QStringLiteral("--operator"), QStringLiteral("1"), QStringLiteral("--direction"),
               QStringLiteral("out"), QStringLiteral("--names-from-file")});
    // Not-found lines still give exit code 1 even though the import runs.
    EXPECT_EQ(run.exitCode, 1) << "two lines are not found: " << run.err.toStdString();
    const QStringList printed = QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(printed.isEmpty());
    // The last printed line holds four tab-separated fields: the word "document", the NUMBER used
    // in the query below, a field not checked here, and the line count.
    const QStringList document = printed.last().split(u'\t');
    ASSERT_EQ(document.size(), 4) << printed.last().toStdString();
    EXPECT_EQ(document[0], QStringLiteral("document"));
    EXPECT_EQ(document[3], QStringLiteral("6"));
    // The count of stored mt35 rows under the printed NUMBER must match the printed count of 6.
    EXPECT_EQ(db.value(QStringLiteral("select count(*) from mt35 where NUMBER=%1").arg(document[1])).toInt(),
              6);

    {
        // Scoped so the window and application objects are destroyed before windowFolder's
        // database is read below.
        WindowRun windows(windowFolder.path());
        ASSERT_TRUE(windows.ok());
        // These globals, the naim box and rbRASHOD mirror the batch arguments --enterprise,
        // --operator, --names-from-file and --direction out.
        EnterpriseID = enterprise;
        OperatorID = QStringLiteral("1");
        TFmAnalis& window = windows.analyse(kDemoXlsSupplier, windowFolder.file(kDemoXlsInvoice));
        window.findChild<QAbstractButton*>(QStringLiteral("naim"))->setChecked(true);
        MainFm->findChild<QAbstractButton*>(QStringLiteral("rbRASHOD"))->setChecked(true); // "Расход"
        // Button2 starts the window's import.
        window.findChild<QPushButton*>(QStringLiteral("Button2"))->click();
        EXPECT_TRUE(windows.ui().errors.isEmpty()) << windows.ui().errors.join(u'\n').toStdString();
    }
    const QList<QStringList> byBatch = documents(batchFolder.path());
    // The batch run must have added rows, and the window's database must then hold exactly the
    // same rows.
    EXPECT_GT(byBatch.size(), before.size());
    EXPECT_EQ(byBatch, documents(windowFolder.path()));
}

// arguments are passed to the program as they stand; message is looked for anywhere in stderr with
// contains.
struct RefusalCase {
    const char* name;
    QStringList arguments;
    QString message; // the start of what stderr says
};

class BatchRefusal : public BatchRun, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(BatchRefusal, ExitsWithTwoSaysWhyAndChangesNothing) {
    const RefusalCase& c = GetParam();
    // A supplier's ".xls" that holds no spreadsheet, for the cases that read it.
    batchFolder.write(QStringLiteral("испорчен.xls"), QByteArray("PK\x03\x04 not really a spreadsheet"));
    // The database and invoice snapshots let the test prove that a refused run changed neither.
    const QList<QStringList> before = documents(batchFolder.path());
    const QByteArray invoiceBefore = fileHash(batchFolder.file(kDemoXlsInvoice));
    const BatchResult run = batch(c.arguments);
    EXPECT_EQ(run.exitCode, 2);
    // A refusal prints nothing on stdout, only the reason on stderr.
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
    EXPECT_EQ(documents(batchFolder.path()), before);
    EXPECT_EQ(fileHash(batchFolder.file(kDemoXlsInvoice)), invoiceBefore);
}

// Shared by the refusal cases and the tests below.
const QString kAnalyse = QStringLiteral("analyse");
const QString kCounterparty = QStringLiteral("--counterparty");

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchRefusal,
    ::testing::Values(
        RefusalCase{"NoCommand", {}, QStringLiteral("Не указана команда analyse.")},
        RefusalCase{
            "NoCounterparty", {kAnalyse, kDemoXlsInvoice}, QStringLiteral("Укажите номер контрагента")},
        RefusalCase{"UnknownOption",
                    {kAnalyse, kCounterparty, "1", kDemoXlsInvoice, "--colour"},
                    QStringLiteral("Неизвестный параметр --colour.")},
        RefusalCase{"ImportWithoutOperator",
                    {kAnalyse, kCounterparty, "1", kDemoXlsInvoice, "--import", "--enterprise", "10"},
                    QStringLiteral("Для импорта укажите номера предприятия и оператора")},
        RefusalCase{"WrongDirection",
                    {kAnalyse, kCounterparty, "1", kDemoXlsInvoice, "--import", "--enterprise", "10",
                     "--operator", "1", "--direction", "вверх"},
                    QStringLiteral("Направление --direction: in (приход) или out (расход)")},
        RefusalCase{
            "MissingFile", {kAnalyse, kCounterparty, "1", "нет.xls"}, QStringLiteral("Файл накладной «")},
        RefusalCase{"UnknownCounterparty",
                    {kAnalyse, kCounterparty, "999", kDemoXlsInvoice},
                    QStringLiteral("Контрагента с номером 999 нет в базе данных")},
        RefusalCase{"CounterpartyWithoutFormat",
                    {kAnalyse, kCounterparty, "4", kDemoXlsInvoice},
                    QStringLiteral("У контрагента 4 нет формата импорта")},
        RefusalCase{"DamagedSpreadsheet",
                    {kAnalyse, kCounterparty, "1", "испорчен.xls"},
                    QStringLiteral("испорчен.xls")},
        RefusalCase{"EnterpriseNotTheShopsOwn",
                    {kAnalyse, kCounterparty, "1", kDemoXlsInvoice, "--import", "--enterprise", "1",
                     "--operator", "1"},
                    QStringLiteral("Предприятие 1 — не наше предприятие")},
        RefusalCase{"OperatorWhoMayNotImport",
                    {kAnalyse, kCounterparty, "1", kDemoXlsInvoice, "--import", "--enterprise", "10",
                     "--operator", "4"},
                    QStringLiteral("Оператора 4 нет среди операторов")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BatchRun, RunsOutsideAWorkingFolderWithTheDatabaseMissing) {
    // The working directory is an empty folder, but the invoice is given by its full path into
    // batchFolder, so only the database is missing.
    TempFolder empty;
    const BatchResult run =
        batch({kAnalyse, kCounterparty, "1", batchFolder.file(kDemoXlsInvoice)}, empty.path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_FALSE(run.err.trimmed().isEmpty());
    // The program must not create anything, such as a new database, in the folder it runs from.
    EXPECT_TRUE(empty.entries().isEmpty()) << "no database file is made where there was none";
}

// On a terminal the run shows how far it is on its standard error; in a pipe it prints only results.
TEST_F(BatchRun, ShowsProgressOnlyOnATerminal) {
    // The html case needs no colouring and exits 0, so only the progress output differs between
    // the two runs.
    const QStringList arguments{kAnalyse, kCounterparty, kDemoHtmlSupplier, kDemoHtmlInvoice};
    const BatchResult piped = batch(arguments);
    EXPECT_EQ(piped.exitCode, 0);
    // Here stderr is a pipe, so no progress line may appear.
    EXPECT_FALSE(piped.err.contains(QStringLiteral("Строка"))) << piped.err.toStdString();

    // script(1) gives the program a terminal; its output holds both streams.
    QStringList quoted;
    // Each argument is wrapped in single quotes for the shell command that script runs, so an
    // argument must not itself contain a single quote.
    for (const QString& a : QStringList{QStringLiteral(MTIMPORT_BATCH_PROGRAM)} + arguments)
        quoted << u'\'' + a + u'\'';
    QProcess script;
    script.setWorkingDirectory(batchFolder.path());
    // -q drops script's own messages, -e returns the program's exit code, -c runs the command, and
    // /dev/null keeps no typescript file.
    script.start(QStringLiteral("script"),
                 {QStringLiteral("-qec"), quoted.join(u' '), QStringLiteral("/dev/null")});
    ASSERT_TRUE(script.waitForFinished(120000));
    const QString shown = QString::fromUtf8(script.readAllStandardOutput());
    EXPECT_EQ(script.exitCode(), 0) << shown.toStdString();
    // On a terminal the first of the three lines is reported by name.
    EXPECT_TRUE(shown.contains(QStringLiteral("Строка 1 из 3: кефир"))) << shown.toStdString();
}

// The command runs on the engine alone: no window library is loaded.
TEST(BatchProgram, LinksNoWidgets) {
    // Checking for libQt6Core first keeps empty or failed ldd output from passing the two absence
    // checks.
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(MTIMPORT_BATCH_PROGRAM)});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QString libraries = QString::fromUtf8(ldd.readAllStandardOutput());
    EXPECT_TRUE(libraries.contains(QStringLiteral("libQt6Core")));
    EXPECT_FALSE(libraries.contains(QStringLiteral("libQt6Widgets"))) << libraries.toStdString();
    EXPECT_FALSE(libraries.contains(QStringLiteral("libQt6Gui"))) << libraries.toStdString();
}

} // namespace
