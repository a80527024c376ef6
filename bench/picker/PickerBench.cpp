// The correspondence picker on a large goods catalog, through the real window (offscreen). Usage:
// bench-picker [--server] [goods count, default 1000000]; with --server the accounting database is on a
// private PostgreSQL server (BenchServer.h). Seven goods scattered over the catalog are renamed to a rare
// name first. It prints, each the median of five runs:
//   picker_index_build_s    reading the catalog into the index of names, in the background from start;
//   picker_index_mb         the memory the index takes;
//   picker_first_screen_ms  time from the last keystroke until the grid shows the first screenful of the
//                           result (or the empty result), the pause before searching included, for a
//                           common text, a rare one (seven goods) and an absent one, through the index and
//                           (`_statement`) through the statement alone, as while the index is read;
//   picker_keystroke_block_ms  the longest time the window could not handle an event while the text was
//                           typed and searched (a key pressed then waits that long at most);
//   picker_suggestions_ms   from showing the picker for a not-found line until the grid lists the goods
//                           most like the line's name;
//   picker_whole_search_ms  the statement run to its end at once, for comparison.
// Every result timed is checked against the statement's rows.
#include "../BenchFigures.h"
#include "../BenchServer.h"
#include "WorkingFolder.h"
#include "engine/correspondences/Correspondences.h"
#include "engine/correspondences/GoodsNameIndex.h"
#include "engine/data/DM1U.h"
#include "engine/data/SelectionValues.h"
#include "gui/analysis/FmAnalisU.h"
#include "gui/correspondences/FmAnalogU.h"
#include "gui/shell/Startup.h"
#include "gui/widgets/StringGrid.h"
#include "platform/database/Engine.h"
#include "platform/database/Query.h"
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
    // The grid lists a search through the index and through the statement from two models.
    const auto model = [grid] { return grid->model(); };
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
            const bool filled = model()->rowCount() >= screenRows || !model()->canFetchMore({});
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
    f.listed = model()->rowCount();
    return f;
}

// The statement's NUMBERs in its order, the first `limit` of them.
QStringList statementNumbers(const QString& text, int limit) {
    TQuery q(QStringLiteral("expected"), Store::Accounting);
    q.OpenStatement(pickerSearchStatement(QStringLiteral("SCOD"), text) + kPickerOrder +
                    QStringLiteral(" LIMIT %1").arg(limit));
    QStringList numbers;
    for (q.First(); !q.Eof(); q.Next())
        numbers << q.FieldByName(QStringLiteral("NUMBER")).AsString();
    return numbers;
}

