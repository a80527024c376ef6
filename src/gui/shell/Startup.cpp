#include "gui/shell/Startup.h"

#include "engine/data/DM1U.h"
#include "gui/analysis/FmAnalisU.h"
#include "gui/correspondences/FmAnalogU.h"
#include "gui/correspondences/SeeAnalogU.h"
#include "gui/formats/FmSelectU.h"
#include "gui/shell/FmMainU.h"
#include "platform/automation/uno/OfficeServer.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/QtDesktop.h"
#include "platform/errors/ErrorMessages.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// The calls from one window to another go through the shell, so that no window knows another.
void wireWindows() {
    QObject::connect(FmSelectK, &TFmSelectK::counterpartyPicked, MainFm, &TMainFm::showCounterparty);
    OpenCorrespondencePicker = [] {
        if (FmAnalogi)
            FmAnalogi->exec();
    };
    IncomingDocument = []() -> std::optional<bool> {
        if (!MainFm)
            return std::nullopt;
        return MainFm->incoming();
    };
    PickerLineSource = [] { return FmAnalis ? FmAnalis->notFoundLineUnderCursor() : InvoiceLine{}; };
}

} // namespace

bool createApplicationObjects(const QString& workingFolder) {
    try {
        MainFm = new TMainFm;
        DM1 = new TDM1(workingFolder);
        FmSelectK = new TFmSelectK(MainFm);
        FmAnalogi = new TFmAnalogi(MainFm);
        FmSeeAnalog = new TFmSeeAnalog(MainFm);
        wireWindows();
        return true;
    } catch (const std::exception& e) {
        desktop::reportError(clerkMessage(e));
    } catch (...) {
        desktop::reportError(unexpectedErrorMessage());
    }
    destroyApplicationObjects();
    return false;
}

void destroyApplicationObjects() {
    OpenCorrespondencePicker = nullptr;
    PickerLineSource = nullptr;
    IncomingDocument = nullptr;
    delete MainFm; // owns the dialogs
    MainFm = nullptr;
    FmSelectK = nullptr;
    FmAnalogi = nullptr;
    FmSeeAnalog = nullptr;
    delete DM1;
    DM1 = nullptr;
}

void setUpClerkDesktop() {
    QApplication::setApplicationName(QStringLiteral("mtimport"));
    desktop::install(std::make_unique<QtDesktop>());
    desktop::setApplicationCaption(QStringLiteral("Утилита импорта v 0.1b"));
    // The clerk's desktop is Russian: the framework's own dialogs (file dialog, message box buttons) too.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    auto* qtTexts = new QTranslator(qApp);
    if (qtTexts->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qtTexts);
    // Every office command after the first finds the office running: it stays, idle, until the end.
    office::setKeepIdle(true);
}
