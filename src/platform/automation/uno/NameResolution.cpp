#include "NameResolution.h"

#include "OfficeConnection.h"
#include "ValueConversion.h"
#include "platform/automation/AutomationError.h"

#include <com/sun/star/beans/Property.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/beans/XPropertySetInfo.hpp>
#include <com/sun/star/lang/XTypeProvider.hpp>

#include <optional>
#include <vector>

namespace office::uno {
namespace {

std::vector<OUString> interfaceNames(const Any& value) {
    Reference<XInterface> object;
    value >>= object;
    countRoundTrip();
    Reference<css::lang::XTypeProvider> provider(object, UNO_QUERY);
    std::vector<OUString> names;
    if (!provider.is())
        return names;
    countRoundTrip();
    const auto types = provider->getTypes();
    for (const Type& type : types)
        names.push_back(type.getTypeName());
    return names;
}

// A method named `wanted`; with parameterCount >= 0 only one taking that many arguments.
std::optional<Member> findMethod(const OUString& iface, const OUString& wanted, int parameterCount) {
    const Reference<XIdlClass> cls = classOf(iface);
    if (!cls.is())
        return std::nullopt;
    const auto methods = cls->getMethods();
    for (const auto& method : methods) {
        if (!method->getName().equalsIgnoreAsciiCase(wanted))
            continue;
        const auto parameters = method->getParameterTypes();
        if (parameterCount >= 0 && parameters.getLength() != parameterCount)
            continue;
        Member member;
        member.kind = Member::Kind::Method;
        member.interfaceName = method->getDeclaringClass()->getName();
        member.memberName = method->getName();
        member.parameterTypes.realloc(parameters.getLength());
        for (sal_Int32 i = 0; i < parameters.getLength(); ++i)
            member.parameterTypes.getArray()[i] = typeOf(parameters[i]);
        return member;
    }
    return std::nullopt;
}

// An attribute, or a get/set method read as a property ("Frames" is getFrames, "Count" getCount).
std::optional<Member> findPseudoProperty(const OUString& iface, CallKind kind, const OUString& wanted) {
    const Reference<XIdlClass> cls = classOf(iface);
    if (!cls.is())
        return std::nullopt;
    const auto fields = cls->getFields();
    for (const auto& field : fields) {
        if (!field->getName().equalsIgnoreAsciiCase(wanted))
            continue;
        Member member;
        member.kind = Member::Kind::Attribute;
        member.interfaceName = field->getDeclaringClass()->getName();
        member.memberName = field->getName();
        member.valueType = typeOf(Reference<XIdlField2>(field, UNO_QUERY_THROW)->getType());
        return member;
    }
    const bool put = kind == CallKind::PropertyPut;
    return findMethod(iface, (put ? OUString("set") : OUString("get")) + wanted, put ? 1 : 0);
}

std::optional<Member> findInInterfaces(const std::vector<OUString>& interfaces, CallKind kind,
                                       const OUString& wanted, qsizetype argc) {
    if (kind == CallKind::Method)
        for (const OUString& iface : interfaces)
            if (auto method = findMethod(iface, wanted, -1))
                return method;
    if (kind == CallKind::PropertyPut || argc == 0)
        for (const OUString& iface : interfaces)
            if (auto property = findPseudoProperty(iface, kind, wanted))
                return property;
    return std::nullopt;
}

std::optional<Member> findProperty(Connection& connection, const Any& value, CallKind kind,
                                   const OUString& wanted) {
    Reference<XInterface> object;
    value >>= object;
    countRoundTrip();
    Reference<css::beans::XPropertySet> properties(object, UNO_QUERY);
    if (!properties.is())
        return std::nullopt;
    countRoundTrip();
    Reference<css::beans::XPropertySetInfo> info = properties->getPropertySetInfo();
    if (!info.is())
        return std::nullopt;
    countRoundTrip();
    const auto all = info->getProperties();
    for (const css::beans::Property& property : all) {
        if (!property.Name.equalsIgnoreAsciiCase(wanted))
            continue;
        Member member;
        member.kind = Member::Kind::PropertySet;
        member.interfaceName = "com.sun.star.beans.XPropertySet";
        member.memberName = property.Name;
        member.valueType = property.Type;
        member.remoteMethod = connection.remoteMethod(
            member.interfaceName,
            kind == CallKind::PropertyPut ? OUString("setPropertyValue") : OUString("getPropertyValue"));
        return member;
    }
    return std::nullopt;
}

} // namespace

Member resolveMember(Connection& connection, const Any& object, CallKind kind, const QString& name,
                     qsizetype argc) {
    const OUString wanted = toOUString(name);
    std::optional<Member> found = findInInterfaces({object.getValueTypeName()}, kind, wanted, argc);
    if (!found)
        found = findInInterfaces(interfaceNames(object), kind, wanted, argc);
    if (!found && (kind == CallKind::PropertyPut || argc == 0))
        found = findProperty(connection, object, kind, wanted);
    if (!found)
        throw AutomationError(QStringLiteral("Method '%1' not supported by automation object").arg(name));
    if (found->kind == Member::Kind::Attribute)
        found->remoteField = connection.remoteField(found->interfaceName, found->memberName);
    else if (found->kind == Member::Kind::Method)
        found->remoteMethod = connection.remoteMethod(found->interfaceName, found->memberName);
    return *found;
}

} // namespace office::uno
