#include "platform/database/PreparedStatement.h"

#include "platform/database/EngineInternal.h"
#include "platform/database/SqlErrors.h"

#include <QSqlDriver>
#include <QSqlResult>
#include <list>
#include <map>
#include <sqlite3.h>
#include <unordered_map>

namespace engine {
namespace {

struct Kept {
    QString statement;
    QSqlQuery query;
};

// The statements of one connection, most recently used first.
struct ConnectionCache {
    std::list<Kept> entries;
    std::unordered_map<QString, std::list<Kept>::iterator> byStatement;
};

struct Caches {
    quint64 generation = 1; // a new one after every drop, so statements of a closed connection never return
    std::map<QString, ConnectionCache> byConnection;
    quint64 prepared = 0;
};

Caches& caches() {
    static Caches c;
    return c;
}

bool isSqlite(const QSqlDatabase& db) {
    return db.driverName() == QStringLiteral("QSQLITE");
}

// The kept statement of this text, taken out of the cache; else a new query on the connection, not yet
// prepared.
QSqlQuery keptOrNew(const QSqlDatabase& db, const QString& statement) {
    if (isSqlite(db)) {
        const auto connection = caches().byConnection.find(db.connectionName());
        if (connection != caches().byConnection.end()) {
            ConnectionCache& kept = connection->second;
            const auto found = kept.byStatement.find(statement);
            if (found != kept.byStatement.end()) {
                QSqlQuery query = std::move(found->second->query);
                kept.entries.erase(found->second);
                kept.byStatement.erase(found);
                return query;
            }
        }
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    return query;
}

// Resets the statement itself: Qt finishes only a query it considers active.
void reset(QSqlQuery& query) {
    query.finish();
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3_stmt*") == 0)
        if (sqlite3_stmt* stmt = *static_cast<sqlite3_stmt* const*>(handle.constData()))
            sqlite3_reset(stmt);
}

void keep(const QSqlDatabase& db, const QString& statement, QSqlQuery&& query) {
    ConnectionCache& connection = caches().byConnection[db.connectionName()];
    if (connection.byStatement.count(statement) > 0)
        return; // another user's copy came back first
    connection.entries.push_front({statement, std::move(query)});
    connection.byStatement.emplace(statement, connection.entries.begin());
    if (int(connection.entries.size()) > kPreparedStatementsKept) {
        connection.byStatement.erase(connection.entries.back().statement);
        connection.entries.pop_back();
    }
}

} // namespace

PreparedStatement::PreparedStatement(Store store, const QString& statement, const QString& shown)
    : db_(connection(store)), statement_(statement), query_(keptOrNew(db_, statement)) {
    if (isSqlite(db_))
        generation_ = caches().generation;
    if (!query_.lastQuery().isEmpty())
        return; // kept: prepared already
    ++caches().prepared;
    if (!query_.prepare(statement)) {
        generation_ = 0;
        throw engineError(db_, query_.lastError(), shown.isEmpty() ? statement : shown);
    }
}

PreparedStatement::PreparedStatement(PreparedStatement&& other) noexcept
    : db_(std::move(other.db_)), statement_(std::move(other.statement_)), query_(std::move(other.query_)),
      generation_(other.generation_) {
    other.generation_ = 0;
}

PreparedStatement::~PreparedStatement() {
    if (generation_ == 0)
        return;
    // A statement whose run failed may carry its error into the next run: it is not kept.
    if (generation_ != caches().generation || query_.lastError().isValid() || !db_.isOpen())
        return;
    reset(query_);
    keep(db_, statement_, std::move(query_));
}

bool PreparedStatement::exec(const QVariantList& values) {
    for (int i = 0; i < values.size(); ++i)
        query_.bindValue(i, values[i]);
    return query_.exec();
}

void dropPreparedStatements() {
    caches().byConnection.clear();
    ++caches().generation;
}

quint64 statementsPrepared() {
    return caches().prepared;
}

int preparedStatementsKept() {
    int kept = 0;
    for (const auto& [name, connection] : caches().byConnection)
        kept += int(connection.entries.size());
    return kept;
}

} // namespace engine
