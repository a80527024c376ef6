// The correspondence picker through its real window on a demo working folder.
#include "CorrespondenceFixture.h"
#include "OfficeCells.h"
#include "engine/analysis/LineMatching.h"
#include "platform/database/Query.h"
#include "support/OfficeTestProfile.h"
#include "support/WindowLayout.h"

#include <QApplication>
#include <QHeaderView>
#include <QMap>
#include <QTimer>

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TemporaryOfficeProfile);

class Picker : public CorrespondenceFixture {
protected:
    void SetUp() override {
        CorrespondenceFixture::SetUp();
        // Two kinds of the test's own, listed before the demo kinds, and a closed one.
        addKind(901, QStringLiteral("Яблочный вид"), 0, -20);
        addKind(902, QStringLiteral("Д'Артаньяновский вид"), 0, -10);
        addKind(903, QStringLiteral("Закрытый вид"), 1, -30);
        addGoodsOfKind(900001, QStringLiteral("Зюзякин сок открытый"), 901, 0);
        addGoodsOfKind(900002, QStringLiteral("Зюзякин сок закрытый"), 901, 1);
        addGoodsOfKind(900003, QStringLiteral("ЗЮЗЯКИН морс другого вида"), 1, 0);
        addGoodsOfKind(900004, QStringLiteral("Сок д'Артаньян"), 902, 0);
        notFoundLine(QStringLiteral("SUP-77"), QStringLiteral("Сок яблочный 1 л"), QStringLiteral("шт"));
    }

    void chooseKind(const QString& name) {
        picker()->cbpoVid->setChecked(true);
        picker()->cbVid->setCurrentText(name);
        waitForSearch();
    }
};

} // namespace

TEST_F(Picker, ADoubleClickOnANotFoundLineShowsThePickerModallyForThatLine) {
    notFoundLine(QStringLiteral("SUP-88"), QStringLiteral("Морс клюквенный"), QStringLiteral("л"));
    bool shownModal = false;
    QString id, name, unit;
    QTimer::singleShot(0, [&] {
        shownModal = FmAnalogi->isVisible() && FmAnalogi->isModal();
        id = picker()->lbIDKontr->text();
        name = picker()->lbNameTOV->text();
        unit = picker()->lbedini->text();
        FmAnalogi->reject();
    });
    analysis->sg2DblClick();
    EXPECT_TRUE(shownModal);
    EXPECT_EQ(id, "SUP-88");
    EXPECT_EQ(name, "Морс клюквенный");
    EXPECT_EQ(unit, "л");
}

