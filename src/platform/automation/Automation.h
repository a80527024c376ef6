#pragma once

#include "OleVariant.h"

#include <functional>

// Creates the automation object registered under a program identifier (matched without regard to case).
// Raises UnknownProgIdError for an identifier no server is registered under, and the server's own error
// when it cannot start.
OleVariant CreateOleObject(const QString& progId);

// The registry of automation servers. The office suite's server is registered under
// "com.sun.star.ServiceManager" from the start.
namespace automation {

using ServerFactory = std::function<OleVariant()>;

// Registers (or replaces) the server of a program identifier; returns the factory it replaced, if any.
ServerFactory registerServer(const QString& progId, ServerFactory factory);
void unregisterServer(const QString& progId);

// Puts a server in place for the lifetime of the object and restores the previous one afterwards
// (tests put a recording server under the office's identifier this way).
class ScopedServer {
public:
    ScopedServer(const QString& progId, ServerFactory factory);
    ~ScopedServer();
    ScopedServer(const ScopedServer&) = delete;
    ScopedServer& operator=(const ScopedServer&) = delete;

private:
    QString progId_;
    ServerFactory previous_;
};

} // namespace automation
