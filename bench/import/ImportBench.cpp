// "Импортировать" of the analysis window on a large catalog: a found grid of many lines written as one
// document through the real window, the data module and the SQLite file of a demo working folder.
// Usage: bench-import [--server] [lines] [goods count]. Prints `name: value unit` lines. With --server
// the accounting database is on a private PostgreSQL server (BenchServer.h).
#include "../BenchFigures.h"
#include "../BenchServer.h"
#include "../LockWatcher.h"
#include "InvoiceFiles.h"
#include "WorkingFolder.h"
#include "engine/customs/CustomsFill.h"
#include "engine/data/DM1U.h"
#include "engine/data/SelectionValues.h"
#include "engine/formats/ImportFormats.h"
#include "engine/import/DocumentImport.h"
#include "engine/readers/uOpenOffice.h"
#include "gui/analysis/FmAnalisU.h"
#include "gui/shell/FmMainU.h"
#include "gui/shell/Startup.h"
#include "gui/widgets/StringGrid.h"
#include "platform/database/Engine.h"
#include "platform/errors/ErrorMessages.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <optional>
#include <sys/resource.h>

namespace {

// A line of /proc/self/status in kB ("VmHWM", "VmRSS").
long statusKb(const char* name) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLong();
    return -1;
}

// Processor time of the process (user and system), in seconds: the machine may be shared, so wall time
// alone says little.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Starts the peak resident size over from the current one.
void resetPeakMemory() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

QStringList sampleArticles(int count) {
    QStringList articles;
    TQuery* q = DM1->Qmtm;
    q->OpenStatement(QStringLiteral("select ARTICUL from mt37 order by random() limit %1").arg(count));
    for (; !q->Eof(); q->Next())
        articles << q->FieldByName(QStringLiteral("ARTICUL")).AsString();
    q->Close();
    return articles;
}

int storedLines(int docNumber) {
    TQuery* q = DM1->Qmtm;
    q->OpenStatement(QStringLiteral("select count(*) as N from mt35 where NUMBER=%1").arg(docNumber));
    const int n = q->FieldByName(QStringLiteral("N")).AsInteger();
    q->Close();
    return n;
}

// The working folder's files, as another program would open them.
struct WatchedFiles {
    QString accounting, analogs, formats;
    const BenchFolder* bench = nullptr;
};

// The accounting database as a second program writing beside the import sees it: the SQLite file, or
// on a server the document tables.
class AccountingLockWatcher {
public:
    explicit AccountingLockWatcher(const WatchedFiles& files) {
        if (files.bench && files.bench->onServer())
            server_.emplace(files.bench->alias(), QStringLiteral("mt34, mt35"));
        else
            file_.emplace(files.accounting);
    }
    double stop() { return server_ ? server_->stop() : file_->stop(); }

private:
    std::optional<LockWatcher> file_;
    std::optional<TableLockWatcher> server_;
};

bool importGrid(TFmAnalis& window, const QStringList& articles, int lines, const WatchedFiles& files) {
    QTableWidget* grid = window.sg1();
    stringgrid::removeLines(grid);
    for (int i = 0; i < lines; ++i)
        stringgrid::appendLine(grid, {QString::number(i + 1), articles[i % articles.size()],
                                      QStringLiteral("К-%1").arg(i),
                                      QStringLiteral("Товар поставщика %1").arg(i), QStringLiteral("шт"),
                                      QStringLiteral("3"), QStringLiteral("12,5"), QStringLiteral("37,5"),
                                      QStringLiteral("10702010/010101/%1").arg(i, 7, 10, QChar(u'0')),
                                      QStringLiteral("Россия")});
    QApplication::processEvents();
    const long rssBefore = statusKb("VmRSS");
    resetPeakMemory();
    const int docBefore = DocNumber;
    ImportTimings outcome;
    window.recordImportTimings(&outcome);
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = cpuSeconds();
    AccountingLockWatcher accountingLock(files);
    LockWatcher analogsLock(files.analogs), formatsLock(files.formats);
    window.findChild<QPushButton*>(QStringLiteral("Button2"))->click();
    const double seconds = timer.nsecsElapsed() / 1e9;
    window.recordImportTimings(nullptr);
    const double accountingLocked = accountingLock.stop();
    const double analogsLocked = analogsLock.stop();
    const double formatsLocked = formatsLock.stop();
    const double cpu = cpuSeconds() - cpuBefore;
    const long peak = statusKb("VmHWM");
    if (DocNumber == docBefore || storedLines(DocNumber) != lines) {
        std::fprintf(stderr, "the import of %d lines did not store them\n", lines);
        return false;
    }
    const std::string name = "import_" + std::to_string(lines) + "_lines";
    printFigure(name.c_str(), seconds, "s");
    printFigure((name + "_cpu").c_str(), cpu, "s");
    printFigure((name + "_cost_per_line").c_str(), seconds * 1e6 / lines, "us", 1);
    printFigure((name + "_lookup_part").c_str(), outcome.lookUpSeconds, "s");
    printFigure((name + "_posting_part").c_str(), outcome.postingSeconds, "s");
    printFigure((name + "_commit_part").c_str(), outcome.commitSeconds, "s");
    printFigure((name + "_peak_memory_growth").c_str(), (peak - rssBefore) / 1024.0, "MB", 1);
    printFigure((name + "_peak_memory").c_str(), peak / 1024.0, "MB", 1);
    printFigure((name + "_write_lock").c_str(), outcome.writeLockSeconds, "s");
    // As a second program writing beside the import sees the files: the longest stretch each stayed locked.
    printFigure((name + "_accounting_file_locked").c_str(), accountingLocked, "s");
    printFigure((name + "_local_files_locked").c_str(), std::max(analogsLocked, formatsLocked), "s");
    return true;
}

