#pragma once

#include "platform/errors/AppError.h"

// An error of the database engine: its own message, and the statement or file it concerns. The kind
// says what happened (busy, read-only, damaged file, missing table...) for the clerk's message.
class EngineError : public AppError {
public:
    explicit EngineError(const QString& message, const QString& statement = {},
                         ErrorKind kind = ErrorKind::General)
        : AppError(statement.isEmpty() ? message : message + QStringLiteral("\nЗапрос: ") + statement, kind) {
    }
};
