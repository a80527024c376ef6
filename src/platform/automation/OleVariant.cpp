/*
 * Implements the conversions and late-bound calls of a value that can be empty or hold a bool, a
 * 32-bit integer, a double, a string, a dispatch object or an array. An empty value reads as
 * false, 0 or an empty string, and strings are parsed in the regional number format. Other kinds
 * raise VariantConversionError, and calls or array access on the wrong kind raise VariantError.
 */
#include "OleVariant.h"

#include "AutomationError.h"
#include "platform/desktop/RegionalSettings.h"

#include <cmath>
#include <limits>

OleVariant::OleVariant(std::shared_ptr<Dispatch> object) {
    // A null object is not stored, so the value stays as default-constructed and dispatch() on it
    // raises VariantError.
    if (object)
        value_ = std::move(object);
}

OleVariant OleVariant::array(Array elements) {
    OleVariant v;
    v.value_ = std::move(elements);
    return v;
}

bool OleVariant::toBool() const {
    switch (type()) {
    case Type::Empty:
        return false;
    case Type::Bool:
        return std::get<bool>(value_);
    case Type::Int32:
        return std::get<int32_t>(value_) != 0;
    case Type::Double:
        return std::get<double>(value_) != 0;
    case Type::String: {
        // Trimmed, so " TRUE " reads as true; a number text such as "0" reads as false and any
        // other number as true.
        const QString text = std::get<QString>(value_).trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        if (auto number = regional::tryStrToFloat(text))
            return *number != 0;
        break;
    }
    default:
        break;
    }
    throw VariantConversionError();
}

int32_t OleVariant::toInt() const {
    const double value = toDouble();
    // With the default rounding mode, 2.5 gives 2 and 3.5 gives 4.
    const double rounded = std::nearbyint(value); // banker's rounding, as the automation library does
    // NaN, infinity and values outside int32 after rounding raise instead of wrapping:
    // 2147483647.4 passes, 2147483647.6 fails.
    if (!std::isfinite(rounded) || rounded < std::numeric_limits<int32_t>::min() ||
        rounded > std::numeric_limits<int32_t>::max())
        throw VariantConversionError();
    return static_cast<int32_t>(rounded);
}

double OleVariant::toDouble() const {
    switch (type()) {
    case Type::Empty:
        return 0;
    case Type::Bool:
        return std::get<bool>(value_) ? -1 : 0; // an automation true is all bits set
    case Type::Int32:
        return std::get<int32_t>(value_);
    case Type::Double:
        return std::get<double>(value_);
    case Type::String:
        if (auto number = regional::tryStrToFloat(std::get<QString>(value_)))
            return *number;
        break;
    default:
        break;
    }
    throw VariantConversionError();
}

QString OleVariant::toString() const {
    switch (type()) {
    case Type::Empty:
        return {};
    case Type::Bool:
        // Capitalised, unlike the words toBool accepts in any case.
        return std::get<bool>(value_) ? QStringLiteral("True") : QStringLiteral("False");
    case Type::Int32:
        return QString::number(std::get<int32_t>(value_));
    case Type::Double:
        return regional::floatToStr(std::get<double>(value_));
    case Type::String:
        return std::get<QString>(value_);
    default:
        break;
    }
    throw VariantConversionError();
}

const std::shared_ptr<Dispatch>& OleVariant::dispatch() const {
    if (!isDispatch())
        throw VariantError();
    return std::get<std::shared_ptr<Dispatch>>(value_);
}

const OleVariant::Array& OleVariant::elements() const {
    if (!isArray())
        throw VariantError();
    return std::get<Array>(value_);
}

OleVariant::Array& OleVariant::mutableElements() {
    if (!isArray())
        throw VariantError();
    return std::get<Array>(value_);
}

// highBound is the last index, so -1 empties the array and 4 leaves five elements; only array
// values can be resized.
void OleVariant::redim(int highBound) {
    if (highBound < -1)
        throw VariantError();
    mutableElements().resize(highBound + 1);
}

void OleVariant::setElement(int index, const OleVariant& value) {
    Array& items = mutableElements();
    // Only indexes already inside the array are accepted; redim grows it first.
    if (index < 0 || index >= items.size())
        throw VariantError();
    items[index] = value;
}

// The three calls all go through dispatch(), so a value without an object raises VariantError
// before any server is reached; put passes its value as the single argument.
OleVariant OleVariant::call(const QString& name, const Array& args) const {
    return dispatch()->invoke(CallKind::Method, name, args);
}

OleVariant OleVariant::get(const QString& name) const {
    return dispatch()->invoke(CallKind::PropertyGet, name, {});
}

void OleVariant::put(const QString& name, const OleVariant& value) const {
    dispatch()->invoke(CallKind::PropertyPut, name, {value});
}
