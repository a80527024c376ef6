#pragma once

// The client's own UNO runtime (started once, with the office's full type library), the text conversions
// between Qt and UNO, the office's error messages, and the count of remote calls. Only the office bridge
// includes this.
#include "platform/errors/AppError.h"

#include <QString>
#include <com/sun/star/reflection/XIdlClass.hpp>
#include <com/sun/star/reflection/XIdlField2.hpp>
#include <com/sun/star/reflection/XIdlMethod.hpp>
#include <com/sun/star/reflection/XIdlReflection.hpp>
#include <com/sun/star/script/XTypeConverter.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <cstdint>

namespace office::uno {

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

OUString toOUString(const QString& text);
QString toQString(const OUString& text);

// The client's own UNO context, with the office's full type library (without it the first late-bound
// calls dispose the bridge). Created once and never destroyed: remote references may outlive statics.
struct LocalRuntime {
    Reference<css::uno::XComponentContext> context;
    Reference<css::reflection::XIdlReflection> reflection;
    Reference<css::script::XTypeConverter> converter;
};
LocalRuntime& runtime();

// A type of the type library held here (cached).
Reference<XIdlClass> classOf(const OUString& typeName);

// The office's own message of a caught UNO exception (unwrapping an invocation's target exception).
QString messageOf(const Any& exception);
// Raises the UNO exception being handled as an AutomationError with the office's message.
[[noreturn]] void rethrowAsAutomationError(ErrorKind kind = ErrorKind::OfficeFailed);

// Remote calls made so far.
void countRoundTrip(uint64_t count = 1);
uint64_t roundTripCount();

} // namespace office::uno
