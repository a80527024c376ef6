#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// A Qt SQL connection to one SQLite file that is being built from scratch. Nobody else sees the file
// while it is built, so durability and the rollback journal are switched off: a failed build throws the
// whole file away anyway. Every failure raises AppError naming the file the user asked for.
class BuildConnection {
public:
    // path: the file to write; shownName: the name used in error messages (the final file's name).
    BuildConnection(const QString& path, const QString& shownName);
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
    QSqlDatabase db_;
};
