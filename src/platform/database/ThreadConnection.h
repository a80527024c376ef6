#pragma once

#include "platform/database/Engine.h"

#include <QString>
#include <QVariantList>
#include <functional>
#include <optional>

// A connection of a store for a thread of its own, beside the window's: work done away from the window
// (reading the whole goods catalog) never waits for the window's statements, nor they for it. Made on the
// window thread while the engine is open; opened, used and closed on the one thread that uses it. Every
// call runs its statement to the end and finishes it, so nothing stays open (no lock on an SQLite file)
// between two calls.
class ThreadConnection {
public:
    explicit ThreadConnection(Store store);
    ~ThreadConnection();
    ThreadConnection(const ThreadConnection&) = delete;
    ThreadConnection& operator=(const ThreadConnection&) = delete;

    // Runs a SELECT with these values bound to its "?" placeholders, handing each row's values to row
    // (which answers false to stop reading). Raises EngineError.
    void select(const QString& statement, const QVariantList& values,
                const std::function<bool(const QVariantList& row)>& row);

    // A number that changes whenever another connection commits a change to the database (SQLite's
    // data_version); nothing where the engine has no such number.
    std::optional<qint64> changeCounter();

    // Closes the connection (it opens again on the next call).
    void close();

private:
    void open();

    QString source_; // the store's connection, cloned for this thread
    QString name_;
    bool sqlite_ = false;
    bool open_ = false;
};
