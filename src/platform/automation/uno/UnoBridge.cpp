// The office's automation server over UNO. Every call is resolved by name at the moment of the call
// against the UNO type library held in this process (names matched without regard to case) and sent
// through the office's own core reflection as one remote call. Resolutions are cached per (type of the
// reference, kind, name, argument count), so a repeated call costs one round trip.
#include "OfficeServer.h"

#include "CallWatchdog.h"
#include "OfficeProcess.h"
#include "platform/automation/AutomationError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <com/sun/star/beans/Property.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/beans/XPropertySetInfo.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/frame/XDesktop.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/lang/XTypeProvider.hpp>
#include <com/sun/star/reflection/InvocationTargetException.hpp>
#include <com/sun/star/reflection/XIdlClass.hpp>
#include <com/sun/star/reflection/XIdlField2.hpp>
#include <com/sun/star/reflection/XIdlMethod.hpp>
#include <com/sun/star/reflection/XIdlReflection.hpp>
#include <com/sun/star/reflection/theCoreReflection.hpp>
#include <com/sun/star/script/Converter.hpp>
#include <com/sun/star/script/XTypeConverter.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/exc_hlp.hxx>
#include <rtl/bootstrap.hxx>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/file.h>
#include <unistd.h>

namespace office {

namespace css = com::sun::star;
using css::reflection::XIdlClass;
using css::reflection::XIdlField2;
using css::reflection::XIdlMethod;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::Type;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using css::uno::XInterface;
using rtl::OUString;

namespace {

const QString kDefaultProgram = QStringLiteral("/usr/lib/libreoffice/program/soffice.bin");
const char kFundamentalRc[] = "vnd.sun.star.pathname:/usr/lib/libreoffice/program/fundamentalrc";
constexpr int kDefaultCallTimeoutMs = 60000;
constexpr int kDefaultStartTimeoutMs = 30000;

QString g_profileFolder;
std::atomic<int> g_callTimeoutMs{kDefaultCallTimeoutMs};
std::atomic<int> g_startTimeoutMs{kDefaultStartTimeoutMs};
QString g_programPath;
std::atomic<uint64_t> g_roundTrips{0};

void countRoundTrip() {
    ++g_roundTrips;
}

OUString toOUString(const QString& text) {
    return OUString(reinterpret_cast<const sal_Unicode*>(text.utf16()), text.size());
}

QString toQString(const OUString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getStr()), text.getLength());
}

// ---------------------------------------------------------------- local UNO runtime

// The client's own UNO context, with the office's full type library (without it the first late-bound
// calls dispose the bridge). Created once and never destroyed: remote references may outlive statics.
struct LocalRuntime {
    Reference<css::uno::XComponentContext> context;
    Reference<css::reflection::XIdlReflection> reflection;
    Reference<css::script::XTypeConverter> converter;
};

// A write to the pipe of an office that has died would otherwise end this program with SIGPIPE instead
// of failing the call with an error the clerk can read.
void ignoreBrokenPipes() {
    struct sigaction current {};
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        ::signal(SIGPIPE, SIG_IGN);
}

LocalRuntime& runtime() {
    static LocalRuntime* local = [] {
        ignoreBrokenPipes();
        rtl::Bootstrap::set("URE_BOOTSTRAP", OUString::createFromAscii(kFundamentalRc));
        auto* r = new LocalRuntime;
        r->context = cppu::defaultBootstrap_InitialComponentContext();
        r->reflection = css::reflection::theCoreReflection::get(r->context);
        r->converter = css::script::Converter::create(r->context);
        return r;
    }();
    return *local;
}

Reference<XIdlClass> classOf(const OUString& typeName) {
    static auto& classes = *new QHash<QString, Reference<XIdlClass>>;
    const QString key = toQString(typeName);
    auto found = classes.constFind(key);
    if (found != classes.constEnd())
        return *found;
    Reference<XIdlClass> cls = runtime().reflection->forName(typeName);
    classes.insert(key, cls);
    return cls;
}

// ---------------------------------------------------------------- errors

