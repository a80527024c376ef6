#pragma once

// Inside the database layer only: how values are converted between the clerk's texts, a dataset's
// fields and what the engine stores.

#include "platform/database/Field.h"

#include <QVariant>

namespace fields {

bool isNumeric(const QVariant& v);
// A value as the clerk reads it: numbers and dates in the regional format, NULL as empty text.
QString variantToText(const QVariant& v);
// A value set into a declared field, converted by its type (texts with the regional settings, "" into a
// number or date is NULL, texts cut to the width). Raises ConversionError for a text that is no date.
QVariant convertForField(const TFieldDef& def, const QVariant& value);
// To and from the engine: dates are stored as ISO text.
QVariant toStorage(const TFieldDef& def, const QVariant& value);
QVariant fromStorage(const TFieldDef& def, const QVariant& stored);

} // namespace fields
