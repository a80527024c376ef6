// A second program using the office, for the tests of one office per program: it starts its own office
// (default profile slot), opens a document holding the text given as its argument, prints "ready", and
// then answers each line on its input: "check" prints the document's text (or "error: ..."), "end"
// closes its document, ends its office and exits.
#include "platform/automation/Automation.h"
#include "platform/errors/AppError.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    try {
        OleVariant manager = CreateOleObject(QStringLiteral("com.sun.star.ServiceManager"));
        OleVariant desktop =
            manager.call(QStringLiteral("CreateInstance"), {QStringLiteral("com.sun.star.frame.Desktop")});
        OleVariant hidden = manager.call(QStringLiteral("Bridge_GetStruct"),
                                         {QStringLiteral("com.sun.star.beans.PropertyValue")});
        hidden.put(QStringLiteral("Name"), QStringLiteral("Hidden"));
        hidden.put(QStringLiteral("Value"), true);
        OleVariant document = desktop.call(QStringLiteral("LoadComponentFromURL"),
                                           {QStringLiteral("private:factory/scalc"), QStringLiteral("_blank"),
                                            int32_t{0}, OleVariant::array({hidden})});
        auto a1 = [&] {
            return document.call(QStringLiteral("GetSheets"))
                .call(QStringLiteral("GetByIndex"), {int32_t{0}})
                .call(QStringLiteral("GetCellRangeByName"), {QStringLiteral("A1")});
        };
        a1().call(QStringLiteral("SetString"), {QString::fromLocal8Bit(argv[1])});
        std::printf("ready\n");
        std::fflush(stdout);
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line == "check") {
                try {
                    std::printf("%s\n", qPrintable(a1().call(QStringLiteral("GetString")).toString()));
                } catch (const AppError& e) {
                    std::printf("error: %s\n", qPrintable(e.text()));
                }
                std::fflush(stdout);
            } else if (line == "end") {
                document.call(QStringLiteral("Close"), {true});
                desktop.call(QStringLiteral("Terminate"));
                std::printf("ended\n");
                std::fflush(stdout);
                return 0;
            }
        }
        return 0;
    } catch (const AppError& e) {
        std::printf("error: %s\n", qPrintable(e.text()));
        return 1;
    }
}
