#pragma once

// The connection to this program's own office: the office process it started (with a profile slot no
// other program uses), the UNO bridge to it, its time limits, and the caches of resolved names.
#include "NameResolution.h"
#include "OfficeProcess.h"
#include "UnoRuntime.h"

#include <QHash>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <memory>

namespace office::uno {

class Connection : public std::enable_shared_from_this<Connection> {
public:
    // The running office, else the one started in the background, else a new one; connected.
    static std::shared_ptr<Connection> joinOrStart();
    // Starts the office process without waiting for it; connectOnce connects to it later.
    Connection(const QString& program, const QString& profileFolder);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects to the started office within the start time limit (an office that does not get there is
    // killed and raises AutomationError with ErrorKind::OfficeNotStarted).
    void connectOnce();
    // The start took longer than its limit.
    bool timedOut() const { return timedOut_; }
    // The process still runs (or was started again after the restart a fresh profile asks for) and was
    // started with this program and profile.
    bool startedAs(const QString& program, const QString& profile);
    // Where the office accepts connections.
    const QString& url() const { return url_; }

    const Reference<css::lang::XMultiServiceFactory>& serviceManager() const { return serviceManager_; }
    const Member* cachedMember(const QString& key) const;
    void cacheMember(const QString& key, const Member& member) { members_.insert(key, member); }
    void forgetMember(const QString& key) { members_.remove(key); }
    Reference<XIdlMethod> remoteMethod(const OUString& interfaceName, const OUString& methodName);
    Reference<XIdlField2> remoteField(const OUString& interfaceName, const OUString& fieldName);
    // The office was told to terminate: wait for it to end and let the next connection start a new one.
    void terminated();
    // Ends the office now, the orderly way (its documents closed), whoever still holds its objects.
    void end();
    // The bridge to the office broke: the office died or is dying. Make sure it is gone so the next
    // server starts a new one and two offices never run side by side.
    void lost();
    // A call got no answer in time and the watchdog killed the office: reap it and say so.
    [[noreturn]] void hung();
    // False once the office process has ended (told to, or by a crash of its own).
    bool alive() { return !terminated_ && !lost_ && process_->running(); }
    pid_t pid() const { return process_ ? process_->pid() : -1; }

private:
    void connect(const QString& pipeName);
    void terminateOrderly();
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

    QString program_;
    QString profile_;
    QString pipeName_;
    QString url_;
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
    bool lost_ = false;
    bool timedOut_ = false;
};

// The connection objects use until it ends (never destroyed: server objects in static storage may
// outlive ordinary statics).
std::weak_ptr<Connection>& currentConnection();

} // namespace office::uno
