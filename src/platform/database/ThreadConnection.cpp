#include "platform/database/ThreadConnection.h"

#include "platform/database/EngineInternal.h"
#include "platform/database/SqlErrors.h"

#include <QAtomicInteger>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

QString uniqueName() {
    static QAtomicInteger<int> next = 0;
    return QStringLiteral("mtimport-thread-%1").arg(next.fetchAndAddRelaxed(1) + 1);
}

} // namespace

ThreadConnection::ThreadConnection(Store store) {
    const QSqlDatabase db = engine::connection(store);
    source_ = db.connectionName();
    sqlite_ = db.driverName() == QStringLiteral("QSQLITE");
    name_ = uniqueName();
}

ThreadConnection::~ThreadConnection() {
    close();
}

void ThreadConnection::open() {
    if (open_)
        return;
    // Cloned on this thread (Qt SQL connections belong to the thread that made them), with the alias's
    // file or server and the user name and password the clerk logged in with.
    QSqlDatabase db = QSqlDatabase::cloneDatabase(source_, name_);
    if (sqlite_) {
        // A read that meets another program's write waits a little; the next check tries again anyway.
        db.setConnectOptions(db.connectOptions() + QStringLiteral(";QSQLITE_BUSY_TIMEOUT=1000"));
    }
    if (!db.open()) {
        const EngineError error = engineError(db, db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
        throw error;
    }
    open_ = true;
}

void ThreadConnection::close() {
    if (!QSqlDatabase::contains(name_))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name_);
    open_ = false;
}

void ThreadConnection::select(const QString& statement, const QVariantList& values,
                              const std::function<bool(const QVariantList& row)>& row) {
    open();
    const QSqlDatabase db = QSqlDatabase::database(name_, false);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(statement))
        throw engineError(db, q.lastError(), statement);
    for (const QVariant& value : values)
        q.addBindValue(value);
    if (!q.exec())
        throw engineError(db, q.lastError(), statement);
    const int columns = q.record().count();
    QVariantList current(columns);
    while (q.next()) {
        for (int i = 0; i < columns; ++i)
            current[i] = q.value(i);
        if (!row(current))
            break;
    }
    if (q.lastError().isValid())
        throw engineError(db, q.lastError(), statement);
    q.finish();
}

std::optional<qint64> ThreadConnection::changeCounter() {
    if (!sqlite_)
        return std::nullopt;
    std::optional<qint64> version;
    select(QStringLiteral("PRAGMA data_version"), {}, [&version](const QVariantList& row) {
        version = row.value(0).toLongLong();
        return false;
    });
    return version;
}
