/*
 * Checks the start tab: the file button driven by scripted file answers, the enterprise and
 * operator boxes filled from mt07 and mt19, and the ids that follow what the boxes show. It also
 * checks that showing the tab again empties the boxes while the ids stay, and that a database
 * error during the showing reaches the error box. showStartTab reveals the tab and makes it
 * current. items() reads a box's entries in order.
 */
#include "AppFixture.h"
#include "engine/data/SelectionValues.h"
#include "gui/analysis/FmAnalisU.h"

#include <QTest>

class StartTab : public AppFixture {
protected:
    void showStartTab() {
        auto* pc = main<QTabWidget>("PC1");
        // Switching to Tb2 first makes the final switch a fresh change of the current tab, even
        // when Tb1 was already current.
        pc->setCurrentWidget(main<QWidget>("Tb2"));
        pc->setTabVisible(pc->indexOf(main<QWidget>("Tb1")), true);
        pc->setCurrentWidget(main<QWidget>("Tb1"));
    }
    static QStringList items(QComboBox* box) {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list;
    }
};

TEST_F(StartTab, TheFileDialogSetsTheFileAndEnablesTheBoxesAndCancellingChangesNothing) {
    auto* label = main<QLabel>("lbfilename");
    (*ui)->fileAnswers = {""}; // cancelled
    main<QPushButton>("Button2")->click();
    EXPECT_TRUE(SourceFile.isEmpty());
    EXPECT_EQ(label->text(), "Выберите файл....");
    EXPECT_FALSE(main<QComboBox>("predpr")->isEnabled());

    (*ui)->fileAnswers = {"/накладные/январь.ods", "/накладные/февраль.xls", ""};
    main<QPushButton>("Button2")->click();
    EXPECT_EQ(SourceFile, "/накладные/январь.ods");
    EXPECT_EQ(label->text(), SourceFile);
    // The boxes stay disabled until a file is chosen.
    EXPECT_TRUE(main<QComboBox>("predpr")->isEnabled());
    EXPECT_TRUE(main<QComboBox>("operator")->isEnabled());
    main<QPushButton>("Button2")->click();
    EXPECT_EQ(SourceFile, "/накладные/февраль.xls");
    main<QPushButton>("Button2")->click(); // cancelled again
    EXPECT_EQ(SourceFile, "/накладные/февраль.xls");
    EXPECT_EQ(label->text(), SourceFile);
}

TEST_F(StartTab, ListsOwnEnterprisesAndOperatorsAndLooksUpWhatIsChosen) {
    // The doubled apostrophe is SQL's way of storing a single one, so the name contains one
    // apostrophe.
    exec(Store::Accounting, "update mt07 set PAY='Универсам д''Артаньян' where NUMBER=9");
    showStartTab();
    auto* predpr = main<QComboBox>("predpr");
    auto* op = main<QComboBox>("operator");
    const QStringList enterprises = items(predpr);
    EXPECT_EQ(enterprises.size(),
              scalar(Store::Accounting, "select count(*) from mt07 where HOME=1").toInt());
    EXPECT_TRUE(enterprises.contains("Универсам д'Артаньян"));
    EXPECT_EQ(items(op).size(), scalar(Store::Accounting, "select count(*) from mt19 where VID=1").toInt());
    EXPECT_FALSE(items(op).contains(scalar(Store::Accounting, "select NAME from mt19 where VID<>1")));
    EXPECT_TRUE(predpr->currentText().isEmpty());

    // The box is enabled by hand because no file was chosen in this test.
    predpr->setEnabled(true);
    predpr->setCurrentIndex(predpr->findText("Универсам д'Артаньян"));
    // EnterpriseID is 9, the number of the row renamed above.
    EXPECT_EQ(EnterpriseID, "9");
    op->setCurrentIndex(1);
    EXPECT_EQ(OperatorID,
              scalar(Store::Accounting, "select NUMBER from mt19 where NAME='" + items(op)[1] + "'"));

    // Every keystroke looks the text up; a text that names nobody empties the id.
    predpr->setFocus();
    // "Я" names nobody, so the id empties at that keystroke.
    type(predpr->lineEdit(), "Я");
    EXPECT_TRUE(EnterpriseID.isEmpty());
    predpr->setCurrentIndex(predpr->findText("Универсам д'Артаньян"));
    EXPECT_EQ(EnterpriseID, "9");
}

TEST_F(StartTab, EnterInTheBoxesAddsNothingToTheirLists) {
    showStartTab();
    for (const char* name : {"predpr", "operator"}) {
        auto* box = main<QComboBox>(name);
        box->setEnabled(true);
        const QStringList before = items(box);
        box->lineEdit()->setFocus();
        type(box->lineEdit(), "Кто-то новый");
        // Return and keypad Enter each leave the typed text in the box without adding an entry or
        // setting an id.
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        QTest::keyClick(box->lineEdit(), Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(items(box), before) << name;
        EXPECT_EQ(box->currentText(), "Кто-то новый") << name;
    }
    EXPECT_TRUE(EnterpriseID.isEmpty());
    EXPECT_TRUE(OperatorID.isEmpty());
}

TEST_F(StartTab, ShowingTheTabAgainEmptiesTheBoxesAndAnalysisAsksForThemAgain) {
    showStartTab();
    auto* predpr = main<QComboBox>("predpr");
    auto* op = main<QComboBox>("operator");
    predpr->setCurrentIndex(0);
    op->setCurrentIndex(0);
    const QString enterprise = EnterpriseID, operatorId = OperatorID;
    ASSERT_FALSE(enterprise.isEmpty());
    bool analysisOpened = false;
    // The analysis window opens modally, so it is checked and closed from inside its own loop.
    whenModal([&] {
        analysisOpened = FmAnalis && FmAnalis->isVisible();
        if (FmAnalis)
            FmAnalis->reject();
    });
    main<QPushButton>("btnAnalis")->click();
    EXPECT_TRUE(analysisOpened);
    EXPECT_TRUE((*ui)->messages.isEmpty());

    // A new showing empties the boxes but keeps both ids, as the next two lines check.
    showStartTab();
    EXPECT_TRUE(predpr->currentText().isEmpty());
    EXPECT_TRUE(op->currentText().isEmpty());
    EXPECT_EQ(EnterpriseID, enterprise); // kept until a new pick
    EXPECT_EQ(OperatorID, operatorId);
    // Each click reports only the first missing choice: the first reports the enterprise, and
    // after the enterprise is set the second reports the operator.
    main<QPushButton>("btnAnalis")->click();
    predpr->setCurrentIndex(0);
    main<QPushButton>("btnAnalis")->click();
    EXPECT_EQ((*ui)->messages, QStringList({"Выберите предприятие!", "Выберите оператора!"}));
}

TEST_F(StartTab, ADatabaseErrorInAReactionReachesTheErrorBox) {
    // With mt19 gone, the query that fills the operator box fails while the tab is showing, and
    // the error box gets both the SQLite text and the statement.
    exec(Store::Accounting, "drop table mt19");
    showStartTab();
    ASSERT_EQ((*ui)->errors.size(), 1);
    EXPECT_TRUE((*ui)->errors[0].contains("no such table: mt19")) << (*ui)->errors[0].toStdString();
    EXPECT_TRUE((*ui)->errors[0].contains("SELECT NAME FROM mt19 where VID=1"));
}
