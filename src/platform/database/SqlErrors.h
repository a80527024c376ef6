#pragma once

// Inside the database layer (and its tests and tools) only: the engine's errors as EngineError.

#include "platform/database/EngineError.h"

#include <QSqlDatabase>
#include <QSqlError>

// The engine's own words for an error: the database's text when it gave one, else the driver's.
QString engineMessage(const QSqlError& error);

// What kind of failure the engine reported: from SQLite's result code or PostgreSQL's SQLSTATE, and
// from the message where the driver passes no code (a failed connection).
ErrorKind errorKind(const QSqlError& error, const QString& driverName);

// The EngineError for a failed statement (or open) on a connection, keeping the engine's text.
EngineError engineError(const QSqlDatabase& db, const QSqlError& error, const QString& statement = {});
