// mtimport-init: prepares a working folder: the empty local tables and, on request, a demo accounting
// database. Exit codes: 0 done, 1 the files could not be created, 2 wrong arguments.
#include "InitArguments.h"
#include "WorkingFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

namespace {

void print(FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

int run(const QStringList& arguments) {
    InitArguments parsed;
    try {
        parsed = parseInitArguments(arguments);
    } catch (const UsageError& e) {
        print(stderr, QStringLiteral("mtimport-init: ошибка: %1\n\n%2").arg(e.text(), initUsage()));
        return 2;
    }
    if (parsed.helpRequested) {
        print(stdout, initUsage());
        return 0;
    }
    parsed.options.note = [](const QString& text) {
        print(stderr, QStringLiteral("mtimport-init: %1\n").arg(text));
    };
    try {
        const QStringList created = createWorkingFolder(parsed.folder, parsed.options);
        print(stdout, QStringLiteral("Созданы файлы:\n"));
        for (const QString& path : created)
            print(stdout, QStringLiteral("  %1\n").arg(QDir::toNativeSeparators(path)));
        return 0;
    } catch (const AppError& e) {
        print(stderr, QStringLiteral("mtimport-init: ошибка: %1\n").arg(e.text()));
        return 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return run(app.arguments().mid(1));
}