// The line numbers stand in the grid's header column: a double-click on one opens the picker for its line,
// as a double-click on the line does.
TEST_F(Picker, ADoubleClickOnALineNumberShowsThePickerForThatLine) {
    notFoundLine(QStringLiteral("SUP-88"), QStringLiteral("Морс клюквенный"), QStringLiteral("л"));
    notFoundLine(QStringLiteral("SUP-99"), QStringLiteral("Квас"), QStringLiteral("л"));
    analysis->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(analysis.get()));
    QHeaderView* numbers = analysis->sg2()->verticalHeader();
    QString id;
    QTimer::singleShot(0, [&] {
        id = picker()->lbIDKontr->text();
        FmAnalogi->reject();
    });
    const QPoint at(numbers->width() / 2, numbers->sectionViewportPosition(2) + numbers->sectionSize(2) / 2);
    QTest::mouseClick(numbers->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(numbers->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(id, "SUP-88");
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
}

TEST_F(Picker, ShowingBindsTheIdentifierColumnToMatchFieldUnderOneTitle) {
    for (const QString& field : {QStringLiteral("ARTICUL"), QStringLiteral("SCOD")}) {
        SCOPED_TRACE(field.toStdString());
        MatchField = field;
        showPicker();
        EXPECT_EQ(picker()->lbIDKontr->text(), "SUP-77");
        EXPECT_EQ(picker()->lbNameTOV->text(), "Сок яблочный 1 л");
        EXPECT_EQ(picker()->lbedini->text(), "шт");
        search(QStringLiteral("Зюзякин сок откр"));
        QAbstractItemModel* model = FmAnalogi->dbgAnalogi()->model();
        EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Штрих-Код");
        ASSERT_EQ(model->rowCount(), 1);
        const QString expected =
            field == "ARTICUL" ? QStringLiteral("T-900001") : QStringLiteral("4600000900001");
        EXPECT_EQ(model->index(0, 1).data().toString(), expected);
        FmAnalogi->hide();
    }
}

TEST_F(Picker, KindsAreListedByPriorityWithoutClosedOnesAndNoneChosen) {
    showPicker();
    QStringList items;
    for (int i = 0; i < picker()->cbVid->count(); ++i)
        items << picker()->cbVid->itemText(i);
    ASSERT_GE(items.size(), 3);
    EXPECT_EQ(items.mid(0, 2), (QStringList{"Яблочный вид", "Д'Артаньяновский вид"}));
    EXPECT_FALSE(items.contains("Закрытый вид"));
    EXPECT_EQ(items.size(), scalar(Store::Accounting, "select count(*) from mt39 where CLOSE<>1").toInt());
    EXPECT_EQ(picker()->cbVid->currentText(), "");
    EXPECT_FALSE(picker()->cbVid->isEnabled());
}

TEST_F(Picker, AKindListsItsClosedGoodsTooWhileNameSearchesLeaveThemOut) {
    showPicker();
    chooseKind(QStringLiteral("Яблочный вид"));
    EXPECT_TRUE(picker()->cbVid->isEnabled());
    EXPECT_EQ(VidID, "901");
    EXPECT_EQ(listedNumbers(), (QStringList{"900001", "900002"}));

    // Within the kind, in any letter case of a Cyrillic text.
    search(QStringLiteral("зЮЗЯкин"));
    EXPECT_EQ(listedOwnNumbers(), (QStringList{"900001"}));

    // Across kinds.
    picker()->cbpoVid->setChecked(false);
    EXPECT_FALSE(picker()->cbVid->isEnabled());
    search(QStringLiteral("зюзякин"));
    EXPECT_EQ(listedOwnNumbers(), (QStringList{"900001", "900003"}));
}

// The demo catalog's names typed in small letters ("ё" too) list exactly the open goods whose names hold
// them in any case.
TEST_F(Picker, ANameTypedInSmallLettersListsEveryGoodsThatHoldsItInAnyCase) {
    showPicker();
    QMap<QString, QString> openNames;
    TQuery all(QStringLiteral("all"), Store::Accounting);
    all.OpenStatement(QStringLiteral("select NUMBER, NAME from mt37 where CLOSE<1"));
    for (; !all.Eof(); all.Next())
        openNames.insert(all.FieldByName(QStringLiteral("NUMBER")).AsString(),
                         all.FieldByName(QStringLiteral("NAME")).AsString());
    for (const QString& typed : {QStringLiteral("молоко"), QStringLiteral("ёлочн")}) {
        SCOPED_TRACE(typed.toStdString());
        QStringList meant;
        for (auto it = openNames.cbegin(); it != openNames.cend(); ++it)
            if (it.value().contains(typed, Qt::CaseInsensitive))
                meant << it.key();
        ASSERT_FALSE(meant.isEmpty());
        search(typed);
        QStringList listed = listedNumbers();
        listed.sort();
        meant.sort();
        EXPECT_EQ(listed, meant);
    }
}

TEST_F(Picker, AnEmptySearchListsEveryOpenGoods) {
    showPicker();
    search(QStringLiteral("x"));
    search(QString());
    EXPECT_EQ(listedNumbers().size(),
              scalar(Store::Accounting, "select count(*) from mt37 where CLOSE<1").toInt());
}

TEST_F(Picker, PickingAndAddingStoresTheCorrespondenceAndTheNextAnalysisFindsTheLine) {
    showPicker();
    search(QStringLiteral("Зюзякин сок"));
    pickGoods(900001);
    EXPECT_EQ(picker()->lbIDNash->text(), "4600000900001");
    EXPECT_EQ(picker()->lbNNaim->text(), "Зюзякин сок открытый");

    picker()->Button1->click();
    EXPECT_EQ(analogRows(), (QStringList{"3|SUP-77|4600000900001"}));
    EXPECT_EQ((*ui)->messages, (QStringList{"Соответствие для SUP-77 успешно добавлено!"}));
    EXPECT_FALSE(FmAnalogi->isVisible());

    // The next analysis through correspondences finds the line.
    class Cells : public InvoiceCells {
    public:
        QMap<QString, QString> texts{
            {"A2", "SUP-77"}, {"B2", "Сок яблочный 1 л"}, {"C2", "шт"}, {"D2", "2"}, {"E2", "20"}};
        QString text(const QString& name) override { return texts.value(name); }
        std::optional<double> number(const QString&) override { return std::nullopt; }
        void markFound(const QString&) override {}
    } cells;
    class Sink : public MatchSink {
    public:
        QList<InvoiceLine> found, notFound;
        void lineFound(const InvoiceLine& l) override { found << l; }
        void lineNotFound(const InvoiceLine& l) override { notFound << l; }
        void status(const QString&) override {}
        void betweenLines() override {}
        bool stopRequested() override { return false; }
        void invoiceEnded() override {}
    } sink;
    runMatchPass(MatchPass::ThroughAnalogs, matchLayout(invoiceFormat(false, true)), cells, sink);
    ASSERT_EQ(sink.found.size(), 1);
    EXPECT_TRUE(sink.notFound.isEmpty());
    EXPECT_EQ(sink.found[0].ourId, "4600000900001");
}

TEST_F(Picker, TheChosenKindOutlivesTheShowingThoughTheListShowsNone) {
    showPicker();
    chooseKind(QStringLiteral("Яблочный вид"));
    FmAnalogi->hide();

    showPicker();
    EXPECT_EQ(picker()->cbVid->currentText(), "");
    EXPECT_EQ(VidID, "901");
    EXPECT_TRUE(picker()->cbpoVid->isChecked());
    search(QStringLiteral("Зюзякин"));
    EXPECT_EQ(listedOwnNumbers(), (QStringList{"900001"}));
}

TEST_F(Picker, AddingWithoutPickedGoodsStoresNothingAndSaysWhy) {
    showPicker();
    picker()->Button1->click();
    EXPECT_TRUE(analogRows().isEmpty());
    ASSERT_EQ((*ui)->messages.size(), 1);
    EXPECT_TRUE((*ui)->messages[0].contains("дважды щёлкните")) << (*ui)->messages[0].toStdString();
    EXPECT_TRUE(FmAnalogi->isVisible());
}

// Goods picked for one line are no pick for another: shown for the next line the picker starts without
// one, and adding needs goods picked for that line. Shown again for the same line, the pick stays.
TEST_F(Picker, APickBelongsToTheLineItWasMadeFor) {
    showPicker();
    search(QStringLiteral("Зюзякин сок"));
    pickGoods(900001);
    FmAnalogi->hide();
    showPicker();
    EXPECT_EQ(picker()->lbIDNash->text(), "4600000900001") << "the same line keeps its pick";
    FmAnalogi->hide();

    notFoundLine(QStringLiteral("SUP-78"), QStringLiteral("Сок 2"), QStringLiteral("шт"));
    showPicker();
    EXPECT_EQ(picker()->lbIDKontr->text(), "SUP-78");
    EXPECT_EQ(picker()->lbIDNash->text(), "Наш ID");
    EXPECT_EQ(picker()->lbNNaim->text(), "Наше наименование...");
    picker()->Button1->click();
    EXPECT_TRUE(analogRows().isEmpty());
    ASSERT_EQ((*ui)->messages.size(), 1);
    EXPECT_TRUE((*ui)->messages[0].contains("дважды щёлкните")) << (*ui)->messages[0].toStdString();
    FmAnalogi->hide();

    // Back on the first line, its pick is gone too: it was left behind for another line.
    analysis->sg2()->setCurrentCell(1, 2);
    showPicker();
    EXPECT_EQ(picker()->lbIDNash->text(), "Наш ID");

    // The same identifier under the other kind of identifier is another line as well.
    search(QStringLiteral("Зюзякин сок"));
    pickGoods(900001);
    FmAnalogi->hide();
    MatchField = QStringLiteral("ARTICUL");
    showPicker();
    EXPECT_EQ(picker()->lbIDNash->text(), "Наш ID");

    // Picked for this line, it is stored.
    search(QStringLiteral("Зюзякин сок"));
    pickGoods(900001);
    picker()->Button1->click();
    EXPECT_EQ(analogRows(), (QStringList{"3|SUP-77|T-900001"}));
}

// For a counterparty whose identifiers are looked up directly, or whose files are HTML tables, the
// analysis never reads a correspondence: the message says so and what to change.
TEST_F(Picker, TheMessageSaysWhenTheAnalysisWillNotUseTheCorrespondence) {
    struct Case {
        const char* name;
        QString fkp, fdf;
        QString note; // the start of the second paragraph; empty when there is none
    };
    const Case cases[] = {
        {"ThroughCorrespondences", "0", "", ""},
        {"Direct", "1", "", "Но анализ этого контрагента соответствия не использует"},
        {"HtmlTable", "1", "1", "Но файлы этого контрагента читаются как таблицы HTML"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::execute(Store::Local, "delete from mt_analog.db");
        Engine::execute(Store::Local, "delete from mt_formats.db");
        ImportFormat f = invoiceFormat(false, c.fkp == "0");
        f.FDF = c.fdf;
        useFormat(f);
        (*ui)->messages.clear();
        showPicker();
        search(QStringLiteral("Зюзякин сок"));
        pickGoods(900001);
        picker()->Button1->click();
        EXPECT_EQ(analogRows(), (QStringList{"3|SUP-77|4600000900001"}));
        ASSERT_EQ((*ui)->messages.size(), 1);
        const QStringList paragraphs = (*ui)->messages[0].split(u'\n');
        EXPECT_EQ(paragraphs[0], "Соответствие для SUP-77 успешно добавлено!");
        if (c.note.isEmpty()) {
            EXPECT_EQ(paragraphs.size(), 1);
        } else {
            ASSERT_EQ(paragraphs.size(), 2);
            EXPECT_TRUE(paragraphs[1].startsWith(c.note)) << paragraphs[1].toStdString();
            EXPECT_TRUE(paragraphs[1].contains("«Контрагенты и форматы»"));
        }
    }
}

TEST_F(Picker, ASecondCorrespondenceForTheSameIdentifierIsRefusedNamingTheFirst) {
    // The analysis compares identifiers without letter case: "sup-77" is the same identifier.
    addAnalog(QStringLiteral("sup-77"), QStringLiteral("4600000000042"));
    showPicker();
    search(QStringLiteral("Зюзякин сок"));
    pickGoods(900001);
    picker()->Button1->click();
    EXPECT_EQ(analogRows(), (QStringList{"3|sup-77|4600000000042"}));
    ASSERT_EQ((*ui)->messages.size(), 1);
    EXPECT_TRUE((*ui)->messages[0].contains("4600000000042")) << (*ui)->messages[0].toStdString();
    EXPECT_TRUE((*ui)->messages[0].contains("Просмотр аналогов"));
    EXPECT_TRUE(FmAnalogi->isVisible());

    // Another counterparty's correspondence for the same identifier is no obstacle.
    Engine::execute(Store::Local, "delete from mt_analog.db");
    KontrID = "4";
    addAnalog(QStringLiteral("SUP-77"), QStringLiteral("4600000000042"));
    KontrID = "3";
    picker()->Button1->click();
    EXPECT_EQ(analogRows(), (QStringList{"4|SUP-77|4600000000042", "3|SUP-77|4600000900001"}));
}

TEST_F(Picker, ApostrophesInKindNamesSearchTextsAndIdentifiersAreData) {
    notFoundLine(QStringLiteral("D'A-1"), QStringLiteral("Сок д'Артаньян"), QStringLiteral("шт"));
    showPicker();
    chooseKind(QStringLiteral("Д'Артаньяновский вид"));
    EXPECT_EQ(VidID, "902");
    EXPECT_EQ(listedNumbers(), (QStringList{"900004"}));
    picker()->cbpoVid->setChecked(false);
    search(QStringLiteral("сок д'ар"));
    EXPECT_EQ(listedOwnNumbers(), (QStringList{"900004"}));
    pickGoods(900004);
    picker()->Button1->click();
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    // Stored as the analysis looks it up (without the apostrophe).
    EXPECT_EQ(analogRows(), (QStringList{"3|DA-1|4600000900004"}));
}

// A supplier's code with an apostrophe, from a real invoice through the analysis window, the picker and
// a new analysis: the correspondence is found, and a second one for the code is refused.
TEST_F(Picker, AnApostropheCodeGoesRoundFromTheAnalysisThroughThePickerBackToTheAnalysis) {
    useFormat(invoiceFormat(false, true));
    SourceFile = folder.file(QStringLiteral("коды.ods"));
    writeSheetTexts(SourceFile, {{"Код", "Товар", "Ед", "Кол", "Сумма"},
                                 {"D'A-1", "Сок д'Артаньян", "шт", "2", "20"},
                                 {"SUP-77", "Сок яблочный 1 л", "шт", "1", "10"}});
    analysis->findChild<QPushButton*>(QStringLiteral("btnAnalis"))->click();
    ASSERT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    ASSERT_EQ(stringgrid::lineCount(analysis->sg2()), 2);
    ASSERT_EQ(stringgrid::cell(analysis->sg2(), 1, 2), "D'A-1");

    analysis->sg2()->setCurrentCell(1, 2);
    showPicker();
    search(QStringLiteral("сок д'ар"));
    pickGoods(900004);
    picker()->Button1->click();
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    EXPECT_EQ((*ui)->messages.last(), "Соответствие для D'A-1 успешно добавлено!");

    // The same code again, with or without its apostrophe, is refused naming the first goods.
    for (const QString& code : {QStringLiteral("D'A-1"), QStringLiteral("DA-1")}) {
        notFoundLine(code, QStringLiteral("Сок"), QStringLiteral("шт"));
        showPicker();
        search(QStringLiteral("Зюзякин сок"));
        pickGoods(900001);
        picker()->Button1->click();
        EXPECT_TRUE((*ui)->messages.last().contains("4600000900004")) << (*ui)->messages.last().toStdString();
        FmAnalogi->hide();
    }
    EXPECT_EQ(analogRows().size(), 1);

    analysis->findChild<QPushButton*>(QStringLiteral("btnAnalis"))->click();
    ASSERT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    EXPECT_EQ(stringgrid::lineCount(analysis->sg1()), 1);
    EXPECT_EQ(stringgrid::cell(analysis->sg1(), 1, 1), "4600000900004");
    EXPECT_EQ(stringgrid::cell(analysis->sg1(), 1, 2), "D'A-1");
    EXPECT_EQ(stringgrid::lineCount(analysis->sg2()), 1);
}

TEST_F(Picker, ByKindWithoutAChosenKindAsksForOneInsteadOfRunningAStatement) {
    VidID.clear();
    showPicker();
    picker()->cbpoVid->setChecked(true);
    search(QStringLiteral("сок"));
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    ASSERT_FALSE((*ui)->messages.isEmpty());
    EXPECT_TRUE((*ui)->messages.last().contains("Выберите вид товара"));

    // A kind name that no kind has lists nothing and leaves no kind chosen.
    (*ui)->messages.clear();
    picker()->cbVid->setCurrentText(QStringLiteral("Нет такого вида"));
    waitForSearch();
    EXPECT_EQ(VidID, "");
    EXPECT_TRUE(listedNumbers().isEmpty());
    search(QStringLiteral("Зюзякин"));
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    EXPECT_TRUE((*ui)->messages.last().contains("Выберите вид товара"));
}

TEST_F(Picker, ASearchGivesWayToTheNextKeystrokeAndTheGridShowsTheLastText) {
    showPicker();
    // Keys come while searches wait and run; the grid ends with the result of the whole text.
    for (const QChar ch : QStringLiteral("Зюзякин сок")) {
        QTest::sendKeyEvent(QTest::Click, picker()->edFind, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::qWait(1);
    }
    waitForSearch();
    EXPECT_EQ(listedOwnNumbers(), (QStringList{"900001"}));
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
}

// Enter on a goods row picks it as a double-click does; Tab leaves the grid for the search field.
TEST_F(Picker, EnterOnAGoodsRowPicksItAndTabLeavesTheGrid) {
    showPicker();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FmAnalogi));
    search(QStringLiteral("Зюзякин"));
    QTableView* grid = FmAnalogi->dbgAnalogi();
    QAbstractItemModel* model = grid->model();
    const struct {
        Qt::Key key;
        int goods;
    } cases[] = {{Qt::Key_Return, 900001}, {Qt::Key_Enter, 900003}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.goods);
        int row = -1;
        for (int r = 0; r < model->rowCount() && row < 0; ++r)
            if (model->index(r, 0).data().toInt() == c.goods)
                row = r;
        ASSERT_GE(row, 0);
        grid->setFocus();
        grid->setCurrentIndex(model->index(row, 2));
        QTest::keyClick(grid, c.key);
        waitForSearch();
        EXPECT_EQ(picker()->lbIDNash->text(), QString::number(4600000000000LL + c.goods));
        EXPECT_EQ(picker()->lbNNaim->text(), model->index(row, 2).data().toString());
        EXPECT_TRUE(FmAnalogi->isVisible()) << "Enter picks, it does not close the picker";
    }
    picker()->Button1->click();
    EXPECT_EQ(analogRows(), (QStringList{"3|SUP-77|4600000900003"}));

    showPicker();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FmAnalogi));
    grid->setFocus();
    grid->setCurrentIndex(model->index(0, 1));
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), picker()->edFind);
    EXPECT_EQ(grid->currentIndex().column(), 1) << "the cursor stays in its cell";
}

