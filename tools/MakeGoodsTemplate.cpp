// Makes the goods load template: an empty spreadsheet whose row 1 names the columns the goods template
// export writes, stored through the office. From the source folder:
//   build/bin/mtimport-template template/tovar.ods
#include "engine/goodstemplate/GoodsTemplate.h"
#include "engine/readers/uOpenOffice.h"
#include "platform/automation/uno/OfficeServer.h"
#include "platform/errors/ErrorMessages.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: mtimport-template FILE.ods\n");
        return 2;
    }
    const QString target = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    // A profile of its own, so the file carries nothing of a user's office settings.
    QTemporaryDir profile;
    office::setProfileFolder(profile.filePath(QStringLiteral("profile")));
    TOOCalc calc;
    try {
        calc.SetConnected(true);
        calc.RequireConnected();
        calc.LoadDocument(QString(), {loHidden}, 0);
        calc.RequireDocument(QString());
        writeGoodsTemplateHeadings(calc);
        calc.SaveDocumentAs(target, QString());
        calc.CloseDocument();
        calc.SetConnected(false);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", clerkMessage(e).toLocal8Bit().constData());
        return 1;
    }
    std::printf("%s\n", target.toLocal8Bit().constData());
    return 0;
}
