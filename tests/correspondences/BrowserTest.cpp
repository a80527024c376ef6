// The correspondence browser through its real window: the counterparty's rows, editing with the grid and
// the record navigator.
#include "../platform/OtherProgram.h"
#include "CorrespondenceFixture.h"
#include "WorkingFolder.h"
#include "gui/correspondences/RecordNavigator.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QLineEdit>
#include <QScreen>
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
    // The grid rows that look selected on the screen: what was last painted into the window, not what
    // the selection model holds.
    QList<int> rowsPaintedSelected() const {
        QTableView* grid = FmSeeAnalog->DBGrid1();
        QTest::qWait(10); // the repaints asked for are done
        const QImage shot = FmSeeAnalog->screen()->grabWindow(FmSeeAnalog->winId()).toImage();
        const QColor base = grid->palette().color(QPalette::Base);
        QList<int> rows;
        for (int r = 0; r < model()->rowCount(); ++r) {
            const QRect cell = grid->visualRect(model()->index(r, 2));
            if (cell.isEmpty())
                continue;
            const QPoint at =
                grid->viewport()->mapTo(FmSeeAnalog, QPoint(cell.left() + 40, cell.center().y()));
            if (shot.pixelColor(at * shot.devicePixelRatio()) != base)
                rows << r;
        }
        return rows;
    }
    QList<int> rowsSelected() const {
        QList<int> rows;
        for (const QModelIndex& index : FmSeeAnalog->DBGrid1()->selectionModel()->selectedRows())
            rows << index.row();
        return rows;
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

// Every move of the navigator leaves one row selected, the table's, on the screen as in the grid; "+"
// adds the new row after the others and leaves them as they were.
TEST_F(Browser, OneRowLooksSelectedAfterEveryMoveAndAnInsertBlanksNoOtherRow) {
    KontrID = "12";
    for (int i = 0; i < 6; ++i)
        addRow("12", QString("R%1").arg(i), QString::number(i));
    showBrowser();
    const QStringList rowsBefore = shownRows();
    const struct {
        RecordNavigator::Button button;
        int row;
    } moves[] = {
        {RecordNavigator::Next, 1},  {RecordNavigator::Next, 2}, {RecordNavigator::Next, 3},
        {RecordNavigator::Prior, 2}, {RecordNavigator::Last, 5}, {RecordNavigator::First, 0},
        {RecordNavigator::Next, 1},
    };
    EXPECT_EQ(rowsPaintedSelected(), QList<int>{0});
    for (const auto& move : moves) {
        SCOPED_TRACE(move.row);
        press(move.button);
        EXPECT_EQ(DM1->TmtAnalog->currentRowIndex(), move.row);
        EXPECT_EQ(rowsSelected(), QList<int>{move.row});
        EXPECT_EQ(rowsPaintedSelected(), QList<int>{move.row});
    }

    press(RecordNavigator::Insert);
    ASSERT_EQ(model()->rowCount(), 7);
    EXPECT_EQ(shownRows().mid(0, 6), rowsBefore) << "the row current before the insert keeps its values";
    EXPECT_EQ(shownRows().last(), "||");
    EXPECT_TRUE(QTest::qWaitFor([&] { return rowsSelected() == QList<int>{6}; }, 1000));
    EXPECT_EQ(rowsPaintedSelected(), QList<int>{6});
    press(RecordNavigator::Cancel);
    EXPECT_EQ(shownRows(), rowsBefore);
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
}

namespace {

// Collects the warnings Qt prints while it lives.
class QtWarnings {
public:
    QtWarnings() { previous_ = qInstallMessageHandler(&QtWarnings::collect); }
    ~QtWarnings() { qInstallMessageHandler(previous_); }
    static QStringList& texts() {
        static QStringList collected;
        return collected;
    }

private:
    static void collect(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            texts() << text;
    }
    QtMessageHandler previous_ = nullptr;
};

} // namespace

// The clerk's edit in the grid's own editor, ended the ways a clerk ends it: the value is stored, the
// grid stays on the row, and the grid hands its editor back without a complaint from Qt.
TEST_F(Browser, AnEditEndedByEnterTabOrTheNavigatorIsStoredCleanly) {
    KontrID = "12";
    addRow("12", "A", "1");
    addRow("12", "B", "2");
    showBrowser();
    QTableView* grid = FmSeeAnalog->DBGrid1();
    const struct {
        const char* how;
        std::function<void(QWidget* editor)> end;
        QString typed;
    } cases[] = {
        {"Enter", [](QWidget* editor) { QTest::keyClick(editor, Qt::Key_Return); }, "10"},
        {"Tab", [](QWidget* editor) { QTest::keyClick(editor, Qt::Key_Tab); }, "20"},
        {"navigator", [&](QWidget*) { press(RecordNavigator::Next); }, "30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const QModelIndex index = model()->index(0, 3);
        grid->setCurrentIndex(index);
        QtWarnings warnings;
        QtWarnings::texts().clear();
        grid->edit(index);
        QWidget* editor = QApplication::focusWidget();
        ASSERT_TRUE(editor && editor != grid && grid->isAncestorOf(editor));
        qobject_cast<QLineEdit*>(editor)->selectAll();
        QTest::keyClicks(editor, c.typed);
        c.end(editor);
        QTest::qWait(20);
        EXPECT_EQ(analogRows().first(), "12|A|" + c.typed);
        EXPECT_TRUE(QtWarnings::texts().isEmpty()) << QtWarnings::texts().join("\n").toStdString();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return grid->currentIndex().row() == DM1->TmtAnalog->currentRowIndex(); }, 1000));
    }
    EXPECT_EQ(analogRows(), (QStringList{"12|A|30", "12|B|2"}));
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
}
