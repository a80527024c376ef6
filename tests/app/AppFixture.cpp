/*
 * Starts each app test on a fresh demo working folder and creates the application objects under a
 * scripted desktop. It gives the tests helpers that drive the main window and the counterparty
 * dialog with real key and mouse events, and that read or write the stores directly. SetUp also
 * waits for the picker's background read, so no helper runs while that read is still going.
 * TearDown destroys the application objects before the desktop they were created under.
 */
#include "AppFixture.h"

#include "WorkingFolder.h"
#include "engine/correspondences/GoodsNameIndex.h"
#include "engine/data/SelectionValues.h"
#include "gui/correspondences/FmAnalogU.h"
#include "gui/shell/Startup.h"
#include "platform/database/Engine.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

void AppFixture::SetUp() {
    WorkingFolderOptions options;
    options.demo = true;
    createWorkingFolder(folder.path(), options);
    // The selection values are cleared before the objects are created, so no test starts with
    // values the previous test left behind.
    resetSelectionValues();
    ui = std::make_unique<ScopedScriptedDesktop>();
    // If creation fails, the messages the scripted desktop collected become the failure text.
    ASSERT_TRUE(createApplicationObjects(folder.path())) << (*ui)->errors.join("\n").toStdString();
    // The picker reads the catalog's names in the background from the start; the tests look at what the
    // clerk's own actions lock, so they begin once that read is done.
    QElapsedTimer clock;
    clock.start();
    // The loop polls every 10 ms for at most 20 s, and qWait keeps processing events meanwhile so
    // the background read can finish.
    while (!FmAnalogi->goodsIndex()->idle() && clock.elapsed() < 20000)
        QTest::qWait(10);
    ASSERT_TRUE(FmAnalogi->goodsIndex()->idle());
}

void AppFixture::TearDown() {
    destroyApplicationObjects();
    ui.reset();
}

void AppFixture::type(QWidget* w, const QString& text) {
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

void AppFixture::doubleClickListRow(int row) {
    QListWidget* list = dialog<QListWidget>("LKontr");
    const QRect r = list->visualItemRect(list->item(row));
    // The plain click first makes the row current, as a clerk's first press would, and then the
    // double click follows.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

void AppFixture::doubleClickListEmptyArea() {
    QListWidget* list = dialog<QListWidget>("LKontr");
    // The point is 5 px from the left and 3 px above the viewport's bottom, below the rows, as
    // long as they do not fill the viewport.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, list->viewport()->height() - 3));
}

void AppFixture::whenModal(std::function<void()> action) {
    // A zero-delay timer only fires once an event loop runs, so it fires inside the modal dialog's
    // loop that the following click starts.
    QTimer::singleShot(0, action);
}

void AppFixture::chooseCounterparty(std::function<void()> inDialog) {
    whenModal([inDialog] {
        inDialog();
        // If the action made no pick, the dialog is closed so that its loop returns and the click
        // in chooseCounterparty comes back instead of hanging.
        if (FmSelectK->isVisible())
            FmSelectK->reject(); // the window's close box
    });
    main<QPushButton>("btn2Select")->click();
}

void AppFixture::pickCounterparty(const QString& name) {
    chooseCounterparty([name] {
        dialog<QPushButton>("BtnExportK")->click();
        type(dialog<QLineEdit>("edSearchK"), name);
        QListWidget* list = dialog<QListWidget>("LKontr");
        ASSERT_TRUE(list->currentItem());
        ASSERT_EQ(list->currentItem()->text(), name);
        doubleClickListRow(list->currentRow());
    });
}

QString AppFixture::scalar(Store store, const QString& statement) {
    TQuery q("scalar", store);
    q.SQL.Add(statement);
    q.Open();
    // A statement that returns no columns gives an empty string.
    return q.FieldCount() ? TField(&q, 0).AsString() : QString();
}

void AppFixture::exec(Store store, const QString& statement) {
    Engine::execute(store, statement);
}

bool AppFixture::startTabVisible() const {
    auto* pc = main<QTabWidget>("PC1");
    return pc->isTabVisible(pc->indexOf(main<QWidget>("Tb1")));
}
