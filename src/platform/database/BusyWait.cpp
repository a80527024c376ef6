/*
 * Replaces SQLite's busy timeout on each registered connection with a handler that sleeps, retries
 * and asks the installed waiter whether to keep waiting, naming the files the blocked statement
 * touches. registerBusyWait keeps one ConnectionFiles entry per connection name in a registry
 * local to this file and gives sqlite3 a pointer to that entry as the handler's context. The
 * waiter is a single global function object; ScopedBusyWaiter swaps a new one in and restores the
 * old one, so nested scopes unwind in reverse order. statementFiles and filesOfStatement read the
 * same registry to name files in error messages.
 */
#include "platform/database/BusyWait.h"

#include "platform/database/Engine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QThread>
#include <QVariant>
#include <sqlite3.h>

namespace {

// What the busy handler needs: the raw handle to find the running statement, the schema-to-file
// pairs to name files, and a timer restarted at the first retry of each wait.
struct ConnectionFiles {
    sqlite3* handle = nullptr;
    QList<std::pair<QString, QString>> schemaFiles; // schema, file
    QElapsedTimer waiting;
};

// One entry per connection name, kept while the program runs (a connection is opened a few times).
QHash<QString, ConnectionFiles*>& registry() {
    // Entries are created with new and never deleted, so the context pointer handed to sqlite3
    // stays valid after a connection is reopened or removed.
    static QHash<QString, ConnectionFiles*> connections;
    return connections;
}

Engine::BusyWaiter& installedWaiter() {
    static Engine::BusyWaiter waiter;
    return waiter;
}

QString shownFile(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// named gets the file of every attached schema whose name plus a dot appears in the statement,
// ignoring case; e.g. "INSERT INTO mt_analog.t" on schemas main and mt_analog yields only the
// mt_analog file.
QStringList filesIn(const ConnectionFiles& c, const QString& statement) {
    QStringList named, all;
    for (const auto& [schema, file] : c.schemaFiles) {
        all << shownFile(file);
        if (schema != QLatin1String("main") && statement.contains(schema + u'.', Qt::CaseInsensitive))
            named << shownFile(file);
    }
    if (!named.isEmpty())
        return named;
    // No attached schema named: main's file; a connection without a main entry gives every file it
    // has.
    for (const auto& [schema, file] : c.schemaFiles)
        if (schema == QLatin1String("main"))
            return {shownFile(file)};
    return all;
}

QString filesNamedIn(const ConnectionFiles& c, const QString& statement) {
    return filesIn(c, statement).join(QStringLiteral(", "));
}

// The statement the connection is running now: the one stepped and not yet reset.
QString runningStatement(sqlite3* handle) {
    // sqlite3_stmt_busy is true for a statement that was stepped and not yet reset or finished;
    // the first such one in sqlite3_next_stmt order is taken.
    for (sqlite3_stmt* s = sqlite3_next_stmt(handle, nullptr); s; s = sqlite3_next_stmt(handle, s))
        if (sqlite3_stmt_busy(s))
            return QString::fromUtf8(sqlite3_sql(s));
    return {};
}

// SQLite calls this for each retry of one wait, count starting at 0; returning 0 ends the wait and
// the statement fails as busy, any other value retries.
int onBusy(void* context, int count) {
    auto* c = static_cast<ConnectionFiles*>(context);
    if (count == 0)
        c->waiting.start();
    const qint64 waited = c->waiting.elapsed();
    // The limit is checked before sleeping, so a wait ends at the first call made after
    // kBusyTimeoutMs.
    if (waited >= Engine::kBusyTimeoutMs)
        return 0;
    // The first five retries sleep 2 ms to catch a lock released quickly; later ones sleep 20 ms
    // so the loop does not spin.
    QThread::msleep(count < 5 ? 2 : 20);
    // The waiter gets the time measured before this sleep; a false answer ends the wait at once.
    if (const Engine::BusyWaiter& waiter = installedWaiter())
        return waiter(filesNamedIn(*c, runningStatement(c->handle)), int(waited)) ? 1 : 0;
    return 1;
}

// Only the QSQLITE driver's handle holds a sqlite3*; any other driver gives nullptr, and
// registerBusyWait then does nothing.
sqlite3* sqliteHandle(const QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

} // namespace

// The old waiter is moved out before the new one goes in, and the destructor puts it back.
Engine::ScopedBusyWaiter::ScopedBusyWaiter(BusyWaiter waiter) : previous_(std::move(installedWaiter())) {
    installedWaiter() = std::move(waiter);
}

Engine::ScopedBusyWaiter::~ScopedBusyWaiter() {
    installedWaiter() = std::move(previous_);
}

namespace engine {

void registerBusyWait(const QSqlDatabase& db, const QList<std::pair<QString, QString>>& schemaFiles) {
    sqlite3* handle = sqliteHandle(db);
    if (!handle)
        return;
    // operator[] inserts a null pointer for a new name; a known name reuses its entry, whose
    // handle and files are updated in place.
    ConnectionFiles*& c = registry()[db.connectionName()];
    if (!c)
        c = new ConnectionFiles;
    c->handle = handle;
    c->schemaFiles = schemaFiles;
    // This replaces any busy timeout or handler set on the handle before.
    sqlite3_busy_handler(handle, onBusy, c);
}

QStringList statementFiles(const QSqlDatabase& db, const QString& statement) {
    const ConnectionFiles* c = registry().value(db.connectionName());
    return c ? filesIn(*c, statement) : QStringList();
}

// Without an installed waiter the answer is to keep waiting, leaving the end to the caller's own
// limit.
bool askWaiter(const QString& what, int waitedMs) {
    if (const Engine::BusyWaiter& waiter = installedWaiter())
        return waiter(what, waitedMs);
    return true;
}

QString filesOfStatement(const QSqlDatabase& db, const QString& statement) {
    const ConnectionFiles* c = registry().value(db.connectionName());
    return c ? filesNamedIn(*c, statement) : QString();
}

} // namespace engine
