#pragma once

#include <QString>
#include <stdexcept>

// What kind of failure an error is, so that one place can tell the clerk in Russian what happened and
// what to do. The layer that raises an error knows the kind; the text keeps the technical details.
enum class ErrorKind {
    General,            // anything without a more precise kind: the text is shown as it is
    DatabaseBusy,       // another program holds a lock on the database
    DatabaseReadOnly,   // the database file or its folder can't be written
    DiskFull,           // no space left for the database
    DatabaseDamaged,    // a file that is not a database, or a damaged one
    DatabaseMissing,    // the database file is not there
    TableMissing,       // a table or column the statement names is not in the database
    ServerUnreachable,  // the database server can't be reached
    WrongPassword,      // the server refused the user name or password
    OfficeMissing,      // the office suite is not installed
    OfficeNotStarted,   // the office suite did not start
    OfficeHung,         // the office suite did not answer in time and was ended
    OfficeFailed,       // the office suite reported an error or died during a call
    DocumentUnreadable, // a file the office could not open as a spreadsheet
};

// Base of every error the program raises on purpose: engine, automation, conversion and reader errors.
// text() is the technical text (the engine's or office's own words, the statement); what the clerk sees
// is clerkMessage() of ErrorMessages.h, which puts a Russian explanation before it for known kinds.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& text, ErrorKind kind = ErrorKind::General)
        : std::runtime_error(text.toStdString()), text_(text), kind_(kind) {}
    const QString& text() const noexcept { return text_; }
    ErrorKind kind() const noexcept { return kind_; }
    // What the failure concerns, when the clerk should read it (the busy file's path); may be empty.
    const QString& subject() const noexcept { return subject_; }
    void setSubject(const QString& subject) { subject_ = subject; }

private:
    QString text_;
    ErrorKind kind_;
    QString subject_;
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

// Returns the technical text of any exception.
inline QString errorText(const std::exception& e) {
    if (auto* app = dynamic_cast<const AppError*>(&e))
        return app->text();
    return QString::fromLocal8Bit(e.what());
}
