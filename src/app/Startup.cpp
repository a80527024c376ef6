#include "app/Startup.h"

#include "app/DM1U.h"
#include "app/FmMainU.h"
#include "correspondences/FmAnalogU.h"
#include "correspondences/SeeAnalogU.h"
#include "formats/FmSelectU.h"
#include "platform/desktop/Desktop.h"
#include "platform/errors/ErrorMessages.h"

bool createApplicationObjects(const QString& workingFolder) {
    try {
        MainFm = new TMainFm;
        DM1 = new TDM1(workingFolder);
        FmSelectK = new TFmSelectK(MainFm);
        FmAnalogi = new TFmAnalogi(MainFm);
        FmSeeAnalog = new TFmSeeAnalog(MainFm);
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
    delete MainFm; // owns the dialogs
    MainFm = nullptr;
    FmSelectK = nullptr;
    FmAnalogi = nullptr;
    FmSeeAnalog = nullptr;
    delete DM1;
    DM1 = nullptr;
}
