// A clerk's program reduced to one import, for the tests of two clerks importing at once: opens the
// working folder's databases, imports LINES found lines of the demo catalog (goods 1 to LINES, by
// barcode) as an incoming document, and prints "NUMBER NOMER" of the new document. Before the write it
// prints "writing", so that the test knows both clerks are about to number their documents.
// Usage: import-clerk FOLDER LINES. Exit code 0 when imported; 1 with the message on stderr otherwise.
#include "DemoAccounting.h"
#include "engine/data/DM1U.h"
#include "engine/import/DocumentImport.h"
#include "platform/errors/ErrorMessages.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

class DemoLines : public FoundLines {
public:
    explicit DemoLines(int count) : count_(count) {}
    int count() const override { return count_; }
    FoundLine line(int row) const override {
        FoundLine l;
        l.ourId = QString::number(demoBarcode(row));
        l.name = QStringLiteral("строка %1").arg(row);
        l.unit = QStringLiteral("шт");
        l.quantity = QStringLiteral("2");
        l.price = QString::number(row);
        return l;
    }

private:
    int count_;
};

class AnnouncingSink : public Progress {
public:
    void status(const QString& text) override {
        if (text.startsWith(QStringLiteral("Запись документа"))) {
            std::puts("writing");
            std::fflush(stdout);
        }
    }
    void betweenLines() override {}
    bool stopRequested() override { return false; }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        std::fputs("usage: import-clerk FOLDER LINES\n", stderr);
        return 2;
    }
    try {
        DM1 = new TDM1(arguments[1]);
        ImportRequest request;
        request.incoming = true;
        request.enterpriseId = QStringLiteral("9");
        request.operatorId = QStringLiteral("1");
        request.kontrId = QStringLiteral("1");
        request.matchField = QStringLiteral("SCOD");
        AnnouncingSink sink;
        const ImportOutcome outcome = importDocument(request, DemoLines(arguments[2].toInt()), sink);
        std::printf("%d %d\n", outcome.docNumber, outcome.nomer);
        std::fflush(stdout);
        delete DM1;
        DM1 = nullptr;
        return 0;
    } catch (const std::exception& e) {
        std::fputs(clerkMessage(e).toUtf8().constData(), stderr);
        std::fputs("\n", stderr);
        return 1;
    }
}
