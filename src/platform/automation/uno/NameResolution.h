#pragma once

// Resolving a late-bound name on an object of the office: against the UNO type library held in this
// process, without regard to case, over the object's own type, then the interfaces it provides, then its
// properties. The call itself then goes through the office's own core reflection.
#include "UnoRuntime.h"
#include "platform/automation/OleVariant.h"

namespace office::uno {

class Connection;

// How a name was resolved on a type of reference. The call itself goes through the office's own core
// reflection, which takes the object as the caller holds it and finds the declaring interface inside the
// office: one round trip, with no interface query of its own.
struct Member {
    enum class Kind { Method, Attribute, PropertySet } kind = Kind::Method;
    OUString interfaceName;             // the interface that declares the member
    OUString memberName;                // its exact name
    Sequence<Type> parameterTypes;      // of a method, from the type library held here
    Type valueType;                     // of an attribute or a property
    Reference<XIdlMethod> remoteMethod; // a method, or the property set's get/setPropertyValue
    Reference<XIdlField2> remoteField;  // an attribute
};

// The member a call of that kind, name and argument count means on the object; raises AutomationError
// ("Method '...' not supported by automation object") when there is none.
Member resolveMember(Connection& connection, const Any& object, CallKind kind, const QString& name,
                     qsizetype argc);

} // namespace office::uno
