/*
 * Opens and closes the program's two named Qt SQL connections: the accounting database (an SQLite
 * file or a server, per the alias settings) and an in-memory SQLite connection with the formats
 * and analog files attached as schemas. open always closes first and, on any failure, removes
 * whatever it opened before rethrowing; state().open is set only after both connections work and
 * gates engine::connection. Each SQLite file gets the busy handler from BusyWait and a schema read
 * that names a bad file right away. Transaction begins an immediate SQLite transaction, or on a
 * server can take table locks in short tries while the waiter agrees to go on.
 */
#include "platform/database/Engine.h"

#include "platform/database/BusyWait.h"
#include "platform/database/Dialect.h"
#include "platform/database/EngineInternal.h"
#include "platform/database/PreparedStatement.h"
#include "platform/database/SqlErrors.h"
#include "platform/database/SqlValue.h"
#include "platform/database/UnicodeLike.h"
#include "platform/desktop/Desktop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

namespace {

// Names under which the connections sit in Qt's connection registry and in the busy-wait registry.
const QString kAccountingConnection = QStringLiteral("mtimport-accounting");
const QString kLocalConnection = QStringLiteral("mtimport-local");

// How long one try for a server's table lock waits in its queue (milliseconds).
constexpr int kLockTryMs = 100;

struct EngineState {
    bool open = false;
};

EngineState& state() {
    static EngineState s;
    return s;
}

// A file URI that SQLite opens read-write and never creates.
QString readWriteUri(const QString& path) {
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
           QStringLiteral("?mode=rw");
}

// A file is named in errors by its full path, so that the clerk knows which one is at fault.
QString shown(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// Throws with ErrorKind::DatabaseMissing for a path that does not exist or is a directory.
void requireFile(const QString& path, const QString& missing) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        throw EngineError(QStringLiteral("%1: %2").arg(missing, shown(path)), {}, ErrorKind::DatabaseMissing);
}

// Opening or attaching a file reads nothing yet: a cheap read of its schema right away finds a foreign,
// damaged or locked file while it can still be named.
void checkReadable(QSqlDatabase& db, const QString& schema, const QString& path) {
    const QString statement = QStringLiteral("SELECT count(*) FROM %1.sqlite_master").arg(schema);
    QSqlQuery q(db);
    if (!q.exec(statement) || !q.next()) {
        const QSqlError error = q.lastError();
        throw EngineError(QStringLiteral("Файл %1: %2").arg(shown(path), engineMessage(error)), statement,
                          errorKind(error, db.driverName()));
    }
}

QSqlDatabase openSqlite(const QString& name, const QString& path) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    // ":memory:" stays as it is; any other path becomes a read-write URI.
    db.setDatabaseName(path == QStringLiteral(":memory:") ? path : readWriteUri(path));
    if (!db.open()) {
        const QSqlError error = db.lastError();
        // The copy is dropped before removeDatabase, since Qt warns about removing a connection
        // still in use.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw EngineError(
            QStringLiteral("Не удаётся открыть базу данных %1: %2").arg(shown(path), engineMessage(error)),
            {}, errorKind(error, QStringLiteral("QSQLITE")));
    }
    registerUnicodeLike(db);
    if (path != QStringLiteral(":memory:")) {
        // The in-memory database has no file another program could lock, so only a file gets the
        // busy handler and the read check.
        engine::registerBusyWait(db, {{QStringLiteral("main"), path}});
        checkReadable(db, QStringLiteral("main"), path);
    }
    return db;
}

// The user name and password the server needs: from the alias, or typed into "Database Login".
// Cancelling leaves the database unopened.
AliasSettings withLogin(AliasSettings alias) {
    // A stored password, or a disabled prompt, skips the dialog; user and password then come from
    // the alias unchanged.
    if (!alias.password.isEmpty() || !alias.loginPrompt)
        return alias;
    const std::optional<DatabaseLogin> login = desktop::askLogin(alias.database, alias.user);
    if (!login)
        throw EngineError(QStringLiteral("Вход в базу данных %1 отменён").arg(alias.database));
    alias.user = login->userName;
    alias.password = login->password;
    return alias;
}

QSqlDatabase openServer(const QString& name, const AliasSettings& alias) {
    QSqlDatabase db = QSqlDatabase::addDatabase(alias.driver, name);
    if (!db.isValid()) {
        QSqlDatabase::removeDatabase(name);
        throw EngineError(QStringLiteral("Драйвер базы данных %1 недоступен").arg(alias.driver));
    }
    db.setDatabaseName(alias.database);
    db.setHostName(alias.host);
    // A port of 0 or below, as aliasSettings' default -1, leaves the driver's default port.
    if (alias.port > 0)
        db.setPort(alias.port);
    db.setUserName(alias.user);
    db.setPassword(alias.password);
    if (!db.open()) {
        const QSqlError error = db.lastError();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw EngineError(
            QStringLiteral("Не удаётся открыть базу данных %1: %2").arg(alias.database, engineMessage(error)),
            {}, errorKind(error, alias.driver));
    }
    return db;
}

