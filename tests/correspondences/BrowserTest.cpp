// The correspondence browser through its real window: the counterparty's rows, editing with the grid and
// the record navigator.
#include "../platform/OtherProgram.h"
#include "CorrespondenceFixture.h"
#include "WorkingFolder.h"
#include "correspondences/RecordNavigator.h"

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

namespace {

class Browser : public CorrespondenceFixture {
protected:
    void showBrowser() {
        FmSeeAnalog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FmSeeAnalog));
    }
    void closeBrowser() { FmSeeAnalog->reject(); }

    QAbstractItemModel* model() const { return FmSeeAnalog->DBGrid1()->model(); }
    // The grid's rows, each as its four cells after the key: counterparty|their id|our id.
    QStringList shownRows() const {
        while (model()->canFetchMore({}))
            model()->fetchMore({});
        QStringList rows;
        for (int r = 0; r < model()->rowCount(); ++r)
            rows << model()->index(r, 1).data().toString() + "|" + model()->index(r, 2).data().toString() +
                        "|" + model()->index(r, 3).data().toString();
        return rows;
    }
    void press(RecordNavigator::Button b) { FmSeeAnalog->DBNavigator1()->button(b)->click(); }
    // Sets a cell of a grid row as the clerk's edit does: through the grid's editor; true when the cell
    // then holds the text.
    bool edit(int row, int column, const QString& text) {
        while (model()->canFetchMore({}))
            model()->fetchMore({});
        const QModelIndex index = model()->index(row, column);
        QLineEdit editor;
        editor.setText(text);
        FmSeeAnalog->DBGrid1()->itemDelegate()->setModelData(&editor, model(), index);
        while (model()->canFetchMore({}))
            model()->fetchMore({});
        return model()->index(row, column).data().toString() == text;
    }
    static void addRow(const QString& kontr, const QString& their, const QString& ours) {
        Engine::execute(Store::Local,
                        QStringLiteral("insert into mt_analog.db (AkontrID, AidTOVkontr, AidTOV) "
                                       "values ('%1', '%2', '%3')")
                            .arg(kontr, their, ours));
    }
};

} // namespace

TEST_F(Browser, ShowsTheRowsWhoseCounterpartyBeginsWithKontrIDAppliedAtEachShowing) {
    addRow("12", "A", "1");
    addRow("123", "B", "2");
    addRow("112", "C", "3");
    const struct {
        QString kontrId;
        QStringList shown;
    } cases[] = {
        {"12", {"12|A|1", "123|B|2"}},
        {"", {"12|A|1", "123|B|2", "112|C|3"}},
        {"11", {"112|C|3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kontrId.toStdString());
        KontrID = c.kontrId;
        showBrowser();
        EXPECT_EQ(shownRows(), c.shown);
        closeBrowser();
        EXPECT_FALSE(DM1->TmtAnalog->Active());
    }
    QStringList titles;
    for (int c = 0; c < model()->columnCount(); ++c)
        titles << model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{"Внутр №", "Контрагент", "ID у контрагента", "ID наш"}));
}

TEST_F(Browser, InsertEditPostAndDeleteWithTheNavigator) {
    KontrID = "12";
    addRow("12", "A", "1");
    showBrowser();

    // Insert: the new row shows at the end, is stored on post and gets its key from the table.
    press(RecordNavigator::Insert);
    ASSERT_EQ(model()->rowCount(), 2);
    EXPECT_TRUE(edit(1, 1, "12"));
    EXPECT_TRUE(edit(1, 2, "NEW-1"));
    EXPECT_TRUE(edit(1, 3, "777"));
    press(RecordNavigator::Post);
    EXPECT_EQ(analogRows(), (QStringList{"12|A|1", "12|NEW-1|777"}));
    EXPECT_EQ(shownRows(), (QStringList{"12|A|1", "12|NEW-1|777"}));
    EXPECT_FALSE(model()->index(1, 0).data().toString().isEmpty());

    // A posted row of another counterparty leaves the grid but is stored.
    press(RecordNavigator::Insert);
    EXPECT_TRUE(edit(2, 1, "7"));
    EXPECT_TRUE(edit(2, 2, "OTHER"));
    press(RecordNavigator::Post);
    EXPECT_EQ(shownRows(), (QStringList{"12|A|1", "12|NEW-1|777"}));
    EXPECT_TRUE(analogRows().contains("7|OTHER|"));

    // Edit in the grid.
    EXPECT_TRUE(edit(0, 3, "100"));
    EXPECT_EQ(analogRows().first(), "12|A|100");

    // Delete asks first; no keeps the row, yes removes it.
    FmSeeAnalog->DBGrid1()->setCurrentIndex(model()->index(0, 2));
    (*ui)->confirmAnswers = {false};
    press(RecordNavigator::Delete);
    EXPECT_EQ((*ui)->questions, (QStringList{"Delete record?"}));
    EXPECT_EQ(shownRows(), (QStringList{"12|A|100", "12|NEW-1|777"}));
    (*ui)->confirmAnswers = {true};
    press(RecordNavigator::Delete);
    EXPECT_EQ(shownRows(), (QStringList{"12|NEW-1|777"}));
    EXPECT_EQ(analogRows(), (QStringList{"12|NEW-1|777", "7|OTHER|"}));
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
}

