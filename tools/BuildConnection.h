#pragma once

#include "platform/database/Engine.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// A Qt SQL connection to one SQLite file that is being built from scratch, or to a PostgreSQL database
// being filled. Nobody else sees the file while it is built, so durability and the rollback journal are
// switched off: a failed build throws the whole file away anyway (on a server the whole build is one
// transaction). Every failure raises AppError naming the file or database the user asked for.
class BuildConnection {
public:
    // path: the file to write; shownName: the name used in error messages (the final file's name).
    BuildConnection(const QString& path, const QString& shownName);
    // A database on a PostgreSQL server (driver QPSQL), with the user and password of the settings.
    explicit BuildConnection(const AliasSettings& server);

    bool onServer() const { return onServer_; }
    ~BuildConnection();
    BuildConnection(const BuildConnection&) = delete;
    BuildConnection& operator=(const BuildConnection&) = delete;

    void exec(const QString& statement);
    QSqlQuery prepare(const QString& statement);
    // Runs a prepared statement with the values bound so far.
    void execPrepared(QSqlQuery& query);
    void begin();
    void commit();
    // Closes the file; the connection can't be used afterwards. Called by the destructor too.
    void close();

private:
    [[noreturn]] void fail(const QString& what, const QString& detail) const;

    QString connectionName_;
    QString shownName_;
    bool onServer_ = false;
    QSqlDatabase db_;
};
