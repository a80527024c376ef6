#include "app/FmMainU.h"
#include "app/Startup.h"
#include "platform/desktop/Desktop.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mtimport"));
    desktop::setApplicationCaption(QStringLiteral("Утилита импорта v 0.1b"));

    if (!createApplicationObjects(QDir::currentPath()))
        return 1;
    MainFm->show();
    const int status = QApplication::exec();
    destroyApplicationObjects();
    return status;
}