QStringList gridNumbers() {
    QAbstractItemModel* model = FmAnalogi->dbgAnalogi()->model();
    QStringList numbers;
    for (int r = 0; r < model->rowCount(); ++r)
        numbers << model->index(r, 0).data().toString();
    return numbers;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool waitForIndex(double& seconds) {
    QElapsedTimer clock;
    clock.start();
    GoodsNameIndex* index = FmAnalogi->goodsIndex();
    while (!index->current() && clock.elapsed() < 600000)
        QTest::qWait(5);
    seconds = double(clock.nsecsElapsed()) / 1e9;
    return index->current() != nullptr;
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
    const QString rareName = QStringLiteral("Ананасовый компот «Тропики» 0,5 л");
    std::unique_ptr<BenchFolder> bench;
    try {
        bench = std::make_unique<BenchFolder>(folder.path(), goodsCount, server);
        Engine::open(folder.path());
        QStringList scattered;
        for (int i = 1; i <= 7; ++i)
            scattered << QString::number(std::max(1, int(qint64(goodsCount) * i / 8 + 3)));
        Engine::execute(Store::Accounting,
                        QStringLiteral("update mt37 set NAME='%1', CLOSE=0 where NUMBER in (%2)")
                            .arg(rareName, scattered.join(u',')));
        Engine::close();
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", e.text().toLocal8Bit().constData());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    if (!createApplicationObjects(folder.path()))
        return 1;
    int failures = 0;
    const auto check = [&failures](bool ok, const QString& what) {
        if (!ok) {
            ++failures;
            std::fprintf(stderr, "CHECK FAILED: %s\n", what.toLocal8Bit().constData());
        }
    };
    KontrID = QStringLiteral("3");
    MatchField = QStringLiteral("SCOD");
    std::printf("picker_catalog_goods: %d goods (%s)\n", goodsCount, bench->engineName());
    {
        // The index is read from start-up on; then four more times from scratch.
        std::vector<double> builds;
        double seconds = 0;
        if (!waitForIndex(seconds))
            return 1;
        builds.push_back(seconds);
        for (int i = 1; i < kRuns; ++i) {
            FmAnalogi->goodsIndex()->stop();
            FmAnalogi->goodsIndex()->start();
            if (!waitForIndex(seconds))
                return 1;
            builds.push_back(seconds);
        }
        printFigure("picker_index_build_s", median(builds), "s", 2);
        printFigure("picker_index_mb", double(FmAnalogi->goodsIndex()->current()->bytes()) / 1e6, "MB", 1);
    }
    {
        TFmAnalis analysis;
        FmAnalis = &analysis;
        QTableWidget* sg2 = analysis.sg2();
        const QStringList lines = {
            QStringLiteral("Молоко «Зорька» 1 л"),
            QStringLiteral("Сыр «Тильзитер» фасованный 250 г"),
            QStringLiteral("Крупа гречневая ядрица 900 г"),
            QStringLiteral("Шланг поливочный 3/4\" 20 м"),
            QStringLiteral("Печенье овсяное «Домашнее» 300 г"),
        };
        for (int i = 0; i < lines.size(); ++i)
            stringgrid::appendLine(sg2, {QString::number(i + 1),
                                         {},
                                         QStringLiteral("SUP-%1").arg(i + 1),
                                         lines[i],
                                         "шт",
                                         "1",
                                         "10",
                                         "10"});

        // Suggestions: the picker shown for each line, the goods most like it listed.
        std::vector<double> suggestions;
        for (int i = 0; i < lines.size(); ++i) {
            sg2->setCurrentCell(i + 1, 2);
            QElapsedTimer clock;
            clock.start();
            FmAnalogi->show();
            suggestions.push_back(double(clock.nsecsElapsed()) / 1e6);
            if (!QTest::qWaitForWindowExposed(FmAnalogi))
                return 1;
            const QString first = FmAnalogi->dbgAnalogi()->model()->index(0, 2).data().toString();
            check(FmAnalogi->showingSuggestions() && first.startsWith(lines[i].section(u' ', 0, 0)),
                  QStringLiteral("the first suggestion for «%1» is «%2»").arg(lines[i], first));
            FmAnalogi->hide();
        }
        printFigure("picker_suggestions_ms", median(suggestions), "ms", 1);

        sg2->setCurrentCell(1, 2);
        FmAnalogi->show();
        if (!QTest::qWaitForWindowExposed(FmAnalogi))
            return 1;
        const struct {
            const char* name;
            QString text;
        } texts[] = {
            {"common", QStringLiteral("молоко")},        // in about one name of fifty
            {"rare", QStringLiteral("ананасовый")},      // in the seven renamed goods only
            {"absent", QStringLiteral("грейпфрутовый")}, // in no name
        };
        // Each text is typed a few times and the median run is printed: the machine's other work shows in
        // single runs as blocked moments that are not the picker's.
        for (const bool indexed : {true, false}) {
            if (!indexed)
                FmAnalogi->goodsIndex()->stop(); // as while the index is read: the statement alone
            const QByteArray suffix = indexed ? QByteArray() : QByteArray("_statement");
            for (const auto& t : texts) {
                std::vector<Figures> runs;
                for (int i = 0; i < kRuns; ++i)
                    runs.push_back(typeAndWait(t.text));
                std::vector<double> screens, blocks;
                for (const Figures& f : runs) {
                    screens.push_back(f.firstScreenMs);
                    blocks.push_back(f.blockMs);
                }
                const QStringList listed = gridNumbers();
                check(listed == statementNumbers(t.text, int(listed.size()) + (listed.isEmpty() ? 1 : 0)),
                      QStringLiteral("the rows listed for «%1» are the statement's").arg(t.text));
                check(QByteArray(t.name) != "rare" || listed.size() == 7,
                      QStringLiteral("seven rare goods listed, not %1").arg(listed.size()));
                const QByteArray name(t.name);
                printFigure(("picker_first_screen_ms_" + name + suffix).constData(), median(screens), "ms",
                            0);
                printFigure(("picker_keystroke_block_ms_" + name + suffix).constData(), median(blocks), "ms",
                            0);
                std::printf("picker_rows_listed_%s%s: %d rows\n", t.name, suffix.constData(),
                            runs.front().listed);
            }
        }
        // What one keystroke cost when every key ran its search at once, to its end: the whole read.
        for (const auto& t : texts) {
            QElapsedTimer clock;
            clock.start();
            DM1->Qmt37->OpenStatement(pickerSearchStatement(QStringLiteral("SCOD"), t.text) + kPickerOrder);
            DM1->Qmt37->Last();
            printFigure(("picker_whole_search_ms_" + QByteArray(t.name)).constData(),
                        clock.nsecsElapsed() / 1e6, "ms", 0);
        }
        FmAnalogi->hide();
        FmAnalis = nullptr;
    }
    destroyApplicationObjects();
    if (failures)
        std::fprintf(stderr, "%d checks failed\n", failures);
    return failures ? 1 : 0;
}