// The picker and the browser laid out anew when the clerk resizes them: the grid takes the room, nothing
// a clerk works with is cut at the smallest size, and at the laid-out size every control is where it was
// laid out.
TEST_F(Picker, EnlargedTheGridsGrowShrunkNothingIsCutAndAtTheirSizeNothingMoves) {
    const struct {
        QDialog* window;
        QAbstractItemView* grid;
        QSize size;
    } cases[] = {
        {FmAnalogi, FmAnalogi->dbgAnalogi(), QSize(1004, 565)},
        {FmSeeAnalog, FmSeeAnalog->DBGrid1(), QSize(909, 430)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window->objectName().toStdString());
        const QStringList laidOut = controlGeometries(c.window);
        ASSERT_EQ(c.window->size(), c.size);
        const QSize grid = c.grid->size();
        c.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(c.window));
        EXPECT_EQ(controlGeometries(c.window), laidOut);

        const QSize more(300, 200);
        c.window->resize(c.size + more);
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.window->size() == c.size + more; }, 1000));
        EXPECT_EQ(c.grid->size(), grid + more);
        EXPECT_EQ(controlsCut(c.window), QStringList());

        c.window->resize(100, 100);
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.window->size() == c.window->minimumSize(); }, 1000));
        EXPECT_EQ(controlsCut(c.window), QStringList());
        EXPECT_GE(c.grid->viewport()->height(), 3 * 17) << "room for a few rows";

        c.window->resize(c.size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.window->size() == c.size; }, 1000));
        EXPECT_EQ(controlGeometries(c.window), laidOut);
        c.window->reject();
    }
}
