#pragma once

// Another program's view of a database file while the program works: it tries to begin a write every
// millisecond without waiting, and keeps the longest run of refusals, i.e. how long at a stretch the
// file was locked for writing. Stop it (or destroy it) to read the figure.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <atomic>
#include <chrono>
#include <sqlite3.h>
#include <thread>

class LockWatcher {
public:
    explicit LockWatcher(const QString& file) {
        const QByteArray path = QFile::encodeName(file);
        thread_ = std::thread([this, path] { watch(path); });
    }
    ~LockWatcher() { stop(); }
    LockWatcher(const LockWatcher&) = delete;
    LockWatcher& operator=(const LockWatcher&) = delete;

    // Stops watching; the longest time the file stayed locked for writing, in seconds (-1 when the file
    // could not be opened).
    double stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return longest_;
    }

private:
    void watch(const QByteArray& path) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            longest_ = -1;
            return;
        }
        sqlite3_busy_timeout(db, 0);
        QElapsedTimer since;
        bool locked = false;
        while (!stop_) {
            const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK) {
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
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
        sqlite3_close(db);
    }

    std::thread thread_;
    std::atomic<bool> stop_{false};
    double longest_ = 0;
};