TEST_F(Browser, ATooLongValueIsRefusedWithAMessageAndNothingElseIsLost) {
    KontrID = "12";
    addRow("12", "A", "1");
    showBrowser();
    EXPECT_FALSE(edit(0, 1, "12345678901")); // the counterparty holds 10 characters
    QTest::qWait(1);                         // the error is shown once the edit's event is over
    ASSERT_EQ((*ui)->errors.size(), 1);
    EXPECT_TRUE((*ui)->errors[0].contains("10")) << (*ui)->errors[0].toStdString();
    EXPECT_EQ(analogRows(), (QStringList{"12|A|1"}));

    // A row being inserted keeps what was typed when one value is too long; it can be corrected.
    press(RecordNavigator::Insert);
    EXPECT_TRUE(edit(1, 2, "KEEP"));
    EXPECT_FALSE(edit(1, 1, "12345678901"));
    QTest::qWait(1);
    EXPECT_EQ((*ui)->errors.size(), 2);
    EXPECT_EQ(model()->index(1, 2).data().toString(), "KEEP");
    EXPECT_TRUE(edit(1, 1, "12"));
    press(RecordNavigator::Post);
    EXPECT_EQ(analogRows(), (QStringList{"12|A|1", "12|KEEP|"}));
}

TEST_F(Browser, ALockedTableIsReportedAndTheEditStaysToBeRetriedOrCancelled) {
    KontrID = "12";
    addRow("12", "A", "1");
    showBrowser();
    press(RecordNavigator::Insert);
    EXPECT_TRUE(edit(1, 1, "12"));
    EXPECT_TRUE(edit(1, 2, "LOCKED"));
    {
        // Another program holds the write lock on the correspondence file.
        OtherProgram other(folder.file(kAnalogFileName));
        ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), "");
        press(RecordNavigator::Post);
        ASSERT_EQ((*ui)->errors.size(), 1) << (*ui)->errors.join("\n---\n").toStdString();
        EXPECT_EQ(DM1->TmtAnalog->state(), TTable::State::Insert);
        EXPECT_EQ(model()->index(1, 2).data().toString(), "LOCKED");
        EXPECT_TRUE(FmSeeAnalog->isVisible());
        EXPECT_EQ(other.exec("ROLLBACK"), "");
    }
    press(RecordNavigator::Post);
    EXPECT_EQ(analogRows(), (QStringList{"12|A|1", "12|LOCKED|"}));
}

TEST_F(Browser, ClosingStoresARowBeingTypedAndDropsOneLeftEmpty) {
    KontrID = "12";
    addRow("12", "A", "1");
    showBrowser();
    press(RecordNavigator::Insert);
    press(RecordNavigator::First); // an insert begun and left
    EXPECT_EQ(analogRows(), (QStringList{"12|A|1"}));
    press(RecordNavigator::Insert);
    EXPECT_TRUE(edit(1, 1, "12"));
    EXPECT_TRUE(edit(1, 2, "TYPED"));
    closeBrowser();
    EXPECT_FALSE(FmSeeAnalog->isVisible());
    EXPECT_EQ(analogRows(), (QStringList{"12|A|1", "12|TYPED|"}));

    showBrowser();
    press(RecordNavigator::Insert);
    closeBrowser();
    EXPECT_EQ(analogRows(), (QStringList{"12|A|1", "12|TYPED|"}));
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
}
