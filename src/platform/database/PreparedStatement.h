#pragma once

// Inside the database layer (and its tests and tools) only: statements prepared once and run again.

#include "platform/database/Engine.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace engine {

// A statement prepared on a store's connection. On SQLite it comes from the connection's small cache of
// prepared statements when that holds one of the same text, and goes back to it, finished, when this
// object goes: a statement run again and again (a row posted, a look-up repeated) is prepared once, and
// still none stays open between two actions of the clerk. A statement in use is not shared: a second
// user of the same text gets one of its own. One that failed is never kept.
class PreparedStatement {
public:
    // Raises EngineError when the engine refuses the statement, naming it as shown (the statement itself
    // when that is empty).
    PreparedStatement(Store store, const QString& statement, const QString& shown = {});
    ~PreparedStatement();
    PreparedStatement(PreparedStatement&& other) noexcept;
    PreparedStatement(const PreparedStatement&) = delete;
    PreparedStatement& operator=(const PreparedStatement&) = delete;
    PreparedStatement& operator=(PreparedStatement&&) = delete;

    // Runs it with these values bound to its placeholders in order; false when it failed (query()'s
    // lastError tells why).
    bool exec(const QVariantList& values = {});

    QSqlQuery& query() { return query_; }
    const QString& statement() const { return statement_; }
    const QSqlDatabase& database() const { return db_; }

private:
    QSqlDatabase db_;
    QString statement_;
    QSqlQuery query_;
    quint64 generation_ = 0; // of the cache it may go back to; 0: not to be kept
};

// Statements kept per connection; the least recently used goes first.
inline constexpr int kPreparedStatementsKept = 48;

// Drops every kept statement: before a connection closes (the engine does it).
void dropPreparedStatements();

// Statements prepared so far, and statements kept now on all connections (for tests and measurements).
quint64 statementsPrepared();
int preparedStatementsKept();

} // namespace engine
