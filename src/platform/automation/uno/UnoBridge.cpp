// The office's automation server over UNO. Every call is resolved by name at the moment of the call
// against the UNO type library held in this process (names matched without regard to case, see
// NameResolution) and sent through the office's own core reflection as one remote call. Resolutions are
// cached per (type of the reference, kind, name, argument count), so a repeated call costs one round
// trip. Every call has a time limit (CallWatchdog); the office itself is this program's own
// (OfficeConnection).
#include "OfficeServer.h"

#include "CallWatchdog.h"
#include "NameResolution.h"
#include "OfficeConnection.h"
#include "UnoObjects.h"
#include "ValueConversion.h"
#include "platform/automation/AutomationError.h"

#include <com/sun/star/frame/XDesktop.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/reflection/InvocationTargetException.hpp>

namespace office {
namespace uno {
namespace {

class UnoStruct : public UnoValue {
public:
    explicit UnoStruct(std::shared_ptr<Connection> connection, Any value)
        : connection_(std::move(connection)), value_(std::move(value)) {}
    const Any& value() const override { return value_; }

    OleVariant invoke(CallKind kind, const QString& name, const OleVariant::Array& args) override {
        try {
            Reference<XIdlField2> field = fieldNamed(name);
            if (kind == CallKind::PropertyPut) {
                field->set(value_, convertTo(toAny(args.value(0)), typeOf(field->getType())));
                return {};
            }
            if (!args.isEmpty())
                throw AutomationError(QStringLiteral("Invalid number of parameters."));
            return fromAny(connection_, field->get(value_));
        } catch (const css::uno::Exception&) {
            rethrowAsAutomationError();
        }
    }

private:
    Reference<XIdlField2> fieldNamed(const QString& name) {
        const OUString wanted = toOUString(name);
        const Reference<XIdlClass> cls = classOf(value_.getValueTypeName());
        const auto fields = cls->getFields();
        for (const auto& field : fields)
            if (field->getName().equalsIgnoreAsciiCase(wanted))
                return Reference<XIdlField2>(field, UNO_QUERY_THROW);
        throw AutomationError(QStringLiteral("Method '%1' not supported by automation object").arg(name));
    }

    std::shared_ptr<Connection> connection_;
    Any value_;
};

class UnoObject : public UnoValue {
public:
    UnoObject(std::shared_ptr<Connection> connection, Any value)
        : connection_(std::move(connection)), held_(std::make_unique<Any>(std::move(value))) {}
    ~UnoObject() override {
        if (programExiting())
            (void)held_.release(); // see ~Connection
    }
    const Any& value() const override { return value_; }

    OleVariant invoke(CallKind kind, const QString& name, const OleVariant::Array& args) override {
        CallGuard guard(connection_->pid(), callTimeout());
        try {
            OleVariant result = invokeMember(kind, name, args);
            if (guard.fired())
                connection_->hung();
            return result;
        } catch (const std::exception&) {
            if (guard.fired())
                connection_->hung();
            throw;
        } catch (const css::lang::DisposedException&) {
            if (guard.fired())
                connection_->hung();
            connection_->lost();
            rethrowAsAutomationError();
        } catch (const css::uno::Exception&) {
            if (guard.fired())
                connection_->hung();
            rethrowAsAutomationError();
        }
    }

protected:
    std::shared_ptr<Connection> connection_;

private:
    OleVariant invokeMember(CallKind kind, const QString& name, const OleVariant::Array& args) {
        const QString key = cacheKey(kind, name, args.size());
        if (const Member* cached = connection_->cachedMember(key)) {
            const Member member = *cached;
            try {
                return run(member, args);
            } catch (const css::reflection::InvocationTargetException&) {
                throw; // the office ran the call and reports its own error
            } catch (const css::lang::DisposedException&) {
                throw;
            } catch (const css::uno::RuntimeException&) {
                // The office refused the object for the cached interface: another kind of object
                // behind the same type of reference. Resolve the name on this object instead.
                connection_->forgetMember(key);
            }
        }
        const Member member = resolveMember(*connection_, value_, kind, name, args.size());
        connection_->cacheMember(key, member);
        return run(member, args);
    }

