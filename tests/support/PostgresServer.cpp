#include "PostgresServer.h"

#include "platform/database/SqlValue.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace {

// The newest installed server's programs (Debian keeps them out of PATH).
QString serverBinFolder() {
    QStringList versions =
        QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator numeric;
    numeric.setNumericMode(true);
    std::sort(versions.begin(), versions.end(), numeric);
    for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
        const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(*it);
        if (QFile::exists(bin + QStringLiteral("/initdb")))
            return bin;
    }
    throw std::runtime_error("PostgreSQL server programs not found under /usr/lib/postgresql");
}

// The server refuses to run as root: as root, the folder goes to the "postgres" account and the
// programs run under it.
bool runningAsRoot() {
    return ::geteuid() == 0;
}

void giveToServerAccount(const QString& path) {
    const passwd* account = ::getpwnam("postgres");
    if (!account)
        throw std::runtime_error("the postgres account does not exist");
    if (::chown(QFile::encodeName(path).constData(), account->pw_uid, account->pw_gid) != 0)
        throw std::runtime_error("cannot give the test folder to the postgres account");
}

} // namespace

PostgresServer::PostgresServer()
    : binFolder_(serverBinFolder()), dataFolder_(folder_.filePath(QStringLiteral("data"))) {
    if (!folder_.isValid())
        throw std::runtime_error("cannot create a folder under /tmp");
    if (runningAsRoot())
        giveToServerAccount(folder_.path());
    run(QStringLiteral("initdb"), {QStringLiteral("-D"), dataFolder_, QStringLiteral("-U"),
                                   QStringLiteral("postgres"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                                   QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--auth=trust")});
    // The superuser comes in through the socket without a password; everybody else needs one.
    QFile hba(dataFolder_ + QStringLiteral("/pg_hba.conf"));
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        hba.write("local all postgres trust\nlocal all all scram-sha-256\n") < 0)
        throw std::runtime_error("cannot write pg_hba.conf");
    hba.close();
    run(QStringLiteral("pg_ctl"),
        {QStringLiteral("-D"), dataFolder_, QStringLiteral("-l"),
         folder_.filePath(QStringLiteral("server.log")), QStringLiteral("-w"), QStringLiteral("-t"),
         QStringLiteral("60"), QStringLiteral("-o"),
         QStringLiteral("-k %1 -p %2 -c listen_addresses=").arg(socketFolder()).arg(port()),
         QStringLiteral("start")});
    started_ = true;
    run(QStringLiteral("psql"),
        {QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), socketFolder(),
         QStringLiteral("-p"), QString::number(port()), QStringLiteral("-U"), QStringLiteral("postgres"),
         QStringLiteral("-d"), QStringLiteral("postgres"), QStringLiteral("-c"),
         QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(kUser, sql::sqlText(kPassword)),
         QStringLiteral("-c"), QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(kDatabase, kUser)});
}

PostgresServer::~PostgresServer() {
    if (!started_)
        return;
    try {
        run(QStringLiteral("pg_ctl"),
            {QStringLiteral("-D"), dataFolder_, QStringLiteral("-m"), QStringLiteral("immediate"),
             QStringLiteral("-w"), QStringLiteral("stop")});
    } catch (const std::exception&) {
    }
}

void PostgresServer::superuser(const QString& database, const QStringList& statements) const {
    QStringList arguments{QStringLiteral("-v"),
                          QStringLiteral("ON_ERROR_STOP=1"),
                          QStringLiteral("-q"),
                          QStringLiteral("-h"),
                          socketFolder(),
                          QStringLiteral("-p"),
                          QString::number(port()),
                          QStringLiteral("-U"),
                          QStringLiteral("postgres"),
                          QStringLiteral("-d"),
                          database};
    for (const QString& statement : statements)
        arguments << QStringLiteral("-c") << statement;
    run(QStringLiteral("psql"), arguments);
}

void PostgresServer::createDatabase(const QString& name, const QString& options) const {
    superuser(
        QStringLiteral("postgres"),
        {QStringLiteral("CREATE DATABASE %1 OWNER %2 TEMPLATE template0 %3").arg(name, kUser, options)});
}

AliasSettings PostgresServer::alias(const QString& database, const QString& user,
                                    const QString& password) const {
    AliasSettings a;
    a.driver = QStringLiteral("QPSQL");
    a.database = database;
    a.host = socketFolder();
    a.port = port();
    a.user = user;
    a.password = password;
    a.loginPrompt = false;
    return a;
}

QString PostgresServer::socketFolder() const {
    return dataFolder_;
}

void PostgresServer::run(const QString& program, const QStringList& arguments) const {
    QProcess process;
    process.setWorkingDirectory(folder_.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    const QString path = binFolder_ + QLatin1Char('/') + program;
    if (runningAsRoot())
        process.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                                             QStringLiteral("--"), path} +
                                                     arguments);
    else
        process.start(path, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        throw std::runtime_error(QStringLiteral("%1 failed: %2")
                                     .arg(program, QString::fromLocal8Bit(process.readAll()))
                                     .toStdString());
}
