#pragma once

#include <QDate>
#include <QString>
#include <optional>

// The desktop's regional settings the program is made for (Russian): decimal comma, short date dd.mm.yyyy.
// Conversions are strict: a text that is not a number raises ConversionError with the framework's wording.
namespace regional {

inline constexpr QChar kDecimalSeparator = u',';
inline constexpr const char* kShortDateFormat = "dd.MM.yyyy";

// General floating-point text form: shortest form with at most 15 significant digits, decimal comma,
// no thousands separators; scientific ("1E20", "1,5E-6") outside the fixed range.
QString floatToStr(double value);

// Text to number with the decimal comma; blanks around the number are allowed, nothing else is.
double strToFloat(const QString& text);

// Text to a 32-bit integer.
int strToInt(const QString& text);

// The same checks without raising: the number, or nothing.
std::optional<double> tryStrToFloat(const QString& text);
std::optional<int> tryStrToInt(const QString& text);

// A number as suppliers write it in a cell's text: blanks and apostrophes grouping the digits are
// dropped ("14 300", "1 234,50" with a no-break or narrow space, "1'234"), and the decimal separator
// may be a comma or a point. Nothing when what is left is not a number.
std::optional<double> tryReadNumberText(const QString& text);

QString dateToStr(const QDate& date);
std::optional<QDate> tryStrToDate(const QString& text);

} // namespace regional