void attachLocalTables(QSqlDatabase& db, const QString& folder) {
    QList<std::pair<QString, QString>> schemaFiles;
    // Each pair is a file in the working folder and the schema it is attached as.
    for (const auto& [file, schema] : {std::pair{Engine::kFormatsFile, QStringLiteral("mt_formats")},
                                       std::pair{Engine::kAnalogFile, QStringLiteral("mt_analog")}}) {
        const QString path = QDir(folder).filePath(file);
        schemaFiles.append({schema, path});
        // Registered before the attach with the list so far, so a lock met while attaching or
        // reading this file already names it; registering again updates the same entry.
        engine::registerBusyWait(db, schemaFiles);
        requireFile(path, QStringLiteral("Локальная таблица не найдена"));
        // The URI is quoted through sqlText; the schema names are the program's own constants.
        const QString statement =
            QStringLiteral("ATTACH DATABASE '%1' AS %2").arg(sql::sqlText(readWriteUri(path)), schema);
        QSqlQuery q(db);
        if (!q.exec(statement)) {
            const QSqlError error = q.lastError();
            throw EngineError(QStringLiteral("Файл %1: %2").arg(shown(path), engineMessage(error)), statement,
                              errorKind(error, db.driverName()));
        }
        checkReadable(db, schema, path);
    }
}

