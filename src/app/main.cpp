#include "app/FmMainU.h"
#include "app/Startup.h"
#include "platform/automation/uno/OfficeServer.h"
#include "platform/desktop/QtDesktop.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mtimport"));
    desktop::install(std::make_unique<QtDesktop>());
    desktop::setApplicationCaption(QStringLiteral("Утилита импорта v 0.1b"));

    // The clerk's desktop is Russian: the framework's own dialogs (file dialog, message box buttons) too.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    // Every office command after the first finds the office running: it stays, idle, until the end.
    office::setKeepIdle(true);
    if (!createApplicationObjects(QDir::currentPath()))
        return 1;
    MainFm->show();
    const int status = QApplication::exec();
    destroyApplicationObjects();
    office::endIdle();
    return status;
}
