/*
 * Wraps one Qt SQL connection to either a SQLite file under construction or a PostgreSQL database,
 * so that every failing step throws AppError with the name shown to the user. Each instance
 * registers its own connection name. Both constructors undo that registration if a step after
 * addDatabase throws. close() removes the registration and is harmless to repeat, which lets the
 * destructor call it too.
 */
#include "BuildConnection.h"

#include "platform/errors/AppError.h"

#include <QSqlError>
#include <QUuid>

namespace {

QString uniqueConnectionName() {
    // A UUID keeps each instance's name distinct in Qt's process-wide connection registry.
    return QStringLiteral("mtimport-init-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

BuildConnection::BuildConnection(const QString& path, const QString& shownName)
    : connectionName_(uniqueConnectionName()), shownName_(shownName) {
    // Checked before addDatabase, so a missing driver leaves nothing registered.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        throw AppError(
            QStringLiteral("Не найден драйвер SQLite для Qt (QSQLITE): файл %1 не создан").arg(shownName_));
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    try {
        db_.setDatabaseName(path);
        if (!db_.open())
            fail(QStringLiteral("открыть"), db_.lastError().text());
        exec(QStringLiteral("PRAGMA journal_mode=OFF"));
        exec(QStringLiteral("PRAGMA synchronous=OFF"));
    } catch (...) {
        close();
        throw;
    }
}

BuildConnection::BuildConnection(const AliasSettings& server)
    : connectionName_(uniqueConnectionName()),
      shownName_(QStringLiteral("базу данных %1 на сервере PostgreSQL").arg(server.database)),
      onServer_(true) {
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        throw AppError(QStringLiteral("Не найден драйвер PostgreSQL для Qt (QPSQL, пакет libqt6sql6-psql): "
                                      "не удалось заполнить %1")
                           .arg(shownName_));
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName_);
    try {
        db_.setDatabaseName(server.database);
        db_.setHostName(server.host);
        // A port of 0 or less leaves the driver's default port.
        if (server.port > 0)
            db_.setPort(server.port);
        db_.setUserName(server.user);
        db_.setPassword(server.password);
        if (!db_.open())
            fail(QStringLiteral("подключиться"), db_.lastError().text());
    } catch (...) {
        close();
        throw;
    }
}

BuildConnection::~BuildConnection() {
    close();
}

void BuildConnection::close() {
    // After the first call db_ is invalid, so further calls do nothing.
    if (!db_.isValid())
        return;
    db_.close();
    // Drops this handle before removeDatabase, which expects no QSqlDatabase still referring to
    // the connection.
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
}

void BuildConnection::exec(const QString& statement) {
    QSqlQuery query(db_);
    if (!query.exec(statement))
        fail(statement, query.lastError().text());
}

QSqlQuery BuildConnection::prepare(const QString& statement) {
    QSqlQuery query(db_);
    if (!query.prepare(statement))
        fail(statement, query.lastError().text());
    // The query is tied to this connection and must not be used after close().
    return query;
}

void BuildConnection::execPrepared(QSqlQuery& query) {
    if (!query.exec())
        fail(query.lastQuery(), query.lastError().text());
}

void BuildConnection::begin() {
    if (!db_.transaction())
        fail(QStringLiteral("begin"), db_.lastError().text());
}

void BuildConnection::commit() {
    if (!db_.commit())
        fail(QStringLiteral("commit"), db_.lastError().text());
}

void BuildConnection::fail(const QString& what, const QString& detail) const {
    // The message is built as template(shownName_, what, detail); what is a verb such as
    // "открыть", a keyword such as "commit", or the failing statement.
    throw AppError((onServer_ ? QStringLiteral("Не удалось заполнить %1 (%2): %3")
                              : QStringLiteral("Не удалось создать файл %1 (%2): %3"))
                       .arg(shownName_, what, detail));
}
