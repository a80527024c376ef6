// The correspondence picker's name search as the clerk types, on a large goods catalog, through the real
// window (offscreen). Usage: bench-picker [--server] [goods count, default 1000000]; with --server the
// accounting database is on a private PostgreSQL server (BenchServer.h).
// For a common and a rare text it prints:
//   picker_first_screen_ms  time from the last keystroke until the grid shows the first screenful of the
//                           result (or the empty result), the pause before searching included;
//   picker_keystroke_block_ms  the longest time the window could not handle an event while the text was
//                           typed and searched (a key pressed then waits that long at most);
//   picker_whole_search_ms  the search run to its end at once, for comparison: what a keystroke would
//                           block if each ran its search synchronously.
#include "../BenchFigures.h"
#include "../BenchServer.h"
#include "WorkingFolder.h"
#include "analysis/FmAnalisU.h"
#include "analysis/StringGrid.h"
#include "app/DM1U.h"
#include "app/SelectionValues.h"
#include "app/Startup.h"
#include "correspondences/FmAnalogU.h"
#include "platform/database/Dialect.h"
#include "platform/errors/AppError.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The clerk types a key every this many milliseconds (a quick typist).
constexpr int kKeyGapMs = 90;
// Runs per text.
constexpr int kRuns = 5;

struct Figures {
    double firstScreenMs = 0;
    double blockMs = 0;
    int listed = 0;
};

Figures typeAndWait(const QString& text) {
    QLineEdit* edFind = FmAnalogi->findChild<QLineEdit*>(QStringLiteral("edFind"));
    QTableView* grid = FmAnalogi->dbgAnalogi();
    QAbstractItemModel* model = grid->model();
    edFind->clear();
    while (FmAnalogi->searchPending())
        QTest::qWait(5);
    const int screenRows =
        std::max(1, grid->viewport()->height() / grid->verticalHeader()->defaultSectionSize());

    QElapsedTimer clock;
    clock.start();
    // A tick every millisecond: the longest gap between two ticks is the longest the window was blocked.
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    qint64 lastKeyAt = -1;
    qint64 firstScreenAt = -1;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
        if (lastKeyAt >= 0 && firstScreenAt < 0 && !FmAnalogi->searchPending()) {
            const bool filled = model->rowCount() >= screenRows || !model->canFetchMore({});
            if (filled)
                firstScreenAt = now;
        }
    });
    tick.start();
    // Each key is pressed at its time through the event loop, as the keyboard does.
    for (int i = 0; i < text.size(); ++i) {
        const QString key(text[i]);
        const bool last = i + 1 == text.size();
        QTimer::singleShot(i * kKeyGapMs, Qt::PreciseTimer, [&, key, last] {
            QTest::sendKeyEvent(QTest::Click, edFind, Qt::Key_unknown, key, Qt::NoModifier);
            if (last)
                lastKeyAt = clock.elapsed();
        });
    }
    while (firstScreenAt < 0 && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    tick.stop();
    Figures f;
    f.firstScreenMs = double(firstScreenAt - lastKeyAt);
    f.blockMs = double(longestGap);
    f.listed = model->rowCount();
    return f;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool server = takeServerFlag(arguments);
    const int goodsCount = arguments.size() > 0 ? arguments[0].toInt() : 1'000'000;
    QTemporaryDir folder;
    std::unique_ptr<BenchFolder> bench;
    try {
        bench = std::make_unique<BenchFolder>(folder.path(), goodsCount, server);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    if (!createApplicationObjects(folder.path()))
        return 1;
    KontrID = QStringLiteral("3");
    MatchField = QStringLiteral("SCOD");
    {
        TFmAnalis analysis;
        FmAnalis = &analysis;
        QTableWidget* sg2 = analysis.sg2();
        const int row = stringgrid::appendLine(sg2, {"1", {}, "SUP-1", "Молоко 1 л", "шт", "1", "10", "10"});
        sg2->setCurrentCell(row, 2);
        FmAnalogi->show();
        if (!QTest::qWaitForWindowExposed(FmAnalogi))
            return 1;

        std::printf("picker_catalog_goods: %d goods (%s)\n", goodsCount, bench->engineName());
        const struct {
            const char* name;
            QString text;
        } texts[] = {
            {"common", QStringLiteral("молоко")},   // in about one name of fifty
            {"rare", QStringLiteral("ананасовый")}, // in no name: the whole catalog is read
        };
        // Each text is typed a few times and the median run is printed: the machine's other work shows in
        // single runs as blocked moments that are not the picker's.
        for (const auto& t : texts) {
            std::vector<Figures> runs;
            for (int i = 0; i < kRuns; ++i)
                runs.push_back(typeAndWait(t.text));
            const auto median = [&runs](double Figures::*value) {
                std::vector<double> v;
                for (const Figures& f : runs)
                    v.push_back(f.*value);
                std::sort(v.begin(), v.end());
                return v[v.size() / 2];
            };
            printFigure(("picker_first_screen_ms_" + QByteArray(t.name)).constData(),
                        median(&Figures::firstScreenMs), "ms", 0);
            printFigure(("picker_keystroke_block_ms_" + QByteArray(t.name)).constData(),
                        median(&Figures::blockMs), "ms", 0);
            std::printf("picker_rows_listed_%s: %d rows\n", t.name, runs.front().listed);
        }
        // What one keystroke cost when every key ran its search at once, to its end: the whole read.
        for (const auto& t : texts) {
            QElapsedTimer clock;
            clock.start();
            DM1->Qmt37->OpenStatement(
                QStringLiteral("select NUMBER, SCOD ,NAME from mt37 where ") +
                dialect::containsText(Store::Accounting, QStringLiteral("NAME"), t.text) +
                QStringLiteral(" and CLOSE<1"));
            DM1->Qmt37->Last();
            printFigure(("picker_whole_search_ms_" + QByteArray(t.name)).constData(),
                        clock.nsecsElapsed() / 1e6, "ms", 0);
        }
        FmAnalogi->hide();
        FmAnalis = nullptr;
    }
    destroyApplicationObjects();
    return 0;
}
