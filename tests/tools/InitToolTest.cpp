// The built command-line tool, run as a user runs it.
#include "SqliteFile.h"
#include "support/TempFolder.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ToolRun runTool(const QStringList& arguments, const QString& workingFolder) {
    // A demo folder gets invoices written through the office: a profile of the test's own.
    static const TempFolder officeProfile;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The tool reads its office profile path from this variable, a subfolder of the shared
    // temporary folder.
    environment.insert(QStringLiteral("MTIMPORT_OFFICE_PROFILE"),
                       officeProfile.file(QStringLiteral("profile")));
    process.setProcessEnvironment(environment);
    // Relative folder names in the arguments resolve against this working folder.
    process.setWorkingDirectory(workingFolder);
    process.start(QStringLiteral(MTIMPORT_INIT_PATH), arguments);
    // A run that takes over 60 seconds or crashes adds a failure and returns exit code -1 with
    // empty output.
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "mtimport-init did not finish: " << process.errorString().toStdString();
        return {};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(InitTool, WrongArgumentsPrintTheErrorAndUsageAndCreateNothing) {
    // Three wrong lists: no folder, a goods count that is not a number, and an unknown option.
    const QStringList wrong[] = {{}, {"склад", "--goods", "много"}, {"склад", "--gods"}};
    for (const QStringList& arguments : wrong) {
        // SCOPED_TRACE marks each failure with the argument list that caused it.
        SCOPED_TRACE(arguments.join(' ').toStdString());
        TempFolder folder;
        const ToolRun run = runTool(arguments, folder.path());
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.startsWith("mtimport-init: ошибка: ")) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("Использование: mtimport-init ПАПКА [--demo] [--goods N]"));
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(folder.entries().isEmpty());
    }
}

TEST(InitTool, HelpGoesToStandardOutput) {
    TempFolder folder;
    const ToolRun run = runTool({"--help"}, folder.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.startsWith("Использование: mtimport-init")) << run.out.toStdString();
    EXPECT_TRUE(run.err.isEmpty());
    EXPECT_TRUE(folder.entries().isEmpty());
}

TEST(InitTool, CreatesTheFolderOnceAndThenRefusesWithoutTouchingIt) {
    TempFolder parent;
    const ToolRun first = runTool({"склад", "--goods", "50"}, parent.path());
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains(parent.file("склад/tarmeko_mt_all.db"))) << first.out.toStdString();
    {
        SqliteFile db(parent.file("склад/tarmeko_mt_all.db"));
        EXPECT_EQ(db.value("select count(*) from mt37").toInt(), 50);
    }
    const QByteArray before = contents(parent.file("склад/mt_formats.db"));

    // The second run is refused because mt_formats.db already exists; the message names the
    // relative path as given.
    const ToolRun second = runTool({"склад", "--demo"}, parent.path());
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.err, QStringLiteral("mtimport-init: ошибка: Файл склад/mt_formats.db уже существует\n"));
    // Equal bytes show that the refused run did not touch the existing file.
    EXPECT_EQ(contents(parent.file("склад/mt_formats.db")), before);
}

} // namespace
