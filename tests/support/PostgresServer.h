#pragma once

#include "platform/database/Engine.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A private PostgreSQL server for one test suite: a fresh cluster in a temporary folder, reachable only
// through a Unix socket in that folder, with one login role that needs a password and one database it
// owns. Stopped and removed on destruction. Raises std::runtime_error when the server cannot start.
class PostgresServer {
public:
    static inline const QString kUser = QStringLiteral("clerk");
    static inline const QString kPassword = QStringLiteral("s3cret'pass");
    static inline const QString kDatabase = QStringLiteral("shop");

    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    QString socketFolder() const;
    int port() const { return 5433; }

    // Runs statements as the superuser in a database of the server (one psql call, stops at the first
    // failure); raises std::runtime_error with the server's words.
    void superuser(const QString& database, const QStringList& statements) const;
    // A new empty database owned by kUser; options follow CREATE DATABASE (ENCODING, LC_CTYPE...).
    void createDatabase(const QString& name, const QString& options = {}) const;
    // The alias settings that reach a database of this server as a role (kUser by default).
    AliasSettings alias(const QString& database, const QString& user = kUser,
                        const QString& password = kPassword) const;

private:
    void run(const QString& program, const QStringList& arguments) const;

    // Under /tmp, not TMPDIR: the server's account must be able to reach it.
    QTemporaryDir folder_{QStringLiteral("/tmp/mtimport-pg-XXXXXX")};
    QString binFolder_;
    QString dataFolder_;
    bool started_ = false;
};
