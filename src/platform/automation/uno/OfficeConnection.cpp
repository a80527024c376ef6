#include "OfficeConnection.h"

#include "CallWatchdog.h"
#include "OfficeServer.h"
#include "platform/automation/AutomationError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <QUuid>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/frame/XDesktop.hpp>
#include <com/sun/star/util/XCloseable.hpp>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <unistd.h>

namespace office {
namespace {

const QString kDefaultProgram = QStringLiteral("/usr/lib/libreoffice/program/soffice.bin");
constexpr int kDefaultCallTimeoutMs = 60000;
constexpr int kDefaultStartTimeoutMs = 30000;

QString g_profileFolder;
QString g_programPath;
std::atomic<int> g_callTimeoutMs{kDefaultCallTimeoutMs};
std::atomic<int> g_startTimeoutMs{kDefaultStartTimeoutMs};
std::atomic<bool> g_keepIdle{false};

} // namespace

namespace uno {
namespace {

// An office started ahead of need (startInBackground), not yet connected; the next server takes it.
// Never destroyed: at exit the office dies with this program.
std::shared_ptr<Connection>& warmConnection() {
    static auto* warm = new std::shared_ptr<Connection>;
    return *warm;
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

} // namespace

std::weak_ptr<Connection>& currentConnection() {
    static auto* current = new std::weak_ptr<Connection>;
    return *current;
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
    url_ = QStringLiteral("uno:pipe,name=%1;urp;StarOffice.ComponentContext").arg(pipeName);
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
            countRoundTrip(4);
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
    // Nobody holds the office any more: end it the orderly way, the process owner kills it otherwise.
    terminateOrderly();
    serviceManager_.clear();
    remoteContext_.clear();
    if (process_ && !process_->waitForExit(3000))
        process_->stop();
}

void Connection::terminateOrderly() {
    if (terminated_ || lost_ || !serviceManager_.is())
        return;
    // Documents still open are closed first (unsaved changes are lost either way): terminating over an
    // open document would leave its lock file beside it.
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

void Connection::end() {
    terminateOrderly();
    terminated();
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

bool Connection::startedAs(const QString& program, const QString& profile) {
    if (program != program_ || profile != profile_ || !process_)
        return false;
    try {
        process_->checkStarting();
    } catch (const AutomationError&) {
        return false;
    }
    return process_->pid() > 0;
}

void Connection::lost() {
    if (lost_)
        return;
    lost_ = true;
    if (!process_->waitForExit(3000))
        process_->stop();
}

void Connection::hung() {
    lost();
    throw AutomationError(QStringLiteral("The office suite did not answer within %1 s and was ended")
                              .arg(callTimeout() / 1000.0),
                          ErrorKind::OfficeHung);
}

} // namespace uno

using uno::Connection;
using uno::currentConnection;
using uno::warmConnection;

namespace {

// The first profile slot "<base>-N" that no running program holds: its lock file "<base>-N.lock" is
// locked (flock) for the rest of this program's life, so no other program starts an office on that
// profile (two offices on one profile hand over to each other, and the second program would then drive,
// close and end the first one's office). A lock dies with its program, also when it crashes.
struct ProfileSlot {
    QString base;
    QString folder;
    int lockFd = -1;
};

ProfileSlot lockProfileSlot(const QString& base) {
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

} // namespace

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

void setKeepIdle(bool keep) {
    g_keepIdle = keep;
}

bool keepsIdle() {
    return g_keepIdle;
}

bool holdIdle() {
    if (!g_keepIdle)
        return false;
    auto running = currentConnection().lock();
    if (!running || !running->alive())
        return false;
    warmConnection() = std::move(running);
    return true;
}

void endIdle() {
    // Wrappers of the office's objects may still hold the connection: end the office itself.
    if (const auto held = std::move(warmConnection()))
        held->end();
    warmConnection().reset();
}

qint64 processId() {
    if (auto running = currentConnection().lock(); running && running->alive())
        return running->pid();
    return warmConnection() ? warmConnection()->pid() : -1;
}

QString connectionUrl() {
    const auto running = currentConnection().lock();
    return running && running->alive() ? running->url() : QString();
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

int runningOffices() {
    return liveOfficeCount();
}

} // namespace office
