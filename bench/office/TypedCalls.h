#pragma once

#include <QString>

// Microseconds per typed UNO call on the office at `url`: on the first sheet of its first spreadsheet,
// `rows` pairs of getCellByPosition(0, row) and getValue() through the UNO interfaces themselves (one
// round trip each), with a connection of its own. The yardstick for a late-bound call of the same kind.
double typedMicrosPerCall(const QString& url, int rows);