    QString cacheKey(CallKind kind, const QString& name, qsizetype argc) const {
        return QStringLiteral("%1|%2|%3|%4")
            .arg(toQString(value_.getValueTypeName()))
            .arg(static_cast<int>(kind == CallKind::PropertyPut))
            .arg(argc)
            .arg(name.toLower());
    }

    OleVariant run(const Member& member, const OleVariant::Array& args) {
        switch (member.kind) {
        case Member::Kind::Method:
            return callMethod(member, args);
        case Member::Kind::Attribute:
            countRoundTrip();
            if (args.isEmpty())
                return fromAny(connection_, member.remoteField->get(value_));
            {
                Any target = value_;
                member.remoteField->set(target, convertTo(toAny(args[0]), member.valueType));
            }
            return {};
        case Member::Kind::PropertySet: {
            Sequence<Any> arguments(args.isEmpty() ? 1 : 2);
            Any* out = arguments.getArray();
            out[0] <<= member.memberName;
            if (!args.isEmpty())
                out[1] = convertTo(toAny(args[0]), member.valueType);
            countRoundTrip();
            return fromAny(connection_, member.remoteMethod->invoke(value_, arguments));
        }
        }
        return {};
    }

    OleVariant callMethod(const Member& member, const OleVariant::Array& args) {
        if (member.parameterTypes.getLength() != args.size())
            throw AutomationError(QStringLiteral("Invalid number of parameters."));
        Sequence<Any> arguments(args.size());
        Any* out = arguments.getArray();
        for (qsizetype i = 0; i < args.size(); ++i)
            out[i] = convertTo(toAny(args[i]), member.parameterTypes[i]);
        const bool terminating =
            member.interfaceName == "com.sun.star.frame.XDesktop" && member.memberName == "terminate";
        countRoundTrip();
        Any result;
        try {
            result = member.remoteMethod->invoke(value_, arguments);
        } catch (const css::uno::Exception&) {
            if (!terminating)
                throw;
            result <<= true; // the office went away while answering
        }
        if (terminating && result == Any(true))
            connection_->terminated();
        return fromAny(connection_, result);
    }

    std::unique_ptr<Any> held_;
    Any& value_ = *held_;
};

// The server object itself: the office's service manager, plus "Bridge_GetStruct".
class ServiceManager : public UnoObject {
public:
    explicit ServiceManager(std::shared_ptr<Connection> connection)
        : UnoObject(connection, Any(connection->serviceManager())) {}

    OleVariant invoke(CallKind kind, const QString& name, const OleVariant::Array& args) override {
        if (kind == CallKind::Method &&
            name.compare(QLatin1String("Bridge_GetStruct"), Qt::CaseInsensitive) == 0)
            return newStruct(args);
        return UnoObject::invoke(kind, name, args);
    }

private:
    OleVariant newStruct(const OleVariant::Array& args) {
        if (args.size() != 1)
            throw AutomationError(QStringLiteral("Invalid number of parameters."));
        const QString typeName = args[0].toString();
        const Reference<XIdlClass> cls = classOf(toOUString(typeName));
        if (!cls.is() || (cls->getTypeClass() != css::uno::TypeClass_STRUCT &&
                          cls->getTypeClass() != css::uno::TypeClass_EXCEPTION))
            throw AutomationError(QStringLiteral("Unknown struct type: %1").arg(typeName));
        Any value;
        cls->createObject(value);
        return OleVariant(std::make_shared<UnoStruct>(connection_, value));
    }
};

} // namespace

OleVariant wrapObject(const std::shared_ptr<Connection>& connection, const Any& object) {
    return OleVariant(std::make_shared<UnoObject>(connection, object));
}

OleVariant wrapStruct(const std::shared_ptr<Connection>& connection, const Any& value) {
    return OleVariant(std::make_shared<UnoStruct>(connection, value));
}

} // namespace uno

using namespace uno;

OleVariant createServiceManager() {
    try {
        return OleVariant(std::make_shared<ServiceManager>(Connection::joinOrStart()));
    } catch (const css::uno::Exception&) {
        rethrowAsAutomationError();
    }
}

uint64_t roundTrips() {
    return roundTripCount();
}

} // namespace office
