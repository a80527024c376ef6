#include "platform/database/FieldConversion.h"

#include "platform/database/DataSet.h"
#include "platform/database/EngineError.h"
#include "platform/desktop/RegionalSettings.h"

#include <cmath>

namespace fields {

bool isNumeric(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

QString variantToText(const QVariant& v) {
    if (v.isNull() || !v.isValid())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return regional::floatToStr(v.toDouble());
    case QMetaType::QDate:
        return regional::dateToStr(v.toDate());
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

QVariant convertForField(const TFieldDef& def, const QVariant& value) {
    const bool text = value.typeId() == QMetaType::QString;
    const QString s = text ? value.toString() : QString();
    if (value.isNull() || !value.isValid() ||
        (text && s.isEmpty() && def.type != FieldType::String && def.type != FieldType::FixedChar))
        return QVariant();
    switch (def.type) {
    case FieldType::Integer:
    case FieldType::SmallInt:
        return text ? regional::strToInt(s) : value.toInt();
    case FieldType::Float:
        return text ? regional::strToFloat(s) : value.toDouble();
    case FieldType::Date:
        if (value.typeId() == QMetaType::QDate)
            return value;
        if (auto d = regional::tryStrToDate(s))
            return *d;
        throw ConversionError(QStringLiteral("'%1' is not a valid date").arg(s));
    case FieldType::String:
    case FieldType::FixedChar: {
        QString t = text ? s : variantToText(value);
        if (def.size > 0 && t.size() > def.size)
            t.truncate(def.size);
        return t;
    }
    case FieldType::AutoInc:
        break;
    }
    return QVariant();
}

QVariant toStorage(const TFieldDef& def, const QVariant& value) {
    if (value.isNull() || !value.isValid())
        return QVariant(QMetaType::fromType<QString>()); // NULL
    if (def.type == FieldType::Date)
        return value.toDate().toString(Qt::ISODate);
    return value;
}

QVariant fromStorage(const TFieldDef& def, const QVariant& stored) {
    if (stored.isNull())
        return QVariant();
    if (def.type == FieldType::Date && stored.typeId() == QMetaType::QString) {
        const QDate d = QDate::fromString(stored.toString(), Qt::ISODate);
        if (d.isValid())
            return d;
    }
    return stored;
}

} // namespace fields

// ---- TField ----

QString TField::FieldName() const {
    return dataSet_->fieldNames().value(index_);
}
QVariant TField::AsVariant() const {
    return dataSet_->currentValue(index_);
}
QString TField::AsString() const {
    return fields::variantToText(AsVariant());
}
bool TField::IsNull() const {
    return AsVariant().isNull();
}

int TField::AsInteger() const {
    const QVariant v = AsVariant();
    if (v.isNull() || !v.isValid())
        return 0;
    if (v.typeId() == QMetaType::Double)
        return int(std::lround(v.toDouble()));
    if (fields::isNumeric(v))
        return v.toInt();
    const QString text = fields::variantToText(v);
    return text.isEmpty() ? 0 : regional::strToInt(text);
}

double TField::AsFloat() const {
    const QVariant v = AsVariant();
    if (v.isNull() || !v.isValid())
        return 0.0;
    if (fields::isNumeric(v))
        return v.toDouble();
    const QString text = fields::variantToText(v);
    return text.isEmpty() ? 0.0 : regional::strToFloat(text);
}

void TField::SetAsString(const QString& value) {
    dataSet_->setValue(index_, value);
}
void TField::SetAsInteger(int value) {
    dataSet_->setValue(index_, value);
}
void TField::SetAsFloat(double value) {
    dataSet_->setValue(index_, value);
}
void TField::SetAsDate(const QDate& value) {
    dataSet_->setValue(index_, value);
}
void TField::Clear() {
    dataSet_->setValue(index_, QVariant());
}