void removeConnections() {
    // Prepared statements go first, while the connections they were prepared on still exist.
    engine::dropPreparedStatements(); // they belong to the connections
    for (const QString& name : {kAccountingConnection, kLocalConnection}) {
        if (QSqlDatabase::contains(name)) {
            {
                QSqlDatabase db = QSqlDatabase::database(name, false);
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
    }
}

} // namespace

AliasSettings Engine::aliasSettings(const QString& workingFolder) {
    AliasSettings alias;
    const QDir folder(workingFolder);
    // Without a config file the alias is the default database file in the working folder with
    // AliasSettings' other defaults.
    alias.database = folder.filePath(kDefaultDatabaseFile);
    const QString config = folder.filePath(kConfigFile);
    if (!QFileInfo::exists(config))
        return alias;
    QSettings ini(config, QSettings::IniFormat);
    ini.beginGroup(kAlias);
    alias.driver = ini.value(QStringLiteral("Driver"), alias.driver).toString();
    const QString database = ini.value(QStringLiteral("Database")).toString();
    if (!database.isEmpty())
        alias.database = alias.driver == QStringLiteral("QSQLITE") ? folder.filePath(database) : database;
    alias.host = ini.value(QStringLiteral("Host")).toString();
    alias.port = ini.value(QStringLiteral("Port"), -1).toInt();
    alias.user = ini.value(QStringLiteral("User")).toString();
    alias.password = ini.value(QStringLiteral("Password")).toString();
    // The login dialog is asked for unless the config turns it off.
    alias.loginPrompt = ini.value(QStringLiteral("LoginPrompt"), true).toBool();
    return alias;
}

void Engine::open(const QString& workingFolder) {
    // Closing first makes open callable on a running engine; the old connections are gone even
    // when the new open fails.
    close();
    QString foldingWarning;
    try {
        const AliasSettings alias = aliasSettings(workingFolder);
        // The local tables have a connection of their own, also beside an SQLite accounting file: a
        // write then locks only the file it writes, never the shop's database and the local tables at
        // once (no statement of the program spans both).
        if (alias.driver == QStringLiteral("QSQLITE")) {
            requireFile(alias.database, QStringLiteral("Файл базы данных не найден"));
            openSqlite(kAccountingConnection, alias.database);
        } else {
            QSqlDatabase server = openServer(kAccountingConnection, withLogin(alias));
            // Told once at start rather than by an empty list at every search.
            if (!engine::detectServerDialect(server))
                foldingWarning = dialect::noCaseFoldingMessage(alias.database);
        }
        QSqlDatabase local = openSqlite(kLocalConnection, QStringLiteral(":memory:"));
        attachLocalTables(local, workingFolder);
        // Set only after both connections work; until then engine::connection refuses every store.
        state().open = true;
        // The warning is shown only once the engine is fully open, so a failure after the
        // detection shows just the error.
        if (!foldingWarning.isEmpty())
            desktop::showMessage(foldingWarning);
    } catch (...) {
        // Whatever part was opened is removed, so a failed open leaves no connection behind, and
        // the error goes on to the caller.
        removeConnections();
        throw;
    }
}

void Engine::close() {
    removeConnections();
    state() = {};
}

bool Engine::isOpen() {
    return state().open;
}

QSqlDatabase engine::connection(Store store) {
    if (!state().open)
        throw EngineError(QStringLiteral("База данных не открыта"));
    // false returns the registered connection without trying to open it again.
    return QSqlDatabase::database(store == Store::Local ? kLocalConnection : kAccountingConnection, false);
}

bool engine::isSqlite(Store store) {
    // Goes through connection, so it also throws while the engine is closed.
    return connection(store).driverName() == QStringLiteral("QSQLITE");
}

void Engine::execute(Store store, const QString& statement) {
    const QSqlDatabase db = engine::connection(store);
    QSqlQuery q(db);
    if (!q.exec(statement))
        throw engineError(db, q.lastError(), statement);
}

Transaction::Transaction(Store store, const QStringList& lockedTables) : store_(store) {
    QSqlDatabase db = engine::connection(store);
    // SQLite's BEGIN IMMEDIATE takes the whole file's write lock, so table locks are taken only on
    // a server and only when tables are named.
    if (engine::isSqlite(store) || lockedTables.isEmpty()) {
        begin();
        return;
    }
    // E.g. tables a and b give "LOCK TABLE a,b IN SHARE ROW EXCLUSIVE MODE".
    const QString lock =
        QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(lockedTables.join(u','));
    const QString waitedFor = QStringLiteral("базы данных %1 (таблица %2)")
                                  .arg(db.databaseName(), lockedTables.join(QStringLiteral(", ")));
    QElapsedTimer waiting;
    waiting.start();
    // Each pass begins a fresh transaction; a failed try is rolled back before the next one
    // begins.
    for (;;) {
        if (!db.transaction())
            throw engineError(db, db.lastError(), QStringLiteral("BEGIN"));
        QSqlQuery q(db);
        // Each try waits a moment in the server's queue, so the window stays live between tries; a
        // statement later in the transaction never waits longer than the whole limit.
        if (q.exec(QStringLiteral("SET LOCAL lock_timeout = %1").arg(kLockTryMs)) && q.exec(lock) &&
            q.exec(QStringLiteral("SET LOCAL lock_timeout = %1").arg(Engine::kBusyTimeoutMs))) {
            active_ = true;
            return;
        }
        const QSqlError error = q.lastError();
        db.rollback();
        // PostgreSQL's SQLSTATE: 42501 is insufficient_privilege, 55P03 is lock_not_available.
        const QString state = error.nativeErrorCode();
        if (state == QLatin1String("42501"))
            throw EngineError(
                QStringLiteral(
                    "Роли «%1» базы данных %2 не хватает прав для записи документа. Чтобы два "
                    "оператора не получили один номер, программа на время записи закрывает "
                    "таблицы %3 для других записывающих программ, а для этого нужно право UPDATE "
                    "(или DELETE, TRUNCATE) на них, кроме SELECT и INSERT. Попросите администратора "
                    "сервера выполнить: GRANT SELECT, INSERT, UPDATE ON %3 TO \"%1\";\n%4")
                    .arg(db.userName(), db.databaseName(), lockedTables.join(QStringLiteral(", ")),
                         engineMessage(error)),
                lock);
        // Any other error ends the tries at once.
        if (state != QLatin1String("55P03"))
            throw engineError(db, error, lock);
        const qint64 waited = waiting.elapsed();
        // Tries go on until kBusyTimeoutMs has passed or the waiter answers false; each failed try
        // spends about kLockTryMs in the server's queue.
        if (waited >= Engine::kBusyTimeoutMs || !engine::askWaiter(waitedFor, int(waited))) {
            EngineError busy(
                QStringLiteral("Таблица %1 базы данных %2 занята другой программой: %3")
                    .arg(lockedTables.join(QStringLiteral(", ")), db.databaseName(), engineMessage(error)),
                lock, ErrorKind::DatabaseBusy);
            throw busy;
        }
    }
}

Transaction::Transaction(Store store) : store_(store) {
    begin();
}

// active_ is set only once the begin succeeded, so the destructor never rolls back a transaction
// that was not begun.
void Transaction::begin() {
    QSqlDatabase db = engine::connection(store_);
    if (engine::isSqlite(store_)) {
        // Qt's own begin is a deferred one, which takes the write lock only at the first write.
        Engine::execute(store_, QStringLiteral("BEGIN IMMEDIATE"));
    } else if (!db.transaction()) {
        throw engineError(db, db.lastError(), QStringLiteral("BEGIN"));
    }
    active_ = true;
}

// Rolls back whenever commit was not reached or threw, e.g. when an exception leaves the scope
// between begin and commit.
Transaction::~Transaction() {
    if (!active_)
        return;
    try {
        if (engine::isSqlite(store_))
            Engine::execute(store_, QStringLiteral("ROLLBACK"));
        else
            engine::connection(store_).rollback();
    } catch (const EngineError&) {
        // The engine closed meanwhile: nothing is left to roll back.
    }
}

void Transaction::commit() {
    if (engine::isSqlite(store_)) {
        Engine::execute(store_, QStringLiteral("COMMIT"));
    } else {
        QSqlDatabase db = engine::connection(store_);
        if (!db.commit())
            throw engineError(db, db.lastError(), QStringLiteral("COMMIT"));
    }
    // Cleared only after a successful commit; a throwing commit leaves it true, so the destructor
    // then rolls back.
    active_ = false;
}
