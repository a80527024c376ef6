#include "platform/desktop/RegionalSettings.h"

#include "platform/errors/AppError.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace regional {

namespace {

constexpr int kPrecision = 15;

QString withDecimalComma(QString digits, int pointAfter) {
    // digits: significant digits without trailing zeros; pointAfter: how many of them stand before the point.
    if (pointAfter <= 0)
        return QStringLiteral("0") + kDecimalSeparator + QString(-pointAfter, u'0') + digits;
    if (pointAfter >= digits.size())
        return digits + QString(pointAfter - digits.size(), u'0');
    return digits.left(pointAfter) + kDecimalSeparator + digits.mid(pointAfter);
}

} // namespace

QString floatToStr(double value) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0)
        return QStringLiteral("0");

    // Round to 15 significant digits once: d.dddddddddddddde±x. Qt's own formatting, never the C
    // library's, whose decimal point follows the process locale (a comma under ru_RU).
    QString text = QString::number(value, 'e', kPrecision - 1);
    const bool negative = text.startsWith(u'-');
    if (negative)
        text.remove(0, 1);
    const qsizetype ePos = text.indexOf(u'e');
    const int exponent = text.mid(ePos + 1).toInt();
    QString digits = text.left(ePos).remove(u'.');
    while (digits.size() > 1 && digits.endsWith(u'0'))
        digits.chop(1);

    QString result;
    const bool scientific = exponent >= kPrecision || exponent < -5;
    if (scientific) {
        result = digits.left(1);
        if (digits.size() > 1)
            result += kDecimalSeparator + digits.mid(1);
        result += QStringLiteral("E") + QString::number(exponent);
    } else {
        result = withDecimalComma(digits, exponent + 1);
    }
    return negative ? QStringLiteral("-") + result : result;
}

std::optional<double> tryStrToFloat(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(,\\d*)?|,\\d+)([eE][+-]?\\d+)?$"));
    const QString trimmed = text.trimmed();
    if (!number.match(trimmed).hasMatch())
        return std::nullopt;
    QString c = trimmed;
    c.replace(kDecimalSeparator, u'.');
    if (c.endsWith(u'.'))
        c.chop(1);
    bool ok = false;
    const double value = c.toDouble(&ok);
    if (!ok || std::isinf(value))
        return std::nullopt;
    return value;
}

double strToFloat(const QString& text) {
    if (auto value = tryStrToFloat(text))
        return *value;
    throw ConversionError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
}

std::optional<int> tryStrToInt(const QString& text) {
    static const QRegularExpression integer(QStringLiteral("^\\s*[+-]?\\d+$"));
    if (!integer.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

int strToInt(const QString& text) {
    if (auto value = tryStrToInt(text))
        return *value;
    throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

std::optional<double> tryReadNumberText(const QString& text) {
    QString cleaned;
    cleaned.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u' ':
        case u'\u00A0': // no-break space: the office's grouping in the Russian settings
        case u'\u202F': // narrow no-break space: newer locale data's grouping
        case u'\u2009': // thin space
        case u'\'':
        case u'\u2019': // typographic apostrophe
            break;
        case u'\u2212': // minus sign
            cleaned += u'-';
            break;
        case u'.':
            cleaned += kDecimalSeparator;
            break;
        default:
            cleaned += c;
        }
    }
    return tryStrToFloat(cleaned);
}

QString dateToStr(const QDate& date) {
    return date.toString(QString::fromLatin1(kShortDateFormat));
}

std::optional<QDate> tryStrToDate(const QString& text) {
    const QDate date = QDate::fromString(text.trimmed(), QString::fromLatin1(kShortDateFormat));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace regional
