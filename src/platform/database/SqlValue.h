#pragma once

#include <QString>
#include <optional>

// Values spliced into statements. Statements are built by concatenation, so every value that stands
// between quotes goes through sqlText (an apostrophe in a name must not end the literal), and every
// value placed without quotes goes through sqlNumber (only a number may stand there).
namespace sql {

// The value with each apostrophe doubled, to be put between single quotes.
QString sqlText(const QString& value);

// The value itself when it is a decimal number (blanks around it removed); otherwise an EngineError
// naming the value, so nothing that is not a number ever reaches the statement.
QString sqlNumber(const QString& value);

// The integer SQLite reads from a number as sqlNumber gives it, when it reads an integer (within 64
// bits, sign aside): bound to a statement in place of the number, it gives the same rows. Nothing for a
// number SQLite reads as a real one, which stays written in.
std::optional<qint64> integerValue(const QString& number);

} // namespace sql
