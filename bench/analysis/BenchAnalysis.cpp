// The analysis as the clerk waits for it: generated invoices analysed through the analysis window
// (press of "Анализ..." to the saved file) against the real office and a large demo catalog, then
// the cost per line split into office, catalog and the rest. Prints `name: value unit` lines.
// Usage: bench-analysis [goods count]   (default 1,000,000)
#include "DemoAccounting.h"
#include "InvoiceFiles.h"
#include "WorkingFolder.h"
#include "analysis/FmAnalisU.h"
#include "analysis/LineMatching.h"
#include "analysis/StringGrid.h"
#include "app/DM1U.h"
#include "app/SelectionValues.h"
#include "app/Startup.h"
#include "formats/ImportFormats.h"
#include "platform/automation/Automation.h"
#include "platform/automation/uno/OfficeServer.h"
#include "platform/database/Engine.h"
#include "platform/database/Query.h"
#include "platform/database/SqlValue.h"
#include "readers/uOpenOffice.h"
#include "support/ScriptedDesktop.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <type_traits>
#include <unistd.h>

namespace {

const QString kOfficeProgId = QStringLiteral("com.sun.star.ServiceManager");
const QString kDirectSupplier = QStringLiteral("1");
const QString kAnalogSupplier = QStringLiteral("2");
const QString kHtmlSupplier = QStringLiteral("5");

void print(const char* name, double value, const char* unit) {
    std::printf("%s: %.4g %s\n", name, value, unit);
    std::fflush(stdout);
}

void printCount(const char* name, long long value, const char* unit) {
    std::printf("%s: %lld %s\n", name, value, unit);
    std::fflush(stdout);
}

[[noreturn]] void fail(const QString& text) {
    std::fprintf(stderr, "bench-analysis: %s\n", text.toLocal8Bit().constData());
    std::exit(1);
}

double seconds(qint64 nanoseconds) {
    return double(nanoseconds) / 1e9;
}

// Two of five lines are not in the catalog; the found ones are spread over the whole catalog.
bool lineIsFound(int line) {
    return line % 5 >= 2;
}

int goodOfLine(int line, int goodsCount) {
    return 1 + int((qint64(line) * 7919) % goodsCount);
}

QString theirCode(int line) {
    return QStringLiteral("П-%1").arg(line, 6, 10, QChar(u'0'));
}

// An invoice in the layout of invoiceFormat(): by barcode, or by the supplier's own codes.
QList<SheetRow> invoiceRows(int lines, int goodsCount, bool supplierCodes) {
    QList<SheetRow> rows{{QStringLiteral("Код"), QStringLiteral("Товар"), QStringLiteral("Ед"),
                          QStringLiteral("Кол"), QStringLiteral("Сумма"), QStringLiteral("ГТД"),
                          QStringLiteral("Страна")}};
    rows.reserve(lines + 1);
    for (int i = 0; i < lines; ++i) {
        const QString barcode = lineIsFound(i) ? QString::number(demoBarcode(goodOfLine(i, goodsCount)))
                                               : QString::number(2'000'000'000'000LL + i);
        const double quantity = 1 + i % 20;
        rows << SheetRow{supplierCodes ? theirCode(i) : barcode,
                         QStringLiteral("Товар поставщика %1").arg(i),
                         QStringLiteral("шт"),
                         quantity,
                         quantity * 12.5,
                         i % 3 == 0 ? QStringLiteral("10702070/150324/0012345") : QString(),
                         QStringLiteral("Россия")};
    }
    return rows;
}

void storeCorrespondences(int lines, int goodsCount) {
    Transaction transaction(Store::Local);
    for (int i = 0; i < lines; ++i)
        if (lineIsFound(i))
            Engine::execute(Store::Local,
                            QStringLiteral("insert into mt_analog.db (AkontrID, AidTOVkontr, AidTOV) "
                                           "values ('%1', '%2', '%3')")
                                .arg(kAnalogSupplier, theirCode(i))
                                .arg(demoBarcode(goodOfLine(i, goodsCount))));
    transaction.commit();
}

QList<QStringList> htmlRows(int lines) {
    QList<QStringList> rows{{QStringLiteral("Штрих-код"), QStringLiteral("Наименование"),
                             QStringLiteral("Ед."), QStringLiteral("Кол-во"), QStringLiteral("Цена"),
                             QStringLiteral("Сумма")}};
    rows.reserve(lines + 2);
    for (int i = 0; i < lines; ++i) {
        const int quantity = 1 + i % 20;
        rows << QStringList{QString::number(4'600'000'000'000LL + i),
                            QStringLiteral("Товар поставщика %1").arg(i),
                            QStringLiteral("шт"),
                            QString::number(quantity),
                            QStringLiteral("12,50"),
                            QStringLiteral("%1,50").arg(quantity * 12 + quantity / 2)};
    }
    rows << QStringList{QString(), QStringLiteral("Итого")};
    return rows;
}

ImportFormat invoiceFormat(const QString& kontrId, bool throughAnalogs) {
    ImportFormat f;
    f.FKontrID = kontrId;
    f.Frow = QStringLiteral("2");
    f.Funic = QStringLiteral("A");
    f.Fname = QStringLiteral("B");
    f.Fed = QStringLiteral("C");
    f.Fkolvo = QStringLiteral("D");
    f.Fsum = QStringLiteral("E");
    f.FTD = QStringLiteral("F");
    f.FCountry = QStringLiteral("G");
    f.FWho = QStringLiteral("0");
    f.FKP = throughAnalogs ? QStringLiteral("0") : QStringLiteral("1");
    return f;
}

ImportFormat htmlFormat() {
    ImportFormat f;
    f.FKontrID = kHtmlSupplier;
    f.Frow = QStringLiteral("1");
    f.FWho = QStringLiteral("0");
    f.FKP = QStringLiteral("1");
    f.FDF = QStringLiteral("1");
    return f;
}

// The time spent getting the office's service manager, which is the office start when none runs.
class OfficeStartClock {
public:
    OfficeStartClock() {
        previous_ = automation::registerServer(kOfficeProgId, [this] {
            QElapsedTimer timer;
            timer.start();
            OleVariant manager = previous_();
            nanoseconds_ += timer.nsecsElapsed();
            return manager;
        });
    }
    ~OfficeStartClock() { automation::registerServer(kOfficeProgId, previous_); }
    qint64 take() { return std::exchange(nanoseconds_, 0); }

private:
    automation::ServerFactory previous_;
    qint64 nanoseconds_ = 0;
};

// The office started ahead of the press, as choosing the invoice on the start tab starts it; a hidden
// empty document of its own keeps it running between the presses measured.
class WarmOffice {
public:
    WarmOffice() {
        if (!office::startInBackground())
            fail(QStringLiteral("the office could not be started in the background"));
        calc_.SetConnected(true); // waits until the background start is ready
        calc_.RequireConnected();
        calc_.LoadDocument(QString(), {loHidden}, 0);
        if (calc_.Document.isEmpty())
            fail(QStringLiteral("the office did not start"));
    }
    ~WarmOffice() {
        calc_.CloseDocument();
        calc_.SetConnected(false);
    }

private:
    TOOCalc calc_;
};

struct Press {
    double seconds = 0;
    double officeStartSeconds = 0;
    double roundTripsPerLine = 0;
    int found = 0;
    int notFound = 0;
};

class Bench {
public:
    explicit Bench(ScriptedDesktop& desktop) : desktop_(desktop) {}

