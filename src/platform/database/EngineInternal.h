#pragma once

// Inside the database layer (and its tests and tools) only: the Qt SQL connection of a store.

#include "platform/database/Engine.h"

#include <QSqlDatabase>

namespace engine {

// The open connection of a store; raises EngineError when the engine is not open.
QSqlDatabase connection(Store store);

// True when the store is reached through SQLite.
bool isSqlite(Store store);

// Finds, once at connect, how the server folds letter case for the name search (Dialect.h); false when
// it can't fold Cyrillic.
bool detectServerDialect(QSqlDatabase& db);

} // namespace engine