class NoProgress : public Progress {
public:
    void status(const QString&) override {}
    void betweenLines() override {}
    bool stopRequested() override { return false; }
};

// The customs fill of the document just imported from a file of one row per line (mark, name, customs
// declaration, country), as another program writing beside it sees the accounting file.
bool fillCustoms(TFmAnalis& window, const QString& folder, const WatchedFiles& files) {
    QList<SheetRow> rows;
    TQuery* q = DM1->Qmtm;
    q->OpenStatement(QStringLiteral("select NAME from mt35 where NUMBER=%1 order by UID").arg(DocNumber));
    for (int i = 0; !q->Eof(); q->Next(), ++i)
        rows << SheetRow{QStringLiteral("1"), q->FieldByName(QStringLiteral("NAME")).AsString(),
                         QStringLiteral("10702070/150324/%1").arg(i, 7, 10, QChar(u'0')),
                         QStringLiteral("Беларусь")};
    q->Close();
    const QString file = folder + QStringLiteral("/гтд.ods");
    writeSpreadsheet(file, rows);
    AccountingLockWatcher accountingLock(files);
    LockWatcher analogsLock(files.analogs), formatsLock(files.formats);
    QElapsedTimer timer;
    timer.start();
    NoProgress progress;
    const CustomsFillOutcome outcome =
        fillCustomsDeclarations(*window.document(), file, formats::currentFormat(), DocNumber, progress);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double accountingLocked = accountingLock.stop();
    const double localLocked = std::max(analogsLock.stop(), formatsLock.stop());
    q->OpenStatement(QStringLiteral("select count(*) as N from mt35 where NUMBER=%1 and COUNTRY='Беларусь'")
                         .arg(DocNumber));
    const int filled = q->FieldByName(QStringLiteral("N")).AsInteger();
    q->Close();
    if (outcome != CustomsFillOutcome::Filled || filled != rows.size()) {
        std::fprintf(stderr, "the customs fill set %d of %lld lines\n", filled, (long long)rows.size());
        return false;
    }
    const std::string name = "customs_fill_" + std::to_string(rows.size()) + "_rows";
    printFigure(name.c_str(), seconds, "s");
    printFigure((name + "_accounting_file_locked").c_str(), accountingLocked, "s");
    printFigure((name + "_local_files_locked").c_str(), localLocked, "s");
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool server = takeServerFlag(arguments);
    const int lines = arguments.size() > 0 ? arguments[0].toInt() : 10'000;
    const int goods = arguments.size() > 1 ? arguments[1].toInt() : 1'000'000;
    QTemporaryDir folder;
    std::unique_ptr<BenchFolder> bench;
    try {
        bench = std::make_unique<BenchFolder>(folder.path(), goods, server);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    if (!createApplicationObjects(folder.path()))
        return 1;
    int status = 0;
    try {
        KontrID = QStringLiteral("3");
        EnterpriseID = QStringLiteral("9");
        OperatorID = QStringLiteral("1");
        ImportFormat format;
        format.FKontrID = KontrID;
        format.Frow = QStringLiteral("2");
        format.FWho = QStringLiteral("1");
        format.FKP = QStringLiteral("1");
        // The customs file of fillCustoms: mark A, name B, declaration C, country D, from row 1.
        format.FRowF = QStringLiteral("1");
        format.FNameF = QStringLiteral("A");
        format.Fname = QStringLiteral("B");
        format.FTD = QStringLiteral("C");
        format.FCountry = QStringLiteral("D");
        formats::addFormat(format);
        MatchField = QStringLiteral("ARTICUL");
        MainFm->findChild<QRadioButton*>(QStringLiteral("rbPOSTUPL"))->setChecked(true);
        const QStringList articles = sampleArticles(lines);

        TFmAnalis window;
        window.show();
        std::printf("import_catalog_goods: %d goods (%s)\n", goods, bench->engineName());
        // A short run first: the peak memory of both shows whether memory grows with the lines.
        const QDir dir(folder.path());
        const WatchedFiles files{dir.filePath(Engine::kDefaultDatabaseFile),
                                 dir.filePath(Engine::kAnalogFile), dir.filePath(Engine::kFormatsFile),
                                 bench.get()};
        if (!importGrid(window, articles, std::max(1, lines / 10), files) ||
            !importGrid(window, articles, lines, files) || !fillCustoms(window, folder.path(), files))
            status = 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", clerkMessage(e).toLocal8Bit().constData());
        status = 1;
    }
    destroyApplicationObjects();
    return status;
}
