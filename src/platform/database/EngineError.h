#pragma once

#include "platform/errors/AppError.h"

#include <QSqlError>

// An error of the database engine: its own message, and the statement or file it concerns.
class EngineError : public AppError {
public:
    explicit EngineError(const QString& message, const QString& statement = {})
        : AppError(statement.isEmpty() ? message : message + QStringLiteral("\nЗапрос: ") + statement) {}
};

// The engine's own words for an error: the database's text when it gave one, else the driver's.
inline QString engineMessage(const QSqlError& error) {
    const QString db = error.databaseText().trimmed();
    return db.isEmpty() ? error.text().trimmed() : db;
}
