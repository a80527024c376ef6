#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// The two stores the program reaches: the shop's accounting database (alias "tarmeko_mt_all") and the
// local tables of the working folder (mt_formats.db, mt_analog.db).
enum class Store { Accounting, Local };

// Where the alias points: read from mtimport.ini in the working folder, or the default SQLite file.
struct AliasSettings {
    QString driver = QStringLiteral("QSQLITE");
    QString database; // a file path for SQLite (relative to the working folder), a name otherwise
    QString host;
    int port = -1;
    QString user;
    QString password;
    // A server alias without a stored password asks for the user name and password at every open.
    bool loginPrompt = true;
};

// The database engine: resolves the alias, opens the stores without ever creating a file, attaches the
// local tables to a connection of their own so statements name them as "mt_formats.db" and
// "mt_analog.db", and registers a Unicode case-folding LIKE on every connection. Every SQLite connection
// waits a while (kBusyTimeoutMs) for a lock another program holds, telling the installed waiter which
// file it waits for, before it reports that file busy. One engine is open at a time, as the framework's
// session is.
class Engine {
public:
    static inline const QString kAlias = QStringLiteral("tarmeko_mt_all");
    static inline const QString kConfigFile = QStringLiteral("mtimport.ini");
    static inline const QString kDefaultDatabaseFile = QStringLiteral("tarmeko_mt_all.db");
    static inline const QString kFormatsFile = QStringLiteral("mt_formats.db");
    static inline const QString kAnalogFile = QStringLiteral("mt_analog.db");

    // Opens both stores for the working folder; raises EngineError and leaves nothing open on failure.
    static void open(const QString& workingFolder);
    static void close();
    static bool isOpen();

    static AliasSettings aliasSettings(const QString& workingFolder);

    // Runs a statement that returns no rows (set-up and tests); raises EngineError on failure.
    static void execute(Store store, const QString& statement);

    // How long a statement waits for a file another program holds before it fails as busy.
    static constexpr int kBusyTimeoutMs = 5000;

    // Told, every few milliseconds while a statement waits for a busy file, which file (its full path)
    // and for how long so far; returns false to stop waiting, and the statement fails as busy.
    using BusyWaiter = std::function<bool(const QString& file, int waitedMs)>;
    // Installs a waiter for its lifetime (a window's command shows the wait and stays live with it).
    class ScopedBusyWaiter {
    public:
        explicit ScopedBusyWaiter(BusyWaiter waiter);
        ~ScopedBusyWaiter();
        ScopedBusyWaiter(const ScopedBusyWaiter&) = delete;
        ScopedBusyWaiter& operator=(const ScopedBusyWaiter&) = delete;

    private:
        BusyWaiter previous_;
    };
};

// One transaction on a store: rolled back on destruction unless committed; it locks that store's files
// only. On SQLite it takes the write lock at its start (BEGIN IMMEDIATE), so it never fails half-way
// because another program began writing first.
class Transaction {
public:
    explicit Transaction(Store store);
    // The same, keeping every other writer of these tables out until it ends, so that a number read
    // inside it (the highest so far, plus one) is still free when it is written. SQLite's write lock
    // does that already; on a server the tables are locked against writers (LOCK TABLE ... SHARE ROW
    // EXCLUSIVE, which needs the UPDATE, DELETE or TRUNCATE right on them), waiting up to kBusyTimeoutMs
    // with the installed waiter told, then failing as busy. Readers are never kept out.
    Transaction(Store store, const QStringList& lockedTables);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    void begin();

    Store store_;
    bool active_ = false;
};
