// The analysis as the clerk waits for it: "Анализ..." pressed in a shown analysis window on the real
// desktop service (message boxes and all), on invoices as messy as the suppliers' real ones, against the
// real office and a large demo catalog. The same invoices are also analysed in a hidden window with the
// scripted desktop of the tests (the figures without "shown"), so that the cost of showing stays visible.
// Every press is checked: the lines found and not found, prices sampled over both grids, and exactly the
// found lines' name cells light blue in the saved file; a failed check ends the benchmark with a message
// and exit status 1. Each figure is the median of three presses, each in a new window as the start tab
// makes it (fewer when one press takes over a minute; a shown press is stopped after 90 s). The office is
// kept idle between commands as the program keeps it; a "warm" press follows the start tab's background
// start of the office when the invoice is chosen, a "cold" one finds no office. Prints `name: value unit`
// lines; what each press took goes to the standard error stream.
//
// Usage: bench-analysis [goods count] [--numbers-only]
//   goods count     size of the demo catalog (default 1,000,000)
//   --numbers-only  quantities and sums as plain number cells only (for a program that can't read them
//                   from text)
// The windows are shown on the X display of DISPLAY, else on an Xvfb started for the run, else offscreen
// (see BenchDisplay.h); the platform used is printed.
#include "BenchDisplay.h"
#include "DemoAccounting.h"
#include "MessyInvoices.h"
#include "WorkingFolder.h"
#include "engine/analysis/LineMatching.h"
#include "engine/data/DM1U.h"
#include "engine/data/SelectionValues.h"
#include "engine/formats/ImportFormats.h"
#include "engine/readers/uOpenOffice.h"
#include "gui/analysis/FmAnalisU.h"
#include "gui/shell/FmMainU.h"
#include "gui/shell/Startup.h"
#include "gui/widgets/StringGrid.h"
#include "platform/automation/Automation.h"
#include "platform/automation/uno/OfficeServer.h"
#include "platform/database/Engine.h"
#include "platform/database/Query.h"
#include "platform/desktop/QtDesktop.h"
#include "support/ScriptedDesktop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <sys/resource.h>
#include <type_traits>
#include <unistd.h>

namespace {

const QString kOfficeProgId = QStringLiteral("com.sun.star.ServiceManager");
const QString kDirectSupplier = QStringLiteral("1");
const QString kAnalogSupplier = QStringLiteral("2");
const QString kHtmlSupplier = QStringLiteral("5");
const QString kSheetEnd = QStringLiteral("ЗАвершено!");
const QString kHtmlEnd = QStringLiteral("ГОТОВО!");
// The found lines' colour as the office keeps it (red in the third byte): red 166, green 202, blue 240.
constexpr int32_t kOfficeLightBlue = 0xA6CAF0;
constexpr int kRuns = 3;
// A press longer than this is not repeated, and a shown one still running after kStopPressSeconds is
// stopped as the clerk stops it: today a shown window takes minutes for 100,000 HTML lines, and the
// benchmark has to end within a few minutes.
constexpr double kLongPressSeconds = 60;
constexpr double kStopPressSeconds = 90;
constexpr int kSampledLines = 20;

// Figures in the C locale's notation whatever the process locale says (a decimal point, never a comma).
void print(const QByteArray& name, double value, const char* unit) {
    std::printf("%s: %s %s\n", name.constData(), QByteArray::number(value, 'g', 4).constData(), unit);
    std::fflush(stdout);
}

void printCount(const QByteArray& name, long long value, const char* unit) {
    std::printf("%s: %lld %s\n", name.constData(), value, unit);
    std::fflush(stdout);
}

void note(const QString& text) {
    std::fprintf(stderr, "bench-analysis: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

[[noreturn]] void fail(const QString& text) {
    note(QStringLiteral("FAILED: ") + text);
    std::exit(1);
}

double seconds(qint64 nanoseconds) {
    return double(nanoseconds) / 1e9;
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// ------------------------------------------------------------------ the clerk's side of the screen

// The application object, also keeping the time its windows spend painting: every repaint (the update
// request a window gets for its dirty widgets, a paint or an expose sent directly) with what it runs inside
// (the widgets' paint events, the copy to the screen), counted once at the outermost level.
class BenchApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (painting_ || (type != QEvent::UpdateRequest && type != QEvent::Paint && type != QEvent::Expose))
            return QApplication::notify(receiver, event);
        painting_ = true;
        QElapsedTimer timer;
        timer.start();
        const bool result = QApplication::notify(receiver, event);
        paintNanoseconds += timer.nsecsElapsed();
        ++paints;
        painting_ = false;
        return result;
    }
    qint64 paintNanoseconds = 0;
    qint64 paints = 0;

private:
    bool painting_ = false;
};

BenchApplication* benchApp() {
    return static_cast<BenchApplication*>(QCoreApplication::instance());
}

// Message boxes as the clerk meets them: each one is answered with its default button as soon as it
// holds the application (a timer finds it as the active modal widget), and the time it stood open, from
// its show to its hide, is kept so that a figure can leave it out.
class MessageBoxes : public QObject {
public:
    struct Box {
        QString text;
        bool error = false;
        qint64 shownAt = -1;
        qint64 hiddenAt = -1;
    };

    explicit MessageBoxes(const QElapsedTimer& clock) : clock_(clock) { qApp->installEventFilter(this); }

    // The boxes shown since the last call.
    QList<Box> take() {
        open_.clear();
        return std::exchange(boxes_, {});
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::Hide) || event->spontaneous())
            return false;
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (!box)
            return false;
        if (type == QEvent::Show && !open_.contains(box)) {
            open_.insert(box, boxes_.size());
            QString text = box->text();
            if (!box->informativeText().isEmpty())
                text += QStringLiteral("\n") + box->informativeText();
            boxes_ << Box{text, box->icon() == QMessageBox::Critical, clock_.nsecsElapsed(), -1};
            answerSoon();
        } else if (type == QEvent::Hide) {
            if (auto at = open_.find(box); at != open_.end()) {
                boxes_[*at].hiddenAt = clock_.nsecsElapsed();
                open_.erase(at);
            }
        }
        return false;
    }

private:
    void answerSoon() {
        QTimer::singleShot(1, this, [this] { answer(); });
    }
    void answer() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (!open_.isEmpty())
                answerSoon(); // shown, not yet holding the application
            return;
        }
        QAbstractButton* button = box->defaultButton();
        if (!button)
            button = box->escapeButton();
        if (!button && !box->buttons().isEmpty())
            button = box->buttons().first();
        if (button)
            button->click();
        else
            box->accept();
    }

    const QElapsedTimer& clock_;
    QList<Box> boxes_;
    QHash<QMessageBox*, qsizetype> open_;
};

