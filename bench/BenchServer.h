#pragma once

// The accounting database of a benchmark's working folder on a private PostgreSQL server instead of the
// SQLite file: `--server` among a benchmark's arguments starts a fresh cluster (tests/support), loads the
// demo catalog into it with mtimport-init's own code and points mtimport.ini at it.
#include "PostgresServer.h"
#include "WorkingFolder.h"
#include "platform/database/Engine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// Takes "--server" out of the arguments; true when it was there.
inline bool takeServerFlag(QStringList& arguments) {
    return arguments.removeAll(QStringLiteral("--server")) > 0;
}

class BenchFolder {
public:
    // The demo working folder with goods goods, its accounting database on a private server or not.
    BenchFolder(const QString& folder, int goods, bool server) {
        WorkingFolderOptions options;
        options.demo = true;
        options.goodsCount = goods;
        if (server) {
            server_ = std::make_unique<PostgresServer>();
            server_->createDatabase(QStringLiteral("bench"));
            alias_ = server_->alias(QStringLiteral("bench"));
            options.server = alias_;
        }
        createWorkingFolder(folder, options);
        if (server) {
            QFile ini(folder + QStringLiteral("/") + Engine::kConfigFile);
            if (ini.open(QIODevice::Append))
                ini.write(QStringLiteral("Password=%1\n").arg(PostgresServer::kPassword).toUtf8());
        }
    }
    bool onServer() const { return server_ != nullptr; }
    const AliasSettings& alias() const { return alias_; }
    const char* engineName() const { return server_ ? "PostgreSQL" : "SQLite"; }

private:
    std::unique_ptr<PostgresServer> server_;
    AliasSettings alias_;
};

// Another program's view of the server's document tables while the program works: it tries to take a
// writer's lock on them every millisecond without waiting, and keeps the longest run of refusals.
class TableLockWatcher {
public:
    TableLockWatcher(const AliasSettings& alias, const QString& tables) {
        thread_ = std::thread([this, alias, tables] { watch(alias, tables); });
    }
    ~TableLockWatcher() { stop(); }
    TableLockWatcher(const TableLockWatcher&) = delete;
    TableLockWatcher& operator=(const TableLockWatcher&) = delete;

    // The longest time the tables stayed closed to writers, in seconds (-1 when the server was not reached).
    double stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return longest_;
    }

private:
    void watch(const AliasSettings& alias, const QString& tables) {
        const QString name = QStringLiteral("lock-watcher-") + QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setDatabaseName(alias.database);
            db.setHostName(alias.host);
            db.setPort(alias.port);
            db.setUserName(alias.user);
            db.setPassword(alias.password);
            if (!db.open()) {
                longest_ = -1;
            } else {
                QSqlQuery q(db);
                const QString lock = QStringLiteral("LOCK TABLE %1 IN ROW EXCLUSIVE MODE NOWAIT").arg(tables);
                QElapsedTimer since;
                bool locked = false;
                while (!stop_) {
                    db.transaction();
                    const bool got = q.exec(lock);
                    db.rollback();
                    if (got) {
                        if (locked)
                            longest_ = std::max(longest_, since.nsecsElapsed() / 1e9);
                        locked = false;
                    } else if (!locked) {
                        locked = true;
                        since.start();
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                if (locked)
                    longest_ = std::max(longest_, since.nsecsElapsed() / 1e9);
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(name);
    }

    std::thread thread_;
    std::atomic<bool> stop_{false};
    double longest_ = 0;
};
