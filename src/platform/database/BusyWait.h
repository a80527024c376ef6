#pragma once

// Inside the database layer only: how an SQLite connection waits for a file another program holds.

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

class QSqlDatabase;

namespace engine {

// Waits up to Engine's busy limit for a lock another program holds, telling the installed waiter
// (Engine.h) which file it waits for; replaces the driver's silent busy timeout. files: the file of each
// schema of the connection ("main" too when it is a file), to name the one a statement waits for.
void registerBusyWait(const QSqlDatabase& db, const QList<std::pair<QString, QString>>& schemaFiles);

// The files a statement of this connection writes or reads (full paths): the files of the schemas the
// statement names, else the connection's main file, else all its files.
QStringList statementFiles(const QSqlDatabase& db, const QString& statement);
// The same, as the clerk should read them.
QString filesOfStatement(const QSqlDatabase& db, const QString& statement);

// Tells the installed waiter (if any) what is waited for and for how long so far; false: stop waiting.
bool askWaiter(const QString& what, int waitedMs);

} // namespace engine