// The first paint of the found grid with at least one line in it (row 0 headers, one empty last row). A
// filter that ends before the grid is dropped from it by Qt.
class FirstLinesPaint : public QObject {
public:
    FirstLinesPaint(QTableWidget* grid, const QElapsedTimer& clock) : grid_(grid), clock_(clock) {
        grid_->viewport()->installEventFilter(this);
    }
    qint64 at = -1;

protected:
    // Taken when the paint event reaches the viewport, just before it paints.
    bool eventFilter(QObject*, QEvent* event) override {
        if (at < 0 && event->type() == QEvent::Paint && grid_->rowCount() > 2)
            at = clock_.nsecsElapsed();
        return false;
    }

private:
    QTableWidget* grid_;
    const QElapsedTimer& clock_;
};

void processEventsFor(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

// Shown and drawn as the clerk sees it before pressing anything.
void showWindow(QWidget& window) {
    window.show();
    window.activateWindow();
    QElapsedTimer timer;
    timer.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed())) {
        if (timer.elapsed() > 10000)
            fail(QStringLiteral("the analysis window was not shown within 10 s"));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    processEventsFor(150);
}

// ------------------------------------------------------------------ the office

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

// True when this program's office accepts connections on its pipe (named after this process), seen from
// outside without connecting, so that waiting for it changes nothing in the program's office handling.
bool officeAccepting() {
    QFile sockets(QStringLiteral("/proc/net/unix"));
    if (!sockets.open(QIODevice::ReadOnly))
        return false;
    const QByteArray pipe = "mtimport_" + QByteArray::number(qint64(getpid())) + '_';
    return sockets.readAll().contains(pipe);
}

// What the start tab does when the clerk chooses a spreadsheet invoice: the office starts in the
// background (or the one running is kept); then the clerk takes a few seconds for the enterprise and the
// operator, which here is the wait until the office accepts connections. Returns the wait.
double chooseFileOnStartTab() {
    QElapsedTimer timer;
    timer.start();
    if (!office::startInBackground())
        fail(QStringLiteral("the office could not be started in the background"));
    while (!officeAccepting()) {
        if (timer.elapsed() > 60000)
            fail(QStringLiteral(
                "the office started in the background did not accept connections within 60 s"));
        if (office::processId() < 0)
            fail(QStringLiteral("no office is running or starting after startInBackground"));
        QThread::msleep(10);
    }
    return seconds(timer.nsecsElapsed());
}

