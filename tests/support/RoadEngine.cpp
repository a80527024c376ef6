#include "RoadEngine.h"

#include <QCoreApplication>
#include <QFile>
#include <memory>
#include <stdexcept>

TestEngine roadEngine() {
    return qEnvironmentVariable("MTIMPORT_TEST_ENGINE") == QLatin1String("server") ? TestEngine::Server
                                                                                   : TestEngine::Sqlite;
}

const char* engineName(TestEngine engine) {
    return engine == TestEngine::Server ? "Server" : "Sqlite";
}

namespace {

std::unique_ptr<PostgresServer>& sharedServerSlot() {
    static std::unique_ptr<PostgresServer> server;
    return server;
}

} // namespace

PostgresServer& sharedServer() {
    std::unique_ptr<PostgresServer>& server = sharedServerSlot();
    if (!server) {
        server = std::make_unique<PostgresServer>();
        // Stopped while the application object still exists (the stop runs a program).
        qAddPostRoutine([] { sharedServerSlot().reset(); });
    }
    return *server;
}

void createRoadFolder(const QString& folder, WorkingFolderOptions options, TestEngine engine) {
    if (engine == TestEngine::Sqlite) {
        createWorkingFolder(folder, options);
        return;
    }
    static int databases = 0;
    const QString database = QStringLiteral("road%1").arg(++databases);
    PostgresServer& server = sharedServer();
    server.createDatabase(database);
    options.server = server.alias(database);
    createWorkingFolder(folder, options);
    QFile ini(folder + QStringLiteral("/mtimport.ini"));
    if (!ini.open(QIODevice::Append) ||
        ini.write(QStringLiteral("Password=%1\n").arg(PostgresServer::kPassword).toUtf8()) < 0)
        throw std::runtime_error("cannot add the password to mtimport.ini");
}
