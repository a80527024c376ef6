#include "gui/shell/FmMainU.h"
#include "gui/shell/Startup.h"
#include "platform/automation/uno/OfficeServer.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    setUpClerkDesktop();
    if (!createApplicationObjects(QDir::currentPath()))
        return 1;
    MainFm->show();
    const int status = QApplication::exec();
    destroyApplicationObjects();
    office::endIdle();
    return status;
}