    // One press of "Анализ..." in a new analysis window, as the start tab makes it.
    Press press(const QString& file, const QString& kontrId, int lines) {
        SourceFile = file;
        KontrID = kontrId;
        formats::loadFormat(kontrId);
        MatchField = formats::currentFormat().FWho == QStringLiteral("1") ? QStringLiteral("ARTICUL")
                                                                          : QStringLiteral("SCOD");
        desktop_.errors.clear();
        TFmAnalis window;
        QPushButton* button = window.findChild<QPushButton*>(QStringLiteral("btnAnalis"));
        startClock_.take();
        const uint64_t tripsBefore = office::roundTrips();
        QElapsedTimer timer;
        timer.start();
        button->click();
        Press result;
        result.seconds = seconds(timer.nsecsElapsed());
        result.officeStartSeconds = seconds(startClock_.take());
        result.roundTripsPerLine = double(office::roundTrips() - tripsBefore) / lines;
        if (!desktop_.errors.isEmpty())
            fail(QStringLiteral("the analysis of %1 failed: %2").arg(file, desktop_.errors.join(u'\n')));
        result.found = stringgrid::lineCount(window.sg1());
        result.notFound = stringgrid::lineCount(window.sg2());
        if (result.found + result.notFound != lines)
            fail(QStringLiteral("%1 lines expected, %2 found and %3 not found")
                     .arg(lines)
                     .arg(result.found)
                     .arg(result.notFound));
        return result;
    }

private:
    ScriptedDesktop& desktop_;
    OfficeStartClock startClock_;
};

// The first sheet of a loaded document through the same chain as the window's, every call timed. The
// pass looks a line up in the catalog right after reading its identifier cell and before its next cell
// call, so that gap is the line's catalog time (the statement, its execution and reading the row).
class TimedCells : public InvoiceCells {
public:
    TimedCells(TOOCalc& document, const QString& idColumn) : document_(document), idColumn_(idColumn) {
        clock_.start();
    }
    QString text(const QString& cellName) override {
        const bool identifier = isIdentifierCell(cellName);
        return timed([&] { return cell(cellName)->GetString(); }, identifier);
    }
    std::optional<double> number(const QString& cellName) override {
        return timed([&] { return cell(cellName)->GetNumber(); }, false);
    }
    void markFound(const QString& cellName) override {
        timed(
            [&] {
                cell(cellName)->SetCellBackColor(kFoundColor);
                return 0;
            },
            false);
    }
    qint64 officeNanoseconds = 0;
    qint64 catalogNanoseconds = 0;

private:
    bool isIdentifierCell(const QString& name) const {
        return name.startsWith(idColumn_) && name.size() > idColumn_.size() &&
               name[idColumn_.size()].isDigit();
    }
    template <class Call> std::invoke_result_t<Call> timed(Call call, bool identifier) {
        const qint64 start = clock_.nsecsElapsed();
        if (identifierReadEnd_ >= 0)
            catalogNanoseconds += start - identifierReadEnd_;
        auto result = call();
        const qint64 end = clock_.nsecsElapsed();
        officeNanoseconds += end - start;
        identifierReadEnd_ = identifier ? end : -1;
        return result;
    }
    TOOCalcCell* cell(const QString& name) { return document_.Sheets()->Sheet(0)->Cell(name); }
    TOOCalc& document_;
    QString idColumn_;
    QElapsedTimer clock_;
    qint64 identifierReadEnd_ = -1;
};

class CountingSink : public MatchSink {
public:
    int lines = 0;
    void lineFound(const InvoiceLine&) override { ++lines; }
    void lineNotFound(const InvoiceLine&) override { ++lines; }
    void status(const QString&) override {}
    void betweenLines() override {}
    bool stopRequested() override { return false; }
    void invoiceEnded() override {}
};

// A second run of the pass over the loaded document: office calls and catalog look-ups timed through
// the cells, the rest is what is left of the pass's time. Nothing is saved.
void splitPerLine(const char* prefix, const QString& file, const QString& kontrId, MatchPass pass,
                  int lines) {
    KontrID = kontrId;
    formats::loadFormat(kontrId);
    MatchField = QStringLiteral("SCOD");
    const MatchLayout layout = matchLayout(formats::currentFormat());
    TOOCalc document;
    document.SetConnected(true);
    document.LoadDocument(file, {loHidden}, 0);
    TimedCells cells(document, layout.idColumn);
    CountingSink sink;
    QElapsedTimer timer;
    timer.start();
    runMatchPass(pass, layout, cells, sink);
    const qint64 total = timer.nsecsElapsed();
    document.CloseDocument();
    document.SetConnected(false);
    if (sink.lines != lines)
        fail(QStringLiteral("the timed pass read %1 lines, not %2").arg(sink.lines).arg(lines));
    const auto perLine = [&](qint64 ns) { return double(ns) / 1e6 / lines; };
    const QByteArray name(prefix);
    print(name + "_office_ms_per_line", perLine(cells.officeNanoseconds), "ms");
    print(name + "_catalog_ms_per_line", perLine(cells.catalogNanoseconds), "ms");
    print(name + "_rest_ms_per_line", perLine(total - cells.officeNanoseconds - cells.catalogNanoseconds),
          "ms");
}

double peakMegabytes(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Resident memory of this program's office processes (its children named soffice.bin).
double officeMegabytes() {
    double total = 0;
    const QString self = QString::number(getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (!line.contains("(soffice.bin)") || fields.size() < 2 || fields[1] != self.toLatin1())
            continue;
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& entry : status.readAll().split('\n'))
            if (entry.startsWith("VmRSS:"))
                total += entry.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return total;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int goodsCount = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
    if (goodsCount < 1)
        fail(QStringLiteral("the goods count must be positive"));
    QTemporaryDir folder;
    office::setProfileFolder(folder.filePath(QStringLiteral("profile")));
    const QString work = folder.filePath(QStringLiteral("work"));

    QElapsedTimer timer;
    timer.start();
    try {
        WorkingFolderOptions options;
        options.demo = true;
        options.goodsCount = goodsCount;
        createWorkingFolder(work, options);
    } catch (const AppError& e) {
        fail(e.text());
    }
    printCount("catalog_goods", goodsCount, "goods");
    print("catalog_build_s", seconds(timer.nsecsElapsed()), "s");

    ScopedScriptedDesktop desktop;
    if (!createApplicationObjects(work))
        fail(desktop->errors.join(u'\n'));
    try {
        formats::addFormat(invoiceFormat(kDirectSupplier, false));
        formats::addFormat(invoiceFormat(kAnalogSupplier, true));
        formats::addFormat(htmlFormat());
        storeCorrespondences(1000, goodsCount);

        const QString direct1000 = QDir(work).filePath(QStringLiteral("штрихкоды-1000.xls"));
        const QString direct10000 = QDir(work).filePath(QStringLiteral("штрихкоды-10000.xls"));
        const QString analogs1000 = QDir(work).filePath(QStringLiteral("коды-1000.xls"));
        const QString html100000 = QDir(work).filePath(QStringLiteral("таблица-100000.htm"));
        {
            TOOCalc probe;
            timer.restart();
            probe.SetConnected(true);
            print("office_start", seconds(timer.nsecsElapsed()), "s");
            // An empty document keeps the office running while the invoices are written.
            probe.LoadDocument(QString(), {loHidden}, 0);
            if (probe.Document.isEmpty())
                fail(QStringLiteral("the office did not start"));
            print("office_idle_rss_mb", officeMegabytes(), "MB");
            timer.restart();
            writeSpreadsheet(direct1000, invoiceRows(1000, goodsCount, false));
            writeSpreadsheet(direct10000, invoiceRows(10000, goodsCount, false));
            writeSpreadsheet(analogs1000, invoiceRows(1000, goodsCount, true));
            writeHtmlTable(html100000, htmlRows(100000));
            print("invoices_generation_s", seconds(timer.nsecsElapsed()), "s");
            probe.CloseDocument();
            probe.SetConnected(false);
        }

        Bench bench(*desktop);
        // From the press to the saved file, the office started by the analysis itself.
        const Press cold = bench.press(direct1000, kDirectSupplier, 1000);
        print("analysis_1000_lines_s", cold.seconds, "s");
        print("analysis_1000_lines_office_start_s", cold.officeStartSeconds, "s");
        print("analysis_1000_lines_no_start_s", cold.seconds - cold.officeStartSeconds, "s");
        printCount("analysis_1000_lines_found", cold.found, "lines");
        printCount("analysis_1000_lines_not_found", cold.notFound, "lines");
        print("office_round_trips_per_line", cold.roundTripsPerLine, "round-trips");
        printCount("offices_left_after_analysis", office::runningOffices(), "processes");
        {
            const WarmOffice warm;
            const Press warm1000 = bench.press(direct1000, kDirectSupplier, 1000);
            print("analysis_1000_lines_warm_s", warm1000.seconds, "s");
            const Press large = bench.press(direct10000, kDirectSupplier, 10000);
            print("analysis_10000_lines_s", large.seconds, "s");
            print("analysis_10000_lines_round_trips_per_line", large.roundTripsPerLine, "round-trips");
            const Press analogs = bench.press(analogs1000, kAnalogSupplier, 1000);
            print("analysis_analogs_1000_lines_s", analogs.seconds, "s");
            printCount("analysis_analogs_1000_lines_found", analogs.found, "lines");
            print("analysis_analogs_round_trips_per_line", analogs.roundTripsPerLine, "round-trips");
            splitPerLine("direct_1000", direct1000, kDirectSupplier, MatchPass::Direct, 1000);
            splitPerLine("analogs_1000", analogs1000, kAnalogSupplier, MatchPass::ThroughAnalogs, 1000);
        }
        const Press html = bench.press(html100000, kHtmlSupplier, 100000);
        print("html_100000_lines_s", html.seconds, "s");
    } catch (const AppError& e) {
        fail(e.text());
    }
    destroyApplicationObjects();
    print("peak_memory_mb", peakMegabytes(RUSAGE_SELF), "MB");
    printCount("offices_left", office::runningOffices(), "processes");
    return 0;
}