// No office of this program runs, as when the program has just started: the office it keeps idle is
// ended as the program ends it at exit; one still in use by something is told to terminate.
void endOffice() {
    office::endIdle();
    if (office::processId() < 0 && office::runningOffices() == 0)
        return;
    try {
        CreateOleObject(kOfficeProgId)
            .call(QStringLiteral("CreateInstance"), {QStringLiteral("com.sun.star.frame.Desktop")})
            .call(QStringLiteral("Terminate"));
    } catch (const AppError& e) {
        fail(QStringLiteral("the office could not be ended: ") + e.text());
    }
    for (int i = 0; i < 500 && office::runningOffices() > 0; ++i)
        QThread::msleep(10);
    if (office::runningOffices() > 0)
        fail(QStringLiteral("the office did not end"));
}

// ------------------------------------------------------------------ checks after a press

std::optional<double> gridNumber(const QString& text) {
    QString c = text;
    c.replace(u',', u'.');
    bool ok = false;
    const double value = QLocale::c().toDouble(c, &ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// Lines of the grid in the order the invoice has them: the identifier as shown and the price sum ÷ quantity
// of the generated line, for lines spread over the whole grid.
void checkGridLines(const QString& what, const QTableWidget* grid,
                    const QList<const GeneratedLine*>& expected) {
    const int lines = stringgrid::lineCount(grid);
    if (lines != expected.size())
        fail(QStringLiteral("%1: %2 lines in the grid, %3 meant").arg(what).arg(lines).arg(expected.size()));
    if (lines == 0)
        return;
    std::set<int> picked;
    for (int j = 0; j < kSampledLines; ++j)
        picked.insert(kSampledLines > 1 ? int(qint64(j) * (lines - 1) / (kSampledLines - 1)) : 0);
    for (int k : picked) {
        const int row = k + 1;
        const GeneratedLine& line = *expected[k];
        const QString id = stringgrid::cell(grid, row, 2);
        if (id != line.id)
            fail(QStringLiteral("%1, grid row %2: identifier «%3», the invoice has «%4»")
                     .arg(what)
                     .arg(row)
                     .arg(id, line.id));
        const QString priceText = stringgrid::cell(grid, row, 6);
        const std::optional<double> price = gridNumber(priceText);
        const double meant = line.sum / line.quantity;
        if (!price || std::fabs(*price - meant) > 1e-12 * std::max(1.0, std::fabs(meant)))
            fail(QStringLiteral("%1, grid row %2 («%3»): price «%4», sum %5 ÷ quantity %6 = %7 meant")
                     .arg(what)
                     .arg(row)
                     .arg(id, priceText)
                     .arg(line.sum, 0, 'g', 15)
                     .arg(line.quantity, 0, 'g', 15)
                     .arg(meant, 0, 'g', 15));
    }
}

void checkGrids(const QString& what, const TFmAnalis& window, const GeneratedInvoice& invoice) {
    QList<const GeneratedLine*> found, notFound;
    for (const GeneratedLine& line : invoice.lines)
        (line.found ? found : notFound) << &line;
    const int gotFound = stringgrid::lineCount(window.sg1());
    const int gotNotFound = stringgrid::lineCount(window.sg2());
    if (gotFound != found.size() || gotNotFound != notFound.size())
        fail(QStringLiteral("%1: %2 found and %3 not found, %4 and %5 meant")
                 .arg(what)
                 .arg(gotFound)
                 .arg(gotNotFound)
                 .arg(found.size())
                 .arg(notFound.size()));
    checkGridLines(what + QStringLiteral(" (found grid)"), window.sg1(), found);
    checkGridLines(what + QStringLiteral(" (not-found grid)"), window.sg2(), notFound);
}

QString cellName(int column, int row) { // counted from 0
    QString letters;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters + QString::number(row + 1);
}

// The saved invoice, opened again through the office: the cells with a background are exactly the name
// cells of the found lines, all light blue. The backgrounds are read in bulk, as the sheet's ranges of equal
// formatting.
void checkColours(const QString& what, const QString& file, const GeneratedInvoice& invoice) {
    const int nameColumn = invoice.nameColumn.at(0).unicode() - u'A';
    std::set<std::pair<int, int>> meant; // column, row from 0
    for (int k = 0; k < invoice.lines.size(); ++k)
        if (invoice.lines[k].found)
            meant.insert({nameColumn, invoice.firstRow - 1 + k});
    std::set<std::pair<int, int>> blue;
    QStringList otherColours;
    TOOCalc document;
    try {
        document.SetConnected(true);
        document.RequireConnected();
        document.LoadDocument(file, {loHidden, loReadOnly}, 0);
        document.RequireDocument(file);
        const OleVariant sheet = document.Document.call(QStringLiteral("GetSheets"))
                                     .call(QStringLiteral("GetByIndex"), {int32_t{0}});
        const OleVariant groups = sheet.call(QStringLiteral("GetUniqueCellFormatRanges"));
        const int count = groups.call(QStringLiteral("GetCount")).toInt();
        for (int i = 0; i < count; ++i) {
            const OleVariant ranges = groups.call(QStringLiteral("GetByIndex"), {int32_t(i)});
            const int32_t colour = ranges.get(QStringLiteral("CellBackColor")).toInt();
            if (colour == -1)
                continue; // no background
            const OleVariant addresses = ranges.call(QStringLiteral("GetRangeAddresses"));
            for (const OleVariant& address : addresses.elements()) {
                const int c0 = address.get(QStringLiteral("StartColumn")).toInt();
                const int c1 = address.get(QStringLiteral("EndColumn")).toInt();
                const int r0 = address.get(QStringLiteral("StartRow")).toInt();
                const int r1 = address.get(QStringLiteral("EndRow")).toInt();
                if (colour != kOfficeLightBlue || qint64(c1 - c0 + 1) * (r1 - r0 + 1) > 10'000'000) {
                    otherColours << QStringLiteral("%1:%2 #%3")
                                        .arg(cellName(c0, r0), cellName(c1, r1))
                                        .arg(uint32_t(colour), 6, 16, QChar(u'0'));
                    continue;
                }
                for (int c = c0; c <= c1; ++c)
                    for (int r = r0; r <= r1; ++r)
                        blue.insert({c, r});
            }
        }
        document.CloseDocument();
        document.SetConnected(false);
    } catch (const AppError& e) {
        CloseQuietly(document);
        fail(QStringLiteral("%1: the saved file %2 could not be read back: %3").arg(what, file, e.text()));
    }
    if (!otherColours.isEmpty())
        fail(QStringLiteral("%1: cells of another background in the saved file: %2")
                 .arg(what, otherColours.mid(0, 10).join(QStringLiteral(", "))));
    QStringList missing, extra;
    for (const auto& [c, r] : meant)
        if (!blue.count({c, r}))
            missing << cellName(c, r);
    for (const auto& [c, r] : blue)
        if (!meant.count({c, r}))
            extra << cellName(c, r);
    if (!missing.isEmpty() || !extra.isEmpty())
        fail(QStringLiteral(
                 "%1: %2 found lines' name cells not light blue (%3), %4 other cells light blue (%5)")
                 .arg(what)
                 .arg(missing.size())
                 .arg(missing.mid(0, 10).join(QStringLiteral(", ")))
                 .arg(extra.size())
                 .arg(extra.mid(0, 10).join(QStringLiteral(", "))));
}

// ------------------------------------------------------------------ presses

enum class Window { Hidden, Shown };
// The office when "Анализ..." is pressed:
enum class Office {
    Cold,       // none runs (the press starts it)
    Background, // none ran when the invoice was chosen: the start tab started it in the background
    Idle,       // whatever the program keeps from its previous command (an idle office, or none), and
                // what the start tab adds when the invoice is chosen
    NotUsed,    // an HTML table
};

struct Press {
    double seconds = 0;            // from the press to the end of the reaction, message boxes left out
    double messageBoxSeconds = 0;  // how long the boxes stood open
    double firstLinesSeconds = -1; // from the press to the found grid's first paint with a line
    double paintSeconds = 0;       // spent in the windows' repaints during the press (message boxes' too)
    double paints = 0;             // repaints during the press
    double officeStartSeconds = 0;
    double officeReadySeconds = 0; // from the choice of the invoice until its office accepted connections
    double roundTripsPerLine = 0;
    int found = 0;
    int notFound = 0;
    int officesLeft = 0;
    int linesAtStop = -1; // the press was stopped after kStopPressSeconds with this many lines done
};

class Bench {
public:
    explicit Bench(const QElapsedTimer& clock) : clock_(clock), boxes_(clock) {}

    // One press of "Анализ..." in a new analysis window, as the start tab makes it, then the checks.
    Press press(const QString& what, const GeneratedInvoice& invoice, const QString& kontrId, Window shown,
                Office office, int run) {
        const bool html = invoice.firstRow == 0;
        QString file = invoice.path;
        if (!html) {
            // A fresh copy each time, so that the colours found in it afterwards are this press's own.
            const QFileInfo info(invoice.path);
            file = info.dir().filePath(
                QStringLiteral("%1-%2.%3").arg(info.completeBaseName()).arg(run).arg(info.suffix()));
            QFile::remove(file);
            if (!QFile::copy(invoice.path, file))
                fail(QStringLiteral("cannot copy %1").arg(invoice.path));
        }
        SourceFile = file;
        KontrID = kontrId;
        formats::loadFormat(kontrId);
        MatchField = formats::currentFormat().FWho == QStringLiteral("1") ? QStringLiteral("ARTICUL")
                                                                          : QStringLiteral("SCOD");
        if (office == Office::Cold || office == Office::Background)
            endOffice();
        const double officeReady =
            office == Office::Background || office == Office::Idle ? chooseFileOnStartTab() : 0;

        std::unique_ptr<ScopedScriptedDesktop> scripted;
        if (shown == Window::Hidden)
            scripted = std::make_unique<ScopedScriptedDesktop>();
        auto window = std::make_unique<TFmAnalis>(MainFm);
        FmAnalis = window.get();
        QPushButton* button = window->findChild<QPushButton*>(QStringLiteral("btnAnalis"));
        if (!button)
            fail(QStringLiteral("no button btnAnalis in the analysis window"));
        if (shown == Window::Shown)
            showWindow(*window);
        FirstLinesPaint firstLines(window->sg1(), clock_);
        boxes_.take();
        startClock_.take();
        const uint64_t tripsBefore = office::roundTrips();
        const int lines = int(invoice.lines.size());

        Press result;
        result.officeReadySeconds = officeReady;
        // Stopped between two lines, as "Закрыть" stops it, when it runs too long.
        QTimer stopper;
        stopper.setSingleShot(true);
        QObject::connect(&stopper, &QTimer::timeout, window.get(), [&] {
            if (!window->busy())
                return;
            result.linesAtStop = stringgrid::lineCount(window->sg1()) + stringgrid::lineCount(window->sg2());
            window->requestStop();
        });
        if (shown == Window::Shown)
            stopper.start(int(kStopPressSeconds * 1000));
        const qint64 paintBefore = benchApp()->paintNanoseconds;
        const qint64 paintsBefore = benchApp()->paints;
        const qint64 start = clock_.nsecsElapsed();
        button->click();
        const qint64 end = clock_.nsecsElapsed();
        stopper.stop();

        QStringList messages, errors;
        if (scripted) {
            messages = (*scripted)->messages;
            errors = (*scripted)->errors;
        }
        for (const MessageBoxes::Box& box : boxes_.take()) {
            if (box.hiddenAt < 0)
                fail(QStringLiteral("%1: the message box «%2» was never closed").arg(what, box.text));
            result.messageBoxSeconds += seconds(box.hiddenAt - box.shownAt);
            (box.error ? errors : messages) << box.text;
        }
        // The box ends the clerk's wait: what it shows is there when it appears. Its open time (the clerk
        // reading it, and the paints of the window behind it) is left out; the work after it (saving the
        // invoice, closing it) is counted.
        result.seconds = seconds(end - start) - result.messageBoxSeconds;
        if (firstLines.at >= 0)
            result.firstLinesSeconds = seconds(firstLines.at - start);
        result.paintSeconds = seconds(benchApp()->paintNanoseconds - paintBefore);
        result.paints = double(benchApp()->paints - paintsBefore);
        result.officeStartSeconds = seconds(startClock_.take());
        result.roundTripsPerLine = double(office::roundTrips() - tripsBefore) / lines;
        result.officesLeft = office::runningOffices();
        result.found = stringgrid::lineCount(window->sg1());
        result.notFound = stringgrid::lineCount(window->sg2());
        const QString label = QStringLiteral("%1 #%2").arg(what).arg(run);
        if (!errors.isEmpty())
            fail(QStringLiteral("%1: the analysis of %2 failed: %3").arg(label, file, errors.join(u'\n')));
        const bool stopped = result.linesAtStop >= 0;
        if (stopped) {
            // Nothing to check: a stopped analysis empties its grids and leaves the invoice unsaved.
            note(QStringLiteral("%1: stopped after %2 s with %3 of %4 lines done")
                     .arg(label)
                     .arg(kStopPressSeconds)
                     .arg(result.linesAtStop)
                     .arg(lines));
        } else {
            const QString endMessage = html ? kHtmlEnd : kSheetEnd;
            if (messages != QStringList{endMessage})
                fail(QStringLiteral("%1: messages «%2», only «%3» expected")
                         .arg(label, messages.join(QStringLiteral("», «")), endMessage));
            checkGrids(label, *window, invoice);
        }
        window.reset();
        scripted.reset();
        QCoreApplication::processEvents();
        if (!html) {
            if (!stopped)
                checkColours(label, file, invoice);
            QFile::remove(file);
        }
        note(QStringLiteral("%1: %2 s (message boxes open %3 s, first lines painted %4 s, %5 repaints %6 s, "
                            "office start %7 s)")
                 .arg(label)
                 .arg(result.seconds, 0, 'f', 3)
                 .arg(result.messageBoxSeconds, 0, 'f', 3)
                 .arg(result.firstLinesSeconds, 0, 'f', 3)
                 .arg(result.paints)
                 .arg(result.paintSeconds, 0, 'f', 3)
                 .arg(result.officeStartSeconds, 0, 'f', 3));
        return result;
    }

    // kRuns presses, or fewer when one takes so long that the others would carry the benchmark past its
    // time budget; the figure then says how many it had (name_runs). A press that had to be stopped ends
    // the series and gives no time of its own (see printMedian); what is known is printed instead
    // (name_stopped_after_s, the lines done by then, and the time all lines would take at that pace).
    QList<Press> presses(const QByteArray& figure, const QString& what, const GeneratedInvoice& invoice,
                         const QString& kontrId, Window shown, Office office) {
        QList<Press> runs;
        for (int run = 1; run <= kRuns; ++run) {
            runs << press(what, invoice, kontrId, shown, office, run);
            if (const int done = runs.last().linesAtStop; done >= 0) {
                print(figure + "_stopped_after_s", kStopPressSeconds, "s");
                printCount(figure + "_lines_done_at_stop", done, "lines");
                if (done > 0)
                    print(figure + "_estimate_s", kStopPressSeconds * double(invoice.lines.size()) / done,
                          "s");
                break;
            }
            if (run < kRuns && runs.last().seconds > kLongPressSeconds) {
                note(QStringLiteral("%1: one press took more than %2 s, the other %3 are left out")
                         .arg(what)
                         .arg(kLongPressSeconds)
                         .arg(kRuns - run));
                printCount(figure + "_runs", run, "runs");
                break;
            }
        }
        return runs;
    }

private:
    const QElapsedTimer& clock_;
    MessageBoxes boxes_;
    OfficeStartClock startClock_;
};

template <class Field> double medianOf(const QList<Press>& runs, Field field) {
    QList<double> values;
    for (const Press& p : runs)
        values << p.*field;
    return median(values);
}

// A figure of the presses, left out when they gave none: a stopped press counts only for when the first
// lines were painted, and a negative value never came (no paint seen).
template <class Field>
void printMedian(const QByteArray& name, const QList<Press>& runs, Field field, const char* unit) {
    QList<double> values;
    for (const Press& p : runs)
        if (p.*field >= 0 && (p.linesAtStop < 0 || field == &Press::firstLinesSeconds))
            values << p.*field;
    if (!values.isEmpty())
        print(name, median(values), unit);
    else
        note(QStringLiteral("no figure %1").arg(QString::fromLatin1(name)));
}

// ------------------------------------------------------------------ the pass split per line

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

// A run of the pass over the loaded document, outside any window: office calls and catalog look-ups timed
// through the cells, the rest is what is left of the pass's time. Nothing is saved.
void splitPerLine(const char* prefix, const GeneratedInvoice& invoice, const QString& kontrId,
                  MatchPass pass) {
    KontrID = kontrId;
    formats::loadFormat(kontrId);
    MatchField = QStringLiteral("SCOD");
    const int lines = int(invoice.lines.size());
    const MatchLayout layout = matchLayout(formats::currentFormat());
    TOOCalc document;
    document.SetConnected(true);
    document.RequireConnected();
    document.LoadDocument(invoice.path, {loHidden}, 0);
    document.RequireDocument(invoice.path);
    TimedCells cells(document, layout.idColumn);
    CountingSink sink;
    QElapsedTimer timer;
    timer.start();
    try {
        runMatchPass(pass, layout, cells, sink);
    } catch (const AppError& e) {
        CloseQuietly(document);
        fail(QStringLiteral("the timed pass over %1 failed: %2").arg(invoice.path, e.text()));
    }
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

// ------------------------------------------------------------------ set-up

void storeCorrespondences(int lines, int goodsCount) {
    Transaction transaction(Store::Local);
    for (int i = 0; i < lines; ++i)
        if (benchLineIsFound(i))
            Engine::execute(Store::Local,
                            QStringLiteral("insert into mt_analog.db (AkontrID, AidTOVkontr, AidTOV) "
                                           "values ('%1', '%2', '%3')")
                                .arg(kAnalogSupplier, benchSupplierCode(i))
                                .arg(demoBarcode(benchGoodOfLine(i, goodsCount))));
    transaction.commit();
}

ImportFormat invoiceFormat(const QString& kontrId, bool throughAnalogs) {
    ImportFormat f;
    f.FKontrID = kontrId;
    f.Frow = QString::number(kInvoiceFirstRow);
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
    int goodsCount = 1'000'000;
    NumberCells numbers = NumberCells::Messy;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--numbers-only")
            numbers = NumberCells::NumbersOnly;
        else if (const int n = arg.toInt(); n > 0)
            goodsCount = n;
        else {
            std::fprintf(stderr, "usage: bench-analysis [goods count] [--numbers-only]\n");
            return 2;
        }
    }
    const QString display = chooseBenchDisplay();
    BenchApplication app(argc, argv);
    setUpClerkDesktop(); // as the program's main does
    const QString platform = QGuiApplication::platformName();
    note(QStringLiteral("qt_platform: %1 (%2)").arg(platform, display));
    printCount("qt_platform_xcb", platform == QStringLiteral("xcb") ? 1 : 0, "flag");
    printCount("invoice_numbers_as_text", numbers == NumberCells::Messy ? 1 : 0, "flag");

    QElapsedTimer clock;
    clock.start();
    Bench bench(clock); // answers message boxes from here on, also those of the start-up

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

    if (!createApplicationObjects(work))
        fail(QStringLiteral("the application objects could not be created"));
    try {
        formats::addFormat(invoiceFormat(kDirectSupplier, false));
        formats::addFormat(invoiceFormat(kAnalogSupplier, true));
        formats::addFormat(htmlFormat());
        storeCorrespondences(1000, goodsCount);

        const QDir dir(work);
        GeneratedInvoice direct1000{dir.filePath(QStringLiteral("штрихкоды-1000.xls")), kInvoiceFirstRow,
                                    QStringLiteral("B"), benchInvoiceLines(1000, goodsCount, false, numbers)};
        GeneratedInvoice direct10000{dir.filePath(QStringLiteral("штрихкоды-10000.xls")), kInvoiceFirstRow,
                                     QStringLiteral("B"),
                                     benchInvoiceLines(10000, goodsCount, false, numbers)};
        GeneratedInvoice analogs1000{dir.filePath(QStringLiteral("коды-1000.xls")), kInvoiceFirstRow,
                                     QStringLiteral("B"), benchInvoiceLines(1000, goodsCount, true, numbers)};
        GeneratedInvoice direct1000Xlsx{dir.filePath(QStringLiteral("штрихкоды-1000.xlsx")), kInvoiceFirstRow,
                                        QStringLiteral("B"), direct1000.lines};
        GeneratedInvoice html100000{dir.filePath(QStringLiteral("таблица-100000.htm")), 0, QString(),
                                    benchHtmlLines(100000, numbers)};
        {
            // The office of the invoices' writing, held while they are written.
            timer.restart();
            const OleVariant generating = CreateOleObject(kOfficeProgId);
            generating.call(QStringLiteral("CreateInstance"), {QStringLiteral("com.sun.star.frame.Desktop")});
            print("office_start", seconds(timer.nsecsElapsed()), "s");
            print("office_started_rss_mb", officeMegabytes(), "MB");
            timer.restart();
            writeBenchSpreadsheet(direct1000);
            writeBenchSpreadsheet(direct1000Xlsx);
            writeBenchSpreadsheet(direct10000);
            writeBenchSpreadsheet(analogs1000);
            writeBenchHtmlTable(html100000);
            print("invoices_generation_s", seconds(timer.nsecsElapsed()), "s");
        }
        endOffice();

        // The hidden window on the scripted desktop, as the benchmark measured before.
        const QList<Press> cold = bench.presses("analysis_1000_lines", QStringLiteral("hidden cold 1000"),
                                                direct1000, kDirectSupplier, Window::Hidden, Office::Cold);
        print("analysis_1000_lines_s", medianOf(cold, &Press::seconds), "s");
        print("analysis_1000_lines_office_start_s", medianOf(cold, &Press::officeStartSeconds), "s");
        QList<double> noStart;
        for (const Press& p : cold)
            noStart << p.seconds - p.officeStartSeconds;
        print("analysis_1000_lines_no_start_s", median(noStart), "s");
        printCount("analysis_1000_lines_found", cold.last().found, "lines");
        printCount("analysis_1000_lines_not_found", cold.last().notFound, "lines");
        print("office_round_trips_per_line", medianOf(cold, &Press::roundTripsPerLine), "round-trips");
        printCount("offices_left_after_analysis", cold.last().officesLeft, "processes");
        // The same invoice as suppliers mostly send it today, pressed the same way.
        const QList<Press> coldXlsx =
            bench.presses("analysis_1000_lines_xlsx", QStringLiteral("hidden cold 1000 xlsx"), direct1000Xlsx,
                          kDirectSupplier, Window::Hidden, Office::Cold);
        print("analysis_1000_lines_xlsx_s", medianOf(coldXlsx, &Press::seconds), "s");
        QList<double> noStartXlsx;
        for (const Press& p : coldXlsx)
            noStartXlsx << p.seconds - p.officeStartSeconds;
        print("analysis_1000_lines_xlsx_no_start_s", median(noStartXlsx), "s");
        printCount("analysis_1000_lines_xlsx_found", coldXlsx.last().found, "lines");

        const QList<Press> warm =
            bench.presses("analysis_1000_lines_warm", QStringLiteral("hidden warm 1000"), direct1000,
                          kDirectSupplier, Window::Hidden, Office::Background);
        print("analysis_1000_lines_warm_s", medianOf(warm, &Press::seconds), "s");
        const QList<Press> large = bench.presses("analysis_10000_lines", QStringLiteral("hidden 10000"),
                                                 direct10000, kDirectSupplier, Window::Hidden, Office::Idle);
        print("analysis_10000_lines_s", medianOf(large, &Press::seconds), "s");
        print("analysis_10000_lines_round_trips_per_line", medianOf(large, &Press::roundTripsPerLine),
              "round-trips");
        const QList<Press> analogs =
            bench.presses("analysis_analogs_1000_lines", QStringLiteral("hidden analogs 1000"), analogs1000,
                          kAnalogSupplier, Window::Hidden, Office::Idle);
        print("analysis_analogs_1000_lines_s", medianOf(analogs, &Press::seconds), "s");
        printCount("analysis_analogs_1000_lines_found", analogs.last().found, "lines");
        print("analysis_analogs_round_trips_per_line", medianOf(analogs, &Press::roundTripsPerLine),
              "round-trips");
        splitPerLine("direct_1000", direct1000, kDirectSupplier, MatchPass::Direct);
        splitPerLine("analogs_1000", analogs1000, kAnalogSupplier, MatchPass::ThroughAnalogs);
        const QList<Press> html = bench.presses("html_100000_lines", QStringLiteral("hidden html 100000"),
                                                html100000, kHtmlSupplier, Window::Hidden, Office::NotUsed);
        print("html_100000_lines_s", medianOf(html, &Press::seconds), "s");

        // The shown window on the program's own desktop service, over the shown main window: the clerk's
        // path.
        showWindow(*MainFm);
        const QList<Press> shownCold =
            bench.presses("analysis_1000_lines_shown_cold", QStringLiteral("shown cold 1000"), direct1000,
                          kDirectSupplier, Window::Shown, Office::Cold);
        printMedian("analysis_1000_lines_shown_cold_s", shownCold, &Press::seconds, "s");
        const QList<Press> shownWarm =
            bench.presses("analysis_1000_lines_shown_warm", QStringLiteral("shown warm 1000"), direct1000,
                          kDirectSupplier, Window::Shown, Office::Background);
        printMedian("analysis_1000_lines_shown_warm_s", shownWarm, &Press::seconds, "s");
        printMedian("analysis_1000_lines_shown_warm_paint_s", shownWarm, &Press::paintSeconds, "s");
        printMedian("analysis_1000_lines_shown_warm_office_connect_s", shownWarm, &Press::officeStartSeconds,
                    "s");
        printMedian("office_background_ready_s", shownWarm, &Press::officeReadySeconds, "s");
        const QList<Press> shownIdle =
            bench.presses("analysis_1000_lines_shown_idle_office", QStringLiteral("shown idle office 1000"),
                          direct1000, kDirectSupplier, Window::Shown, Office::Idle);
        printMedian("analysis_1000_lines_shown_idle_office_s", shownIdle, &Press::seconds, "s");
        const QList<Press> shownLarge =
            bench.presses("analysis_10000_lines_shown", QStringLiteral("shown 10000"), direct10000,
                          kDirectSupplier, Window::Shown, Office::Background);
        printMedian("analysis_10000_lines_shown_s", shownLarge, &Press::seconds, "s");
        printMedian("analysis_10000_lines_shown_paint_s", shownLarge, &Press::paintSeconds, "s");
        printMedian("analysis_10000_lines_shown_repaints", shownLarge, &Press::paints, "repaints");
        printMedian("analysis_10000_lines_shown_message_box_s", shownLarge, &Press::messageBoxSeconds, "s");
        printMedian("analysis_first_rows_visible_s", shownLarge, &Press::firstLinesSeconds, "s");
        // The office the program keeps for its next command, after analyses of 10,000 lines.
        print("office_idle_rss_mb", officeMegabytes(), "MB");
        const QList<Press> shownHtml =
            bench.presses("html_100000_lines_shown", QStringLiteral("shown html 100000"), html100000,
                          kHtmlSupplier, Window::Shown, Office::NotUsed);
        printMedian("html_100000_lines_shown_s", shownHtml, &Press::seconds, "s");
        printMedian("html_100000_lines_shown_paint_s", shownHtml, &Press::paintSeconds, "s");
        printMedian("html_100000_lines_shown_repaints", shownHtml, &Press::paints, "repaints");
        printMedian("html_first_rows_visible_s", shownHtml, &Press::firstLinesSeconds, "s");
    } catch (const AppError& e) {
        fail(e.text());
    }
    destroyApplicationObjects();
    office::endIdle();
    print("peak_memory_mb", peakMegabytes(RUSAGE_SELF), "MB");
    printCount("offices_left", office::runningOffices(), "processes");
    return 0;
}
