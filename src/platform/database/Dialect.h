#pragma once

// What differs between the engines in the statements the program builds. Builders of statements call
// these instead of asking which engine a store is on.

#include "platform/database/Engine.h"

#include <QString>
#include <QVariantList>
#include <optional>

namespace dialect {

// "column contains text", letter case aside over all of Unicode (Cyrillic and "ё" too); "%" and "_" in
// text act as LIKE wildcards, an apostrophe is data. On SQLite the connection's own Unicode LIKE; on a
// PostgreSQL server lower() on both sides under the collation that the connection found to fold
// Cyrillic. A server that folds none gets a case-sensitive LIKE, and the clerk was told so at start.
QString containsText(Store store, const QString& column, const QString& text);

// False only for a server whose database folds no Cyrillic letter case (then containsText is
// case-sensitive).
bool foldsCase(Store store);

// The clerk's message for a server that can't fold Cyrillic case, naming the database.
QString noCaseFoldingMessage(const QString& database);

// "column = value" for an identifier column of the goods catalog, by the column's type rather than by
// how the value looks: ARTICUL is text (an all-digit article stays a text), SCOD a number. Nothing when
// the value can't be in that column (a SCOD that is no number), so no statement need be sent: no goods
// have it. The condition starts with the operator ("=?" with the value bound, or "=" and a number).
struct Comparison {
    QString condition;
    QVariantList values;
};
std::optional<Comparison> catalogIdentifier(const QString& column, const QString& value);

} // namespace dialect
