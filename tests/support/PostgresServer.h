#pragma once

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

private:
    void run(const QString& program, const QStringList& arguments) const;

    // Under /tmp, not TMPDIR: the server's account must be able to reach it.
    QTemporaryDir folder_{QStringLiteral("/tmp/mtimport-pg-XXXXXX")};
    QString binFolder_;
    QString dataFolder_;
    bool started_ = false;
};
