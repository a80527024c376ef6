#include "app/DM1U.h"
#include "app/FmMainU.h"
#include "formats/FmSelectU.h"
#include "platform/desktop/AppError.h"
#include "platform/desktop/Desktop.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mtimport"));
    desktop::setApplicationCaption(QStringLiteral("Утилита импорта v 0.1b"));

    // The long-lived windows and the data module, in this order; the data module opens the accounting
    // database of the working folder, and the run ends here when it can't.
    try {
        MainFm = new TMainFm;
        DM1 = new TDM1(QDir::currentPath());
        FmSelectK = new TFmSelectK(MainFm);
    } catch (const std::exception& e) {
        desktop::reportError(errorText(e));
        delete MainFm;
        return 1;
    }
    MainFm->show();
    const int status = QApplication::exec();
    delete MainFm;
    delete DM1;
    return status;
}