QString messageOf(const Any& exception) {
    css::reflection::InvocationTargetException wrapped;
    if (exception >>= wrapped)
        return messageOf(wrapped.TargetException);
    css::uno::Exception e;
    if ((exception >>= e) && !e.Message.isEmpty())
        return toQString(e.Message);
    return toQString(exception.getValueTypeName());
}

[[noreturn]] void rethrowAsAutomationError(ErrorKind kind = ErrorKind::OfficeFailed) {
    throw AutomationError(messageOf(cppu::getCaughtException()), kind);
}

// ---------------------------------------------------------------- connection to one office

class Connection;
OleVariant fromAny(const std::shared_ptr<Connection>& connection, const Any& value);
Any toAny(const OleVariant& value);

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

class Connection : public std::enable_shared_from_this<Connection> {
public:
    // The running office, else the one started in the background, else a new one; connected.
    static std::shared_ptr<Connection> joinOrStart();
    // Starts the office process without waiting for it; connectOnce connects to it later.
    Connection(const QString& program, const QString& profileFolder);
    void connectOnce();
    // The start took longer than its limit.
    bool timedOut() const { return timedOut_; }
    // The process still runs (or was started again after the restart a fresh profile asks for) and was
    // started with this program and profile.
    bool startedAs(const QString& program, const QString& profile) {
        if (program != program_ || profile != profile_ || !process_)
            return false;
        try {
            process_->checkStarting();
        } catch (const AutomationError&) {
            return false;
        }
        return process_->pid() > 0;
    }
    ~Connection();

    const Reference<css::lang::XMultiServiceFactory>& serviceManager() const { return serviceManager_; }
    const Member* cachedMember(const QString& key) const;
    void cacheMember(const QString& key, const Member& member) { members_.insert(key, member); }
    void forgetMember(const QString& key) { members_.remove(key); }
    Reference<XIdlMethod> remoteMethod(const OUString& interfaceName, const OUString& methodName);
    Reference<XIdlField2> remoteField(const OUString& interfaceName, const OUString& fieldName);
    // The office was told to terminate: wait for it to end and let the next connection start a new one.
    void terminated();
    // The bridge to the office broke: the office died or is dying. Make sure it is gone so the next
    // server starts a new one and two offices never run side by side.
    void lost() {
        if (lost_)
            return;
        lost_ = true;
        if (!process_->waitForExit(3000))
            process_->stop();
    }
    // False once the office process has ended (told to, or by a crash of its own).
    bool alive() { return !terminated_ && !lost_ && process_->running(); }
    pid_t pid() const { return process_ ? process_->pid() : -1; }
    // A call got no answer in time and the watchdog killed the office: reap it and say so.
    [[noreturn]] void hung() {
        lost();
        throw AutomationError(QStringLiteral("The office suite did not answer within %1 s and was ended")
                                  .arg(callTimeout() / 1000.0),
                              ErrorKind::OfficeHung);
    }

private:
    void connect(const QString& pipeName);
    QString pipeName_;
    bool timedOut_ = false;
    QString program_;
    QString profile_;
    Reference<XIdlClass> remoteClass(const OUString& interfaceName);

    // Everything that refers to the office, on the heap so that it can be left alone at program exit.
    struct Remote {
        Reference<css::uno::XComponentContext> context;
        Reference<css::lang::XMultiServiceFactory> serviceManager;
        Reference<css::reflection::XIdlReflection> reflection;
        QHash<QString, Reference<XIdlClass>> classes;
        QHash<QString, Reference<XIdlMethod>> methods;
        QHash<QString, Reference<XIdlField2>> fields;
        QHash<QString, Member> members;
    };

    std::unique_ptr<OfficeProcess> process_;
    std::unique_ptr<Remote> remote_ = std::make_unique<Remote>();
    Reference<css::uno::XComponentContext>& remoteContext_ = remote_->context;
    Reference<css::lang::XMultiServiceFactory>& serviceManager_ = remote_->serviceManager;
    Reference<css::reflection::XIdlReflection>& remoteReflection_ = remote_->reflection;
    QHash<QString, Reference<XIdlClass>>& remoteClasses_ = remote_->classes;
    QHash<QString, Reference<XIdlMethod>>& remoteMethods_ = remote_->methods;
    QHash<QString, Reference<XIdlField2>>& remoteFields_ = remote_->fields;
    QHash<QString, Member>& members_ = remote_->members;
    bool terminated_ = false;

public:
    QString url; // where the office accepts connections
    bool lost_ = false;
};

