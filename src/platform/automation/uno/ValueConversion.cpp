#include "ValueConversion.h"

#include "UnoObjects.h"
#include "platform/automation/AutomationError.h"

#include <com/sun/star/beans/PropertyValue.hpp>

#include <limits>

namespace office::uno {

// The office reads these media descriptor entries only as 16-bit integers and silently ignores them
// otherwise: without this a macro execution mode would not apply and supplier macros could run.
namespace {

void normalizeMediaDescriptor(Sequence<css::beans::PropertyValue>& descriptor) {
    css::beans::PropertyValue* entries = descriptor.getArray();
    for (sal_Int32 i = 0; i < descriptor.getLength(); ++i) {
        css::beans::PropertyValue& entry = entries[i];
        if (entry.Name != "MacroExecutionMode" && entry.Name != "UpdateDocMode")
            continue;
        sal_Int32 value = 0;
        if ((entry.Value >>= value) && value >= std::numeric_limits<sal_Int16>::min() &&
            value <= std::numeric_limits<sal_Int16>::max())
            entry.Value <<= static_cast<sal_Int16>(value);
    }
}

} // namespace

Any convertTo(const Any& value, const Type& type) {
    if (type.getTypeClass() == css::uno::TypeClass_ANY)
        return value;
    Any converted = value.getValueType() == type ? value : runtime().converter->convertTo(value, type);
    if (type == cppu::UnoType<Sequence<css::beans::PropertyValue>>::get()) {
        Sequence<css::beans::PropertyValue> descriptor;
        converted >>= descriptor;
        normalizeMediaDescriptor(descriptor);
        converted <<= descriptor;
    }
    return converted;
}

// An array of structs of one type travels as a sequence of that type: a parameter typed "any" (an event
// descriptor, a property's value) then receives what the office expects instead of a sequence of anys.
static Any typedIfUniform(const Sequence<Any>& items) {
    if (!items.hasElements() || items[0].getValueTypeClass() != css::uno::TypeClass_STRUCT)
        return Any(items);
    const OUString typeName = items[0].getValueTypeName();
    for (const Any& item : items)
        if (item.getValueTypeName() != typeName)
            return Any(items);
    return runtime().converter->convertTo(Any(items), Type(css::uno::TypeClass_SEQUENCE, "[]" + typeName));
}

Any toAny(const OleVariant& value) {
    switch (value.type()) {
    case OleVariant::Type::Empty:
        return Any();
    case OleVariant::Type::Bool:
        return Any(value.toBool());
    case OleVariant::Type::Int32:
        return Any(static_cast<sal_Int32>(value.toInt()));
    case OleVariant::Type::Double:
        return Any(value.toDouble());
    case OleVariant::Type::String:
        return Any(toOUString(value.toString()));
    case OleVariant::Type::Dispatch:
        if (auto* uno = dynamic_cast<UnoValue*>(value.dispatch().get()))
            return uno->value();
        if (const OleVariant real = value.dispatch()->standsFor(); real.isDispatch())
            return toAny(real);
        throw AutomationError(
            QStringLiteral("An object of another automation server cannot be passed to the office"));
    case OleVariant::Type::Array: {
        Sequence<Any> items(value.elements().size());
        Any* out = items.getArray();
        for (const OleVariant& element : value.elements())
            *out++ = toAny(element);
        return typedIfUniform(items);
    }
    }
    return Any();
}

Type typeOf(const Reference<XIdlClass>& cls) {
    return Type(cls->getTypeClass(), cls->getName());
}

OleVariant fromAny(const std::shared_ptr<Connection>& connection, const Any& value) {
    switch (value.getValueTypeClass()) {
    case css::uno::TypeClass_BOOLEAN:
        return OleVariant(*static_cast<const sal_Bool*>(value.getValue()) != 0);
    case css::uno::TypeClass_BYTE:
    case css::uno::TypeClass_SHORT:
    case css::uno::TypeClass_UNSIGNED_SHORT:
    case css::uno::TypeClass_LONG: {
        sal_Int32 number = 0;
        value >>= number;
        return OleVariant(static_cast<int32_t>(number));
    }
    case css::uno::TypeClass_UNSIGNED_LONG:
    case css::uno::TypeClass_HYPER:
    case css::uno::TypeClass_UNSIGNED_HYPER:
    case css::uno::TypeClass_FLOAT:
    case css::uno::TypeClass_DOUBLE: {
        double number = 0;
        if (!(value >>= number))
            runtime().converter->convertTo(value, cppu::UnoType<double>::get()) >>= number;
        return OleVariant(number);
    }
    case css::uno::TypeClass_ENUM:
        return OleVariant(static_cast<int32_t>(*static_cast<const sal_Int32*>(value.getValue())));
    case css::uno::TypeClass_CHAR:
    case css::uno::TypeClass_STRING: {
        OUString text;
        if (!(value >>= text))
            runtime().converter->convertTo(value, cppu::UnoType<OUString>::get()) >>= text;
        return OleVariant(toQString(text));
    }
    case css::uno::TypeClass_TYPE:
        return OleVariant(toQString(value.get<Type>().getTypeName()));
    case css::uno::TypeClass_INTERFACE: {
        Reference<XInterface> object;
        value >>= object;
        if (!object.is())
            return {};
        return wrapObject(connection, value);
    }
    case css::uno::TypeClass_STRUCT:
    case css::uno::TypeClass_EXCEPTION:
        return wrapStruct(connection, value);
    case css::uno::TypeClass_SEQUENCE: {
        // Texts and numbers in bulk (a sheet's data) without a conversion per element.
        if (Sequence<OUString> texts; value >>= texts) {
            OleVariant::Array elements;
            elements.reserve(texts.getLength());
            for (const OUString& text : std::as_const(texts))
                elements << OleVariant(toQString(text));
            return OleVariant::array(std::move(elements));
        }
        if (Sequence<double> numbers; value >>= numbers) {
            OleVariant::Array elements;
            elements.reserve(numbers.getLength());
            for (double number : std::as_const(numbers))
                elements << OleVariant(number);
            return OleVariant::array(std::move(elements));
        }
        Sequence<Any> items;
        runtime().converter->convertTo(value, cppu::UnoType<Sequence<Any>>::get()) >>= items;
        OleVariant::Array elements;
        for (const Any& item : std::as_const(items))
            elements << fromAny(connection, item);
        return OleVariant::array(elements);
    }
    default:
        return {};
    }
}

} // namespace office::uno
