#include "platform/database/SqlValue.h"

#include "platform/database/EngineError.h"

#include <QRegularExpression>

namespace sql {

QString sqlText(const QString& value) {
    QString doubled = value;
    doubled.replace(u'\'', QStringLiteral("''"));
    return doubled;
}

QString sqlNumber(const QString& value) {
    static const QRegularExpression number(QStringLiteral("^[+-]?\\d+(\\.\\d+)?$"));
    const QString trimmed = value.trimmed();
    if (!number.match(trimmed).hasMatch())
        throw EngineError(QStringLiteral("'%1' не является числом и не может стоять в запросе").arg(value));
    return trimmed;
}

std::optional<qint64> integerValue(const QString& number) {
    static const QRegularExpression integer(QStringLiteral("^([+-]?)(\\d+)$"));
    const QRegularExpressionMatch match = integer.match(number.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    // The sign is an operator applied to the literal of the digits: those must be an integer already.
    bool ok = false;
    const qint64 digits = match.captured(2).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return match.captured(1) == QStringLiteral("-") ? -digits : digits;
}

} // namespace sql
