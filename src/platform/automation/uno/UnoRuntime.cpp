#include "UnoRuntime.h"

#include "platform/automation/AutomationError.h"

#include <QHash>
#include <com/sun/star/reflection/InvocationTargetException.hpp>
#include <com/sun/star/reflection/theCoreReflection.hpp>
#include <com/sun/star/script/Converter.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/exc_hlp.hxx>
#include <rtl/bootstrap.hxx>

#include <atomic>
#include <csignal>

namespace office::uno {
namespace {

const char kFundamentalRc[] = "vnd.sun.star.pathname:/usr/lib/libreoffice/program/fundamentalrc";

std::atomic<uint64_t> g_roundTrips{0};

} // namespace

void countRoundTrip(uint64_t count) {
    g_roundTrips += count;
}

uint64_t roundTripCount() {
    return g_roundTrips.load();
}

OUString toOUString(const QString& text) {
    return OUString(reinterpret_cast<const sal_Unicode*>(text.utf16()), text.size());
}

QString toQString(const OUString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getStr()), text.getLength());
}

// ---------------------------------------------------------------- local UNO runtime

namespace {

// A write to the pipe of an office that has died would otherwise end this program with SIGPIPE instead
// of failing the call with an error the clerk can read.
void ignoreBrokenPipes() {
    struct sigaction current {};
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        ::signal(SIGPIPE, SIG_IGN);
}

} // namespace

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

[[noreturn]] void rethrowAsAutomationError(ErrorKind kind) {
    throw AutomationError(messageOf(cppu::getCaughtException()), kind);
}

} // namespace office::uno
