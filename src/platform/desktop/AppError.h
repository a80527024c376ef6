#pragma once

#include <QString>
#include <stdexcept>

// Base of every error the program raises on purpose: engine, automation, conversion and reader errors.
// The text is what the clerk sees in the standard error box.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const noexcept { return text_; }

private:
    QString text_;
};

// A text that is not a number in the desktop's format.
class ConversionError : public AppError {
public:
    using AppError::AppError;
};

// An index outside a list ("List index out of bounds (-1)").
class ListIndexError : public AppError {
public:
    explicit ListIndexError(int index)
        : AppError(QStringLiteral("List index out of bounds (%1)").arg(index)) {}
};

// Returns the clerk-facing text of any exception.
inline QString errorText(const std::exception& e) {
    if (auto* app = dynamic_cast<const AppError*>(&e))
        return app->text();
    return QString::fromLocal8Bit(e.what());
}
