/*
 * Keeps a table that maps normalised program identifiers to factories. It is built on first use
 * with the office's service manager in it. CreateOleObject looks up a factory and calls it, and
 * ScopedServer swaps one in for its lifetime.
 */
#include "Automation.h"

#include "AutomationError.h"
#include "uno/OfficeServer.h"

#include <QHash>

namespace automation {
namespace {

QHash<QString, ServerFactory>& servers() {
    static QHash<QString, ServerFactory> table{
        {QStringLiteral("com.sun.star.servicemanager"), &office::createServiceManager}};
    return table;
}

// " Com.Sun.Star.ServiceManager " and the registered key both normalise to the same text.
QString key(const QString& progId) {
    return progId.trimmed().toLower();
}

} // namespace

ServerFactory registerServer(const QString& progId, ServerFactory factory) {
    ServerFactory previous = servers().value(key(progId));
    servers().insert(key(progId), std::move(factory));
    return previous;
}

void unregisterServer(const QString& progId) {
    servers().remove(key(progId));
}

ScopedServer::ScopedServer(const QString& progId, ServerFactory factory)
    : progId_(progId), previous_(registerServer(progId, std::move(factory))) {}

ScopedServer::~ScopedServer() {
    // An empty previous factory means none was registered, so the identifier is removed.
    if (previous_)
        registerServer(progId_, std::move(previous_));
    else
        unregisterServer(progId_);
}

} // namespace automation

OleVariant CreateOleObject(const QString& progId) {
    const automation::ServerFactory factory = automation::servers().value(automation::key(progId));
    if (!factory)
        throw UnknownProgIdError(progId);
    return factory();
}
