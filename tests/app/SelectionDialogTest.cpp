/*
 * Checks the counterparty dialog: which names its list holds and in what order, how typing moves
 * the selection, and what a double click or Enter does, with and without a selected row.
 * selected() returns a name only when the current row is also selected. search() clears the field
 * before typing, so each search starts from empty text. Most tests run inside chooseCounterparty,
 * so the checks happen while the modal dialog is open and it is closed afterwards when no pick
 * closed it.
 */
#include "AppFixture.h"
#include "engine/data/SelectionValues.h"

#include <QTest>

class SelectionDialog : public AppFixture {
protected:
    QListWidget* list() { return dialog<QListWidget>("LKontr"); }
    QString selected() {
        return list()->currentItem() && list()->currentItem()->isSelected() ? list()->currentItem()->text()
                                                                            : QString();
    }
    void search(const QString& text) {
        dialog<QLineEdit>("edSearchK")->clear();
        type(dialog<QLineEdit>("edSearchK"), text);
    }
};

TEST_F(SelectionDialog, ListsTheCounterpartiesThatMayBeChosenInTheEnginesOrder) {
    dialog<QPushButton>("BtnExportK")->click();
    QStringList names;
    for (int i = 0; i < list()->count(); ++i)
        names << list()->item(i)->text();
    // Only rows with BLACKLIS 0 are listed, and the first name shown is the first one the engine
    // returns.
    EXPECT_EQ(names.size(), scalar(Store::Accounting, "select count(*) from mt07 where BLACKLIS=0").toInt());
    EXPECT_FALSE(names.contains(scalar(Store::Accounting, "select PAY from mt07 where BLACKLIS<>0")));
    EXPECT_EQ(names.first(), scalar(Store::Accounting, "select PAY from mt07 where BLACKLIS=0"));
    EXPECT_TRUE(dialog<QLineEdit>("edSearchK")->text().isEmpty());
}

TEST_F(SelectionDialog, TypingSelectsTheFirstNameThatBeginsWithTheTextInAnyCase) {
    dialog<QPushButton>("BtnExportK")->click();
    const struct {
        const char* typed;
        const char* selected;
    } cases[] = {
        {"иП сИд", "ИП Сидоров А.В."},
        {"ооо \"б", "ООО \"Бытхимторг\""},
        {"ООО \"БЕ", "ООО \"Берёзка-Опт\""},
        {"ООО \"БЕЯ", "ООО \"Берёзка-Опт\""}, // no name begins so: the selection stays
        {"Ы", "ООО \"Берёзка-Опт\""},
    };
    for (const auto& c : cases) {
        search(c.typed);
        EXPECT_EQ(selected(), c.selected) << c.typed;
    }
    // Typing only moves the selection; no row is filtered out.
    EXPECT_EQ(list()->count(),
              scalar(Store::Accounting, "select count(*) from mt07 where BLACKLIS=0").toInt());
}

TEST_F(SelectionDialog, ADoubleClickWithNothingSelectedIsAListIndexError) {
    chooseCounterparty([this] {
        dialog<QPushButton>("BtnExportK")->click();
        list()->clearSelection();
        list()->setCurrentItem(nullptr);
        // With no current row, the double click lands on empty space, and the dialog stays open
        // for chooseCounterparty to close.
        doubleClickListEmptyArea();
        EXPECT_TRUE(FmSelectK->isVisible());
    });
    // The error reports index -1, and nothing is picked.
    EXPECT_EQ((*ui)->errors, QStringList({"List index out of bounds (-1)"}));
    EXPECT_TRUE(KontrID.isEmpty());
    EXPECT_EQ(main<QLabel>("lbKontr")->text(), "выберите контрагента.....");
}

TEST_F(SelectionDialog, APickLooksTheNameUpAndTheListStaysForTheNextShowing) {
    // A blacklisted namesake listed later by the engine: the first row returned wins.
    exec(Store::Accounting,
         "insert into mt07 (NUMBER, PAY, HOME, BLACKLIS) values (50, 'ИП Сидоров А.В.', 0, 1)");
    pickCounterparty("ИП Сидоров А.В.");
    EXPECT_EQ(KontrID, "3");
    EXPECT_FALSE(FmSelectK->isVisible());
    // The mt07 query is closed once the pick is done.
    EXPECT_FALSE(DM1->Qmt07->Active());
    const int listed = list()->count();
    // The count is captured, so the second showing must hold exactly as many rows, not a refilled
    // or emptied list.
    chooseCounterparty([this, listed] { EXPECT_EQ(list()->count(), listed); });
    EXPECT_EQ(KontrID, "3");
}

TEST_F(SelectionDialog, FocusStartsInTheSearchFieldAtEveryShowing) {
    chooseCounterparty([this] {
        EXPECT_EQ(FmSelectK->focusWidget(), dialog<QLineEdit>("edSearchK"));
        list()->setFocus(); // the clerk moves on to the list and closes the dialog
    });
    chooseCounterparty([this] { EXPECT_EQ(FmSelectK->focusWidget(), dialog<QLineEdit>("edSearchK")); });
}

TEST_F(SelectionDialog, EnterInTheSearchFieldOrTheListPicksTheSelectedName) {
    const struct {
        const char* widget;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {"edSearchK", Qt::Key_Return, Qt::NoModifier},
        {"edSearchK", Qt::Key_Enter, Qt::KeypadModifier},
        {"LKontr", Qt::Key_Return, Qt::NoModifier},
        {"LKontr", Qt::Key_Enter, Qt::KeypadModifier},
    };
    const QString name = "ООО \"Бытхимторг\"";
    const QString number = scalar(Store::Accounting, "select NUMBER from mt07 where PAY='" + name + "'");
    for (const auto& c : cases) {
        // KontrID is cleared in each round, so the check below proves that round's own pick.
        KontrID.clear();
        chooseCounterparty([&] {
            dialog<QPushButton>("BtnExportK")->click();
            search("ооо \"б");
            ASSERT_EQ(selected(), name);
            QWidget* w = dialog<QWidget>(c.widget);
            w->setFocus();
            // The keypad Enter is sent with KeypadModifier, as a real keypad key arrives.
            QTest::keyClick(w, c.key, c.modifiers);
            EXPECT_FALSE(FmSelectK->isVisible()) << c.widget;
            // "Заполнить" did not run: it would have emptied the search text.
            EXPECT_EQ(dialog<QLineEdit>("edSearchK")->text(), "ооо \"б") << c.widget;
        });
        EXPECT_EQ(KontrID, number) << c.widget << " " << c.key;
        EXPECT_EQ(main<QLabel>("lbKontr2")->text(), name);
    }
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
}

TEST_F(SelectionDialog, EnterWithNothingSelectedIsTheSameListIndexErrorAsADoubleClick) {
    chooseCounterparty([this] {
        dialog<QPushButton>("BtnExportK")->click();
        list()->clearSelection();
        list()->setCurrentItem(nullptr);
        // Return in the search field with no current row gives the same -1 error as the double
        // click.
        QTest::keyClick(dialog<QLineEdit>("edSearchK"), Qt::Key_Return);
        EXPECT_TRUE(FmSelectK->isVisible());
    });
    EXPECT_EQ((*ui)->errors, QStringList({"List index out of bounds (-1)"}));
    EXPECT_TRUE(KontrID.isEmpty());
}