// Never destroyed: server objects in static storage may outlive ordinary statics.
std::weak_ptr<Connection>& currentConnection() {
    static auto* current = new std::weak_ptr<Connection>;
    return *current;
}

// An office started ahead of need (startInBackground), not yet connected; the next server takes it.
// Never destroyed: at exit the office dies with this program.
std::shared_ptr<Connection>& warmConnection() {
    static auto* warm = new std::shared_ptr<Connection>;
    return *warm;
}

std::shared_ptr<Connection> Connection::joinOrStart() {
    if (auto running = currentConnection().lock(); running && running->alive())
        return running;
    const QString program = programPath();
    if (!QFileInfo(program).isExecutable())
        throw AutomationError(QStringLiteral("The office suite is not installed: %1 not found").arg(program),
                              ErrorKind::OfficeMissing);
    const QString profile = profileFolder();
    std::shared_ptr<Connection> started = std::move(warmConnection());
    warmConnection().reset();
    if (started && !started->startedAs(program, profile))
        started.reset(); // died while idle, or meant for another profile: ended and reaped here
    if (started) {
        try {
            started->connectOnce();
        } catch (const AutomationError&) {
            if (started->timedOut())
                throw;
            started.reset(); // it died just now: start another
        }
    }
    if (!started) {
        started.reset(new Connection(program, profile));
        started->connectOnce();
    }
    currentConnection() = started;
    return started;
}
// The profile's regional settings: Russian, so that numbers read as text carry a decimal comma.
void setRussianLocale(const QString& profileFolder) {
    static const QByteArray kItem = "<item oor:path=\"/org.openoffice.Setup/L10N\"><prop "
                                    "oor:name=\"ooSetupSystemLocale\" oor:op=\"fuse\">"
                                    "<value>ru-RU</value></prop></item>\n";
    const QString path = profileFolder + QStringLiteral("/user/registrymodifications.xcu");
    QFile file(path);
    QByteArray content;
    if (file.open(QIODevice::ReadOnly))
        content = file.readAll();
    file.close();
    if (content.contains(kItem))
        return;
    if (content.isEmpty())
        content = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                  "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                  "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n</oor:items>\n";
    const qsizetype end = content.lastIndexOf("</oor:items>");
    if (end < 0)
        return; // not a file the office wrote: leave it alone
    content.insert(end, kItem);
    QDir().mkpath(profileFolder + QStringLiteral("/user"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        throw AutomationError(QStringLiteral("Cannot write the office profile %1").arg(path),
                              ErrorKind::OfficeNotStarted);
}

Connection::Connection(const QString& program, const QString& profileFolder) {
    if (!QDir().mkpath(profileFolder))
        throw AutomationError(QStringLiteral("Cannot create the office profile folder %1").arg(profileFolder),
                              ErrorKind::OfficeNotStarted);
    setRussianLocale(profileFolder);
    const QString profileUrl =
        QUrl::fromLocalFile(QFileInfo(profileFolder).absoluteFilePath()).toString(QUrl::FullyEncoded);
    const QString pipeName =
        QStringLiteral("mtimport_%1_%2").arg(::getpid()).arg(QUuid::createUuid().toString(QUuid::Id128));
    process_ = std::make_unique<OfficeProcess>(
        program, profileUrl, QStringLiteral("pipe,name=%1;urp;StarOffice.ComponentContext").arg(pipeName));
    url = QStringLiteral("uno:pipe,name=%1;urp;StarOffice.ComponentContext").arg(pipeName);
    pipeName_ = pipeName;
    program_ = program;
    profile_ = profileFolder;
}

void Connection::connectOnce() {
    if (!serviceManager_.is())
        connect(pipeName_);
}

void Connection::connect(const QString& pipeName) {
    try {
        auto resolver = css::bridge::UnoUrlResolver::create(runtime().context);
        const OUString url =
            toOUString(QStringLiteral("uno:pipe,name=%1;urp;StarOffice.ComponentContext").arg(pipeName));
        QElapsedTimer timer;
        timer.start();
        const int limit = startTimeout();
        auto notStarted = [&] {
            timedOut_ = true;
            process_->stop();
            return AutomationError(QStringLiteral("The office suite did not start within %1 s and was ended")
                                       .arg(limit / 1000.0),
                                   ErrorKind::OfficeNotStarted);
        };
        // The whole start, including an office that accepts the connection and then does not answer.
        std::optional<CallGuard> guard;
        pid_t watched = -1;
        auto watch = [&] {
            if (process_->pid() == watched)
                return;
            watched = process_->pid();
            guard.reset();
            guard.emplace(watched, std::max<int>(1, limit - int(timer.elapsed())));
        };
        watch();
        try {
            for (;;) {
                try {
                    remoteContext_.set(resolver->resolve(url), UNO_QUERY_THROW);
                    break;
                } catch (const css::connection::NoConnectException&) {
                    if (guard->fired() || timer.elapsed() > limit)
                        throw notStarted();
                    process_->checkStarting(); // a first start asks to be started again
                    watch();
                    QThread::msleep(20);
                }
            }
            serviceManager_.set(remoteContext_->getServiceManager(), UNO_QUERY_THROW);
            remoteReflection_.set(
                remoteContext_->getValueByName("/singletons/com.sun.star.reflection.theCoreReflection"),
                UNO_QUERY_THROW);
            g_roundTrips += 4;
        } catch (const css::uno::Exception&) {
            if (guard->fired())
                throw notStarted();
            throw;
        }
        if (guard->fired())
            throw notStarted();
    } catch (const css::uno::Exception&) {
        process_->stop();
        rethrowAsAutomationError(ErrorKind::OfficeNotStarted);
    }
}

void closeAll(const Reference<css::frame::XDesktop>& desktop) {
    const Reference<css::container::XEnumeration> open = desktop->getComponents()->createEnumeration();
    std::vector<Reference<css::util::XCloseable>> documents;
    while (open->hasMoreElements())
        documents.emplace_back(open->nextElement(), UNO_QUERY);
    for (const auto& document : documents) {
        try {
            if (document.is())
                document->close(true);
        } catch (const css::uno::Exception&) {
        }
    }
}

Connection::~Connection() {
    if (programExiting()) {
        // The UNO runtime may already be gone: touch nothing. The office dies with this process.
        (void)remote_.release();
        return;
    }
    members_.clear();
    remoteFields_.clear();
    remoteMethods_.clear();
    remoteClasses_.clear();
    remoteReflection_.clear();
    if (!terminated_ && serviceManager_.is()) {
        // Nobody holds the office any more: end it the orderly way, the process owner kills it otherwise.
        // Documents still open are closed first (unsaved changes are lost either way): terminating over
        // an open document would leave its lock file beside it.
        CallGuard guard(pid(), callTimeout()); // a hung office is killed instead of hanging the program
        try {
            Reference<css::frame::XDesktop> desktop(
                serviceManager_->createInstance(OUString("com.sun.star.frame.Desktop")), UNO_QUERY);
            if (desktop.is()) {
                closeAll(desktop);
                desktop->terminate();
            }
        } catch (...) {
        }
    }
    serviceManager_.clear();
    remoteContext_.clear();
    if (process_ && !process_->waitForExit(3000))
        process_->stop();
}

void Connection::terminated() {
    terminated_ = true;
    if (currentConnection().lock().get() == this)
        currentConnection().reset();
    if (!process_->waitForExit(10000))
        process_->stop();
}

const Member* Connection::cachedMember(const QString& key) const {
    auto found = members_.constFind(key);
    return found == members_.constEnd() ? nullptr : &*found;
}

Reference<XIdlClass> Connection::remoteClass(const OUString& interfaceName) {
    const QString key = toQString(interfaceName);
    auto found = remoteClasses_.constFind(key);
    if (found != remoteClasses_.constEnd())
        return *found;
    countRoundTrip();
    Reference<XIdlClass> cls = remoteReflection_->forName(interfaceName);
    if (!cls.is())
        throw AutomationError(QStringLiteral("The office does not know the type %1").arg(key));
    remoteClasses_.insert(key, cls);
    return cls;
}

Reference<XIdlMethod> Connection::remoteMethod(const OUString& interfaceName, const OUString& methodName) {
    const QString key = toQString(interfaceName + "::" + methodName);
    auto found = remoteMethods_.constFind(key);
    if (found != remoteMethods_.constEnd())
        return *found;
    const Reference<XIdlClass> cls = remoteClass(interfaceName);
    countRoundTrip();
    Reference<XIdlMethod> method = cls->getMethod(methodName);
    if (!method.is())
        throw AutomationError(QStringLiteral("The office does not know the method %1").arg(key));
    remoteMethods_.insert(key, method);
    return method;
}

Reference<XIdlField2> Connection::remoteField(const OUString& interfaceName, const OUString& fieldName) {
    const QString key = toQString(interfaceName + "::" + fieldName);
    auto found = remoteFields_.constFind(key);
    if (found != remoteFields_.constEnd())
        return *found;
    const Reference<XIdlClass> cls = remoteClass(interfaceName);
    countRoundTrip();
    Reference<XIdlField2> field(cls->getField(fieldName), UNO_QUERY);
    if (!field.is())
        throw AutomationError(QStringLiteral("The office does not know the attribute %1").arg(key));
    remoteFields_.insert(key, field);
    return field;
}

// ---------------------------------------------------------------- conversions

// The office reads these media descriptor entries only as 16-bit integers and silently ignores them
// otherwise: without this a macro execution mode would not apply and supplier macros could run.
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

// A dispatch value backed by a UNO value (an object of the office or a struct).
class UnoValue : public Dispatch {
public:
    virtual const Any& value() const = 0;
};

// An array of structs of one type travels as a sequence of that type: a parameter typed "any" (an event
// descriptor, a property's value) then receives what the office expects instead of a sequence of anys.
Any typedIfUniform(const Sequence<Any>& items) {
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

class UnoObject;
class UnoStruct;

OleVariant fromAny(const std::shared_ptr<Connection>& connection, const Any& value);

// ---------------------------------------------------------------- objects

Type typeOf(const Reference<XIdlClass>& cls) {
    return Type(cls->getTypeClass(), cls->getName());
}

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
        const Member member = resolve(kind, name, args.size());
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

    // ------------------------------------------------------------ name resolution

    Member resolve(CallKind kind, const QString& name, qsizetype argc) {
        const OUString wanted = toOUString(name);
        std::optional<Member> found = findInInterfaces({value_.getValueTypeName()}, kind, wanted, argc);
        if (!found)
            found = findInInterfaces(interfaceNames(), kind, wanted, argc);
        if (!found && (kind == CallKind::PropertyPut || argc == 0))
            found = findProperty(kind, wanted);
        if (!found)
            throw AutomationError(QStringLiteral("Method '%1' not supported by automation object").arg(name));
        if (found->kind == Member::Kind::Attribute)
            found->remoteField = connection_->remoteField(found->interfaceName, found->memberName);
        else if (found->kind == Member::Kind::Method)
            found->remoteMethod = connection_->remoteMethod(found->interfaceName, found->memberName);
        return *found;
    }

    std::vector<OUString> interfaceNames() {
        Reference<XInterface> object;
        value_ >>= object;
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

    static std::optional<Member> findInInterfaces(const std::vector<OUString>& interfaces, CallKind kind,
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

    // A method named `wanted`; with parameterCount >= 0 only one taking that many arguments.
    static std::optional<Member> findMethod(const OUString& iface, const OUString& wanted,
                                            int parameterCount) {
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
    static std::optional<Member> findPseudoProperty(const OUString& iface, CallKind kind,
                                                    const OUString& wanted) {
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

    std::optional<Member> findProperty(CallKind kind, const OUString& wanted) {
        Reference<XInterface> object;
        value_ >>= object;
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
            member.remoteMethod = connection_->remoteMethod(
                member.interfaceName,
                kind == CallKind::PropertyPut ? OUString("setPropertyValue") : OUString("getPropertyValue"));
            return member;
        }
        return std::nullopt;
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
        return OleVariant(std::make_shared<UnoObject>(connection, value));
    }
    case css::uno::TypeClass_STRUCT:
    case css::uno::TypeClass_EXCEPTION:
        return OleVariant(std::make_shared<UnoStruct>(connection, value));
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

} // namespace

// The first profile slot "<base>-N" that no running program holds: its lock file "<base>-N.lock" is
// locked (flock) for the rest of this program's life, so no other program starts an office on that
// profile (two offices on one profile hand over to each other, and the second program would then drive,
// close and end the first one's office). A lock dies with its program, also when it crashes.
struct ProfileSlot {
    QString base;
    QString folder;
    int lockFd = -1;
};

static ProfileSlot lockProfileSlot(const QString& base) {
    constexpr int kSlots = 64;
    QDir().mkpath(QFileInfo(base).absolutePath());
    for (int n = 1; n <= kSlots; ++n) {
        const QString folder = QStringLiteral("%1-%2").arg(base).arg(n);
        const QByteArray lockPath = QFile::encodeName(folder + QStringLiteral(".lock"));
        const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return {base, folder, fd}; // the descriptor stays open, and the lock held
        ::close(fd);
    }
    throw AutomationError(QStringLiteral("No free office profile among %1-1 to %1-%2").arg(base).arg(kSlots),
                          ErrorKind::OfficeNotStarted);
}

OleVariant createServiceManager() {
    try {
        return OleVariant(std::make_shared<ServiceManager>(Connection::joinOrStart()));
    } catch (const css::uno::Exception&) {
        rethrowAsAutomationError();
    }
}

QString profileFolder() {
    if (!g_profileFolder.isEmpty())
        return g_profileFolder;
    QString base = qEnvironmentVariable("MTIMPORT_OFFICE_PROFILE");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
               QStringLiteral("/mtimport/office-profile");
    // The slot is held until the program ends (or takes a slot under another base).
    static auto* held = new ProfileSlot;
    if (held->base != base) {
        if (held->lockFd >= 0)
            ::close(held->lockFd);
        *held = lockProfileSlot(base);
    }
    return held->folder;
}

void setProfileFolder(const QString& folder) {
    g_profileFolder = folder;
}

QString programPath() {
    return g_programPath.isEmpty() ? kDefaultProgram : g_programPath;
}

void setProgramPath(const QString& path) {
    g_programPath = path;
}

bool startInBackground() {
    if (auto running = currentConnection().lock(); running && running->alive())
        return true;
    try {
        const QString program = programPath();
        if (!QFileInfo(program).isExecutable())
            return false; // the next server says so
        const QString profile = profileFolder();
        if (warmConnection() && warmConnection()->startedAs(program, profile))
            return true;
        warmConnection().reset();
        warmConnection() = std::make_shared<Connection>(program, profile);
        return true;
    } catch (const std::exception&) {
        return false; // the next server tries again and reports what fails
    }
}

qint64 processId() {
    if (auto running = currentConnection().lock(); running && running->alive())
        return running->pid();
    return warmConnection() ? warmConnection()->pid() : -1;
}

QString connectionUrl() {
    const auto running = currentConnection().lock();
    return running && running->alive() ? running->url : QString();
}

void setCallTimeout(int milliseconds) {
    g_callTimeoutMs = milliseconds > 0 ? milliseconds : kDefaultCallTimeoutMs;
}

int callTimeout() {
    return g_callTimeoutMs;
}

void setStartTimeout(int milliseconds) {
    g_startTimeoutMs = milliseconds > 0 ? milliseconds : kDefaultStartTimeoutMs;
}

int startTimeout() {
    return g_startTimeoutMs;
}

uint64_t roundTrips() {
    return g_roundTrips.load();
}

int runningOffices() {
    return liveOfficeCount();
}

} // namespace office
