#pragma once

#include "AnalysisFixture.h"
#include "engine/correspondences/GoodsNameIndex.h"
#include "engine/data/DM1U.h"
#include "engine/data/SelectionValues.h"
#include "gui/analysis/FmAnalisU.h"
#include "gui/correspondences/FmAnalogU.h"
#include "gui/correspondences/SeeAnalogU.h"
#include "gui/widgets/StringGrid.h"
#include "platform/database/SqlValue.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <QElapsedTimer>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <memory>

// The picker's controls, found by name.
struct PickerControls {
    template <class W> static W* find(const char* name) {
        W* w = FmAnalogi->findChild<W*>(QString::fromLatin1(name));
        if (!w)
            throw std::runtime_error(std::string("no control ") + name);
        return w;
    }
    QLabel* lbIDKontr = find<QLabel>("lbIDKontr");
    QLabel* lbNameTOV = find<QLabel>("lbNameTOV");
    QLabel* lbedini = find<QLabel>("lbedini");
    QLabel* lbIDNash = find<QLabel>("lbIDNash");
    QLabel* lbNNaim = find<QLabel>("lbNNaim");
    QPushButton* Button1 = find<QPushButton>("Button1");
    QPushButton* btnseeanalog = find<QPushButton>("btnseeanalog");
    QComboBox* cbVid = find<QComboBox>("cbVid");
    QCheckBox* cbpoVid = find<QCheckBox>("cbpoVid");
    QLineEdit* edFind = find<QLineEdit>("edFind");
};

// The program on a demo working folder (counterparty 3, identifiers by barcode) with an analysis window
// whose not-found grid holds the test's lines, and the picker and browser made at start-up.
class CorrespondenceFixture : public AnalysisFixture {
protected:
    std::unique_ptr<TFmAnalis> analysis;

    void SetUp() override {
        AnalysisFixture::SetUp();
        MatchField = QStringLiteral("SCOD");
        VidID.clear();
        analysis = std::make_unique<TFmAnalis>();
        FmAnalis = analysis.get();
    }
    void TearDown() override {
        if (FmAnalogi)
            FmAnalogi->hide();
        analysis.reset();
        AnalysisFixture::TearDown();
    }

    static std::unique_ptr<PickerControls> picker() { return std::make_unique<PickerControls>(); }

    // A not-found line in sg2 (identifier, name, unit), made the line under the cursor.
    void notFoundLine(const QString& theirId, const QString& name, const QString& unit) {
        QTableWidget* sg2 = analysis->sg2();
        const int row = stringgrid::appendLine(
            sg2, {QString::number(sg2->rowCount() - 1), {}, theirId, name, unit, "1", "10", "10"});
        sg2->setCurrentCell(row, 2);
    }

    // Shows the picker (not modally, so that the test acts in it) and waits until it is on screen. The
    // index of goods names has read the test's own goods by then.
    void showPicker() {
        waitForGoodsIndex();
        FmAnalogi->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FmAnalogi));
    }

    // Types into the search field as the clerk does and waits for the search to end.
    void search(const QString& text) {
        QLineEdit* edFind = picker()->edFind;
        edFind->clear();
        waitForSearch();
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, edFind, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        waitForSearch();
    }
    // Asks the index of goods names for a check and waits until it has read what changed.
    static void waitForGoodsIndex() {
        GoodsNameIndex* index = FmAnalogi->goodsIndex();
        index->checkNow();
        QElapsedTimer clock;
        clock.start();
        while (!index->idle() && clock.elapsed() < 20000)
            QTest::qWait(5);
        QTest::qWait(0); // its news reaches the window
        ASSERT_TRUE(index->idle());
    }
    static void waitForSearch() {
        QElapsedTimer clock;
        clock.start();
        while (FmAnalogi->searchPending() && clock.elapsed() < 10000)
            QTest::qWait(5);
        ASSERT_FALSE(FmAnalogi->searchPending());
    }

    // A kind of goods and a catalog row of the test's own.
    static void addKind(int number, const QString& name, int closed, int priority) {
        Engine::execute(Store::Accounting, QStringLiteral("insert into mt39 (NUMBER, NAME, CLOSE, PRIORITET) "
                                                          "values (%1, '%2', %3, %4)")
                                               .arg(number)
                                               .arg(sql::sqlText(name))
                                               .arg(closed)
                                               .arg(priority));
    }
    static void addGoodsOfKind(int number, const QString& name, int kind, int closed) {
        Engine::execute(Store::Accounting,
                        QStringLiteral("insert into mt37 (NUMBER, ARTICUL, NAME, SCOD, ED, NDS, TVID, CLOSE) "
                                       "values (%1, 'T-%1', '%2', %3, 1, 20, %4, %5)")
                            .arg(number)
                            .arg(sql::sqlText(name))
                            .arg(4600000000000LL + number)
                            .arg(kind)
                            .arg(closed));
    }

    // The NUMBERs of the goods the grid lists, all of them, in the grid's order.
    static QStringList listedNumbers() {
        QAbstractItemModel* model = FmAnalogi->dbgAnalogi()->model();
        while (model->canFetchMore({}))
            model->fetchMore({});
        QStringList numbers;
        for (int r = 0; r < model->rowCount(); ++r)
            numbers << model->index(r, 0).data().toString();
        return numbers;
    }
    // The NUMBERs among the test's own goods (900001 onwards) that the grid lists.
    static QStringList listedOwnNumbers() {
        QStringList own;
        for (const QString& n : listedNumbers())
            if (n.toInt() >= 900001)
                own << n;
        return own;
    }

    // Double-clicks the grid row that lists the goods NUMBER.
    void pickGoods(int number) {
        QTableView* grid = FmAnalogi->dbgAnalogi();
        QAbstractItemModel* model = grid->model();
        int row = -1;
        for (int r = 0; r < model->rowCount() && row < 0; ++r)
            if (model->index(r, 0).data().toInt() == number)
                row = r;
        ASSERT_GE(row, 0) << "goods " << number << " not listed";
        grid->scrollTo(model->index(row, 1));
        const QRect cell = grid->visualRect(model->index(row, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }

    static QStringList analogRows() {
        QStringList rows;
        TQuery q(QStringLiteral("rows"), Store::Local);
        q.SQL.Add(QStringLiteral("select AkontrID, AidTOVkontr, AidTOV from mt_analog.db order by Aid"));
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            rows << TField(&q, 0).AsString() + "|" + TField(&q, 1).AsString() + "|" +
                        TField(&q, 2).AsString();
        return rows;
    }
};
