#pragma once

#include "platform/errors/AppError.h"

// An error raised by an automation server inside a call; carries the server's own message.
class AutomationError : public AppError {
public:
    using AppError::AppError;
};

// No server is registered under the program identifier given to CreateOleObject.
class UnknownProgIdError : public AutomationError {
public:
    explicit UnknownProgIdError(const QString& progId)
        : AutomationError(QStringLiteral("Invalid class string: %1").arg(progId)) {}
};

// A late-bound call through a value that holds no dispatch object.
class VariantError : public AppError {
public:
    VariantError() : AppError(QStringLiteral("Invalid variant operation")) {}
};

// A value that cannot be read as the kind asked for (an object read as a number, a word as a number).
class VariantConversionError : public AppError {
public:
    VariantConversionError() : AppError(QStringLiteral("Invalid variant type conversion")) {}
};
