#include "AnalysisFixture.h"

#include "RoadEngine.h"
#include "WorkingFolder.h"
#include "engine/data/DM1U.h"
#include "engine/data/SelectionValues.h"
#include "gui/shell/Startup.h"
#include "gui/widgets/StringGrid.h"
#include "platform/database/DataSet.h"
#include "platform/database/SqlValue.h"

#include <QTableWidget>

void AnalysisFixture::SetUp() {
    WorkingFolderOptions options;
    options.demo = true;
    createRoadFolder(folder.path(), options, roadEngine());
    resetSelectionValues();
    ui = std::make_unique<ScopedScriptedDesktop>();
    ASSERT_TRUE(createApplicationObjects(folder.path())) << (*ui)->errors.join("\n").toStdString();
    KontrID = QStringLiteral("3");
}

void AnalysisFixture::TearDown() {
    destroyApplicationObjects();
    ui.reset();
}

void AnalysisFixture::addGoods(int number, const QString& article, const QString& name,
                               const QString& barcode) {
    Engine::execute(Store::Accounting,
                    QStringLiteral("insert into mt37 (NUMBER, ARTICUL, NAME, SCOD, ED, NDS, TVID, CLOSE) "
                                   "values (%1, '%2', '%3', %4, 1, 20, 1, 0)")
                        .arg(number)
                        .arg(sql::sqlText(article), sql::sqlText(name), sql::sqlNumber(barcode)));
}

void AnalysisFixture::addAnalog(const QString& theirId, const QString& shopId) {
    Engine::execute(Store::Local,
                    QStringLiteral("insert into mt_analog.db (AkontrID, AidTOVkontr, AidTOV) "
                                   "values ('%1', '%2', '%3')")
                        .arg(sql::sqlText(KontrID), sql::sqlText(theirId), sql::sqlText(shopId)));
}

void AnalysisFixture::useFormat(const ImportFormat& format) {
    ImportFormat f = format;
    f.FKontrID = KontrID;
    formats::addFormat(f);
    MatchField = f.FWho == QStringLiteral("1") ? QStringLiteral("ARTICUL") : QStringLiteral("SCOD");
}

ImportFormat AnalysisFixture::invoiceFormat(bool byArticle, bool throughAnalogs) {
    ImportFormat f;
    f.Frow = QStringLiteral("2");
    f.Funic = QStringLiteral("A");
    f.Fname = QStringLiteral("B");
    f.Fed = QStringLiteral("C");
    f.Fkolvo = QStringLiteral("D");
    f.Fsum = QStringLiteral("E");
    f.FTD = QStringLiteral("F");
    f.FCountry = QStringLiteral("G");
    f.FWho = byArticle ? QStringLiteral("1") : QStringLiteral("0");
    f.FKP = throughAnalogs ? QStringLiteral("0") : QStringLiteral("1");
    return f;
}

QString AnalysisFixture::scalar(Store store, const QString& statement) {
    TQuery q(QStringLiteral("scalar"), store);
    q.SQL.Add(statement);
    q.Open();
    return q.FieldCount() ? TField(&q, 0).AsString() : QString();
}

QStringList AnalysisFixture::gridLines(const QTableWidget* grid) {
    QStringList lines;
    for (int r = 1; r <= stringgrid::lineCount(grid); ++r) {
        QStringList cells;
        for (int c = 0; c < grid->columnCount(); ++c)
            cells << stringgrid::cell(grid, r, c);
        lines << cells.join(u'|');
    }
    return lines;
}

void AnalysisFixture::addRefusingTrigger(const QString& name, const QString& event, const QString& table,
                                         const QString& condition, const QString& message) {
    if (roadEngine() == TestEngine::Sqlite) {
        Engine::execute(Store::Accounting,
                        QStringLiteral("create trigger %1 before %2 on %3 when %4 begin select raise(abort, "
                                       "'%5'); end")
                            .arg(name, event, table, condition, sql::sqlText(message)));
        return;
    }
    Engine::execute(Store::Accounting,
                    QStringLiteral("create function %1() returns trigger language plpgsql as $$ begin if %2 "
                                   "then raise exception '%3'; end if; return NEW; end $$")
                        .arg(name, condition, sql::sqlText(message)));
    Engine::execute(Store::Accounting,
                    QStringLiteral("create trigger %1 before %2 on %3 for each row execute function %1()")
                        .arg(name, event, table));
}

void AnalysisFixture::dropTrigger(const QString& name, const QString& table) {
    Engine::execute(Store::Accounting,
                    roadEngine() == TestEngine::Sqlite
                        ? QStringLiteral("drop trigger if exists %1").arg(name)
                        : QStringLiteral("drop trigger if exists %1 on %2").arg(name, table));
}
