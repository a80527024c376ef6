// "Импортировать" of the analysis window on a large catalog: a found grid of many lines written as one
// document through the real window, the data module and the SQLite file of a demo working folder.
// Usage: bench-import [lines] [goods count]. Prints `name: value unit` lines.
#include "../BenchFigures.h"
#include "WorkingFolder.h"
#include "analysis/DocumentImport.h"
#include "analysis/FmAnalisU.h"
#include "analysis/StringGrid.h"
#include "app/DM1U.h"
#include "app/FmMainU.h"
#include "app/SelectionValues.h"
#include "app/Startup.h"
#include "formats/ImportFormats.h"
#include "platform/errors/ErrorMessages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cstdio>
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

bool importGrid(TFmAnalis& window, const QStringList& articles, int lines) {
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
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = cpuSeconds();
    window.findChild<QPushButton*>(QStringLiteral("Button2"))->click();
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double cpu = cpuSeconds() - cpuBefore;
    const long peak = statusKb("VmHWM");
    if (DocNumber == docBefore || storedLines(DocNumber) != lines) {
        std::fprintf(stderr, "the import of %d lines did not store them\n", lines);
        return false;
    }
    const ImportOutcome& outcome = lastImportOutcome();
    const std::string name = "import_" + std::to_string(lines) + "_lines";
    printFigure(name.c_str(), seconds, "s");
    printFigure((name + "_cpu").c_str(), cpu, "s");
    printFigure((name + "_cost_per_line").c_str(), seconds * 1e6 / lines, "us", 1);
    printFigure((name + "_lookup_part").c_str(), outcome.lookUpSeconds, "s");
    printFigure((name + "_posting_part").c_str(), outcome.postingSeconds, "s");
    printFigure((name + "_commit_part").c_str(), outcome.commitSeconds, "s");
    printFigure((name + "_peak_memory_growth").c_str(), (peak - rssBefore) / 1024.0, "MB", 1);
    printFigure((name + "_peak_memory").c_str(), peak / 1024.0, "MB", 1);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int lines = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10'000;
    const int goods = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 1'000'000;
    QTemporaryDir folder;
    try {
        createWorkingFolder(folder.path(), {.demo = true, .goodsCount = goods});
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", e.text().toLocal8Bit().constData());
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
        formats::addFormat(format);
        MatchField = QStringLiteral("ARTICUL");
        MainFm->findChild<QRadioButton*>(QStringLiteral("rbPOSTUPL"))->setChecked(true);
        const QStringList articles = sampleArticles(lines);

        TFmAnalis window;
        window.show();
        std::printf("import_catalog_goods: %d goods\n", goods);
        // A short run first: the peak memory of both shows whether memory grows with the lines.
        if (!importGrid(window, articles, std::max(1, lines / 10)) || !importGrid(window, articles, lines))
            status = 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", clerkMessage(e).toLocal8Bit().constData());
        status = 1;
    }
    destroyApplicationObjects();
    return status;
}
