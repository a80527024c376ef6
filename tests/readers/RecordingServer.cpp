/*
 * Stands in for the office's ServiceManager so tests can check what late-bound calls were made.
 * Each Object appends every invocation to the server's shared call list, then raises a configured
 * failure, stores a property put, returns a configured answer, or hands out a new Object labelled
 * with the call's name.
 */
#include "RecordingServer.h"

#include "platform/automation/AutomationError.h"

namespace {

// Renders a put value for propertyRecords, e.g. 5 gives "int:5", a text gives "'text'", an object
// gives its label.
QString describe(const OleVariant& value) {
    switch (value.type()) {
    case OleVariant::Type::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case OleVariant::Type::Int32:
        return QStringLiteral("int:%1").arg(value.toInt());
    case OleVariant::Type::Double:
        return QStringLiteral("double:%1").arg(value.toDouble());
    case OleVariant::Type::String:
        return QStringLiteral("'%1'").arg(value.toString());
    case OleVariant::Type::Empty:
        return QStringLiteral("empty");
    case OleVariant::Type::Dispatch:
        return RecordingServer::labelOf(value);
    case OleVariant::Type::Array:
        return QStringLiteral("array");
    }
    return {};
}

} // namespace

RecordingServer::RecordingServer()
    : registration_(QStringLiteral("com.sun.star.ServiceManager"), [this]() -> OleVariant {
          if (failToCreate)
              throw AutomationError(QStringLiteral("Class not registered"));
          return OleVariant(std::make_shared<Object>(*this, QStringLiteral("ServiceManager")));
      }) {}

OleVariant RecordingServer::Object::invoke(CallKind kind, const QString& name,
                                           const OleVariant::Array& args) {
    // Recorded before the failure check, so a failing call still appears in calls.
    server_.calls.push_back({label_, kind, name, args});
    if (server_.failures.contains(name))
        throw AutomationError(server_.failures.value(name),
                              server_.failureKinds.value(name, ErrorKind::General));
    if (kind == CallKind::PropertyPut) {
        // A put never consults answers or failures' kinds beyond the check above.
        properties.insert(name, args.value(0));
        return {};
    }
    if (server_.answers.contains(name))
        return server_.answers.value(name);
    // E.g. an unanswered "GetSheets" yields an object labelled "GetSheets", so chained calls keep
    // being recorded.
    return OleVariant(std::make_shared<Object>(server_, name));
}

QStringList RecordingServer::callNames() const {
    QStringList names;
    for (const Call& call : calls)
        names << call.object + u'.' + call.name;
    return names;
}

QString RecordingServer::labelOf(const OleVariant& object) {
    auto* recorded = dynamic_cast<Object*>(object.dispatch().get());
    // Objects not made by this server give "?".
    return recorded ? recorded->label() : QStringLiteral("?");
}

QStringList RecordingServer::propertyRecords(const OleVariant& array) {
    QStringList records;
    for (const OleVariant& element : array.elements()) {
        auto* record = dynamic_cast<Object*>(element.dispatch().get());
        records << record->properties.value(QStringLiteral("Name")).toString() + u'=' +
                       describe(record->properties.value(QStringLiteral("Value")));
    }
    return records;
}
