/*
 * Checks that no caption is too wide for its control or runs into a neighbouring control. It does
 * this first across the program's windows after startup, then on a hand-built window whose clipped
 * and fitting controls are known in advance. expectNoneClipped shows each window and waits until
 * it is on screen, so the geometry and fonts are final. It can also save a screenshot, and it
 * reports every line that clippedCaptions returns.
 */
#include "Captions.h"
#include "AppFixture.h"
#include "gui/analysis/FmAnalisU.h"
#include "gui/correspondences/FmAnalogU.h"
#include "gui/correspondences/SeeAnalogU.h"
#include "platform/desktop/DatabaseLoginDialog.h"

#include <QCheckBox>
#include <QDir>
#include <QTest>

namespace {

// With MTIMPORT_SCREENSHOTS naming a folder, each window checked is also saved there as a PNG, so a
// person can look at it (run under Xvfb with QT_QPA_PLATFORM=xcb to see the desktop's real fonts).
void saveScreenshot(QWidget* window, const QString& name) {
    const QString folder = qEnvironmentVariable("MTIMPORT_SCREENSHOTS");
    // With the variable unset or empty, nothing is saved.
    if (folder.isEmpty())
        return;
    // mkpath also creates missing parent folders and does not fail when the folder already exists.
    QDir().mkpath(folder);
    window->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace

class Captions : public AppFixture {
protected:
    void expectNoneClipped(QWidget* window, const QString& name) {
        window->show();
        // Measurements taken before the window is exposed could use a layout that is not final;
        // the ASSERT only ends this helper, not the test.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        saveScreenshot(window, name);
        const QStringList clipped = clippedCaptions(window);
        EXPECT_TRUE(clipped.isEmpty()) << name.toStdString() << ":\n" << clipped.join("\n").toStdString();
    }
};

TEST_F(Captions, NoCaptionIsWiderThanItsControlInAnyWindow) {
    auto* pc = main<QTabWidget>("PC1");
    // The start tab is hidden after startup (the formats tests only reveal it once a format is
    // loaded), so it is shown here so that it can be measured.
    pc->setTabVisible(pc->indexOf(main<QWidget>("Tb1")), true);
    pc->setCurrentWidget(main<QWidget>("Tb2"));
    expectNoneClipped(MainFm, "main-settings");
    pc->setCurrentWidget(main<QWidget>("Tb1"));
    expectNoneClipped(MainFm, "main-start");
    MainFm->hide();

    // The list is filled first, so the dialog is measured with its rows in place.
    dialog<QPushButton>("BtnExportK")->click();
    expectNoneClipped(FmSelectK, "select-counterparty");
    FmSelectK->hide();

    DatabaseLoginDialog login("tarmeko_mt_all", "clerk");
    expectNoneClipped(&login, "database-login");

    TFmAnalis analysis;
    // As an import leaves it: the customs fill's button shown.
    analysis.findChild<QPushButton*>(QStringLiteral("btnTD"))->show();
    expectNoneClipped(&analysis, "analysis");

    expectNoneClipped(FmAnalogi, "correspondence-picker");
    FmAnalogi->hide();
    expectNoneClipped(FmSeeAnalog, "correspondence-browser");
    FmSeeAnalog->hide();
}

// The check itself: a caption that can't fit is reported, whatever kind of control carries it.
TEST(ClippedCaptions, FindsEveryKindOfClippedCaption) {
    QWidget window;
    window.resize(400, 200);
    const QString longText = "Наименование товара полностью";
    auto* label = new QLabel(longText, &window);
    label->setObjectName("label");
    // The label is 30 px wide and each of the next three controls is 40 px wide, far narrower than
    // the long text, so all four must be reported.
    label->setGeometry(10, 10, 30, 14);
    auto* check = new QCheckBox(longText, &window);
    check->setObjectName("check");
    check->setGeometry(10, 40, 40, 17);
    auto* radio = new QRadioButton(longText, &window);
    radio->setObjectName("radio");
    radio->setGeometry(10, 60, 40, 17);
    // The leading & marks a mnemonic and is not drawn, but the rest of the caption still cannot
    // fit in 40 px.
    auto* button = new QPushButton("&" + longText, &window);
    button->setObjectName("button");
    button->setGeometry(10, 80, 40, 25);
    // Fits its own rectangle, which runs over the edit beside it.
    auto* wide = new QLabel(longText, &window);
    wide->setObjectName("wide");
    wide->setGeometry(10, 120, 380, 14);
    auto* neighbour = new QLineEdit(&window);
    neighbour->setObjectName("neighbour");
    neighbour->setGeometry(60, 118, 80, 21);
    // The label has no name and is only 10 px wide, but it is hidden, so it must not be reported.
    auto* hidden = new QLabel(longText, &window);
    hidden->setGeometry(10, 150, 10, 14);
    hidden->hide();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const QStringList clipped = clippedCaptions(&window);
    QStringList names;
    // Each reported line begins with the control's object name, up to the first colon.
    for (const QString& line : clipped)
        names << line.section(':', 0, 0);
    // The names come in creation order; the edit and the hidden label are absent.
    EXPECT_EQ(names, (QStringList{"label", "check", "radio", "button", "wide"}))
        << clipped.join("\n").toStdString();
    // The wide label fits its own 380 px, so its line is about overlap instead: it covers the edit
    // that starts at x = 60.
    EXPECT_TRUE(clipped.last().contains("runs into neighbour"));

    // At 380 px every caption fits.
    for (QWidget* w : std::initializer_list<QWidget*>{label, check, radio, button})
        w->resize(380, w->height());
    // At 40 px, starting at x = 10, the label ends at x = 50, before the edit at x = 60, and the
    // short text fits.
    wide->resize(40, 14);
    wide->setText("Имя");
    EXPECT_EQ(clippedCaptions(&window), QStringList());
}
