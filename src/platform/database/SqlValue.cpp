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

} // namespace sql
