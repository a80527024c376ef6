#include "OfficeProcess.h"

#include "platform/automation/AutomationError.h"

#include <QByteArrayList>
#include <QElapsedTimer>
#include <QThread>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace office {
namespace {

// Exit code of soffice.bin asking its launcher to start it again (first start with a fresh profile).
constexpr int kRestartRequested = 81;

bool g_exiting = false;

// Processes still running. Never destroyed: server objects held in static storage may end after it.
// At exit nothing is stopped from here: an office still running then dies with this process (the death
// signal below), after the UNO runtime is gone, so that no bridge thread runs during static destruction.
class LiveOffices {
public:
    void add(pid_t pid) { pids_.insert(pid); }
    void remove(pid_t pid) { pids_.erase(pid); }
    int count() const { return static_cast<int>(pids_.size()); }

private:
    std::set<pid_t> pids_;
};

LiveOffices& liveOffices() {
    static LiveOffices* offices = [] {
        std::atexit([] { g_exiting = true; });
        return new LiveOffices;
    }();
    return *offices;
}

// A UTF-8 character set, so that file names outside ASCII reach the file system. (A locale that is not
// installed, such as ru_RU.UTF-8 on a bare system, would leave the office unable to write such names;
// the Russian regional settings are set in the profile instead.)
QByteArrayList officeEnvironment() {
    QByteArrayList env;
    for (char** item = environ; *item; ++item) {
        const QByteArray entry(*item);
        if (!entry.startsWith("LC_ALL=") && !entry.startsWith("LANG=") && !entry.startsWith("LANGUAGE="))
            env << entry;
    }
    env << "LC_ALL=C.UTF-8"
        << "LANG=C.UTF-8";
    return env;
}

std::vector<char*> pointers(QByteArrayList& items) {
    std::vector<char*> result;
    for (QByteArray& item : items)
        result.push_back(item.data());
    result.push_back(nullptr);
    return result;
}

} // namespace

OfficeProcess::OfficeProcess(const QString& program, const QString& profileUrl, const QString& acceptString)
    : program_(program), profileUrl_(profileUrl), acceptString_(acceptString) {
    spawn();
}

OfficeProcess::~OfficeProcess() {
    stop();
}

void OfficeProcess::spawn() {
    QByteArrayList args{program_.toLocal8Bit(),
                        "--headless",
                        "--invisible",
                        "--nologo",
                        "--norestore",
                        "--nodefault",
                        "--nolockcheck",
                        "-env:UserInstallation=" + profileUrl_.toUtf8(),
                        "--accept=" + acceptString_.toUtf8()};
    QByteArrayList env = officeEnvironment();
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);
    const pid_t parent = ::getpid();
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);

    const pid_t pid = ::fork();
    if (pid < 0) {
        if (devNull >= 0)
            ::close(devNull);
        throw AutomationError(QStringLiteral("Cannot start the office suite: %1").arg(qt_error_string(errno)),
                              ErrorKind::OfficeNotStarted);
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        // A group of its own: Ctrl+C in the terminal a command runs in is the command's to handle (stop
        // before the next line), not a kill of its office in the middle of a call.
        ::setpgid(0, 0);
        if (devNull >= 0) {
            ::dup2(devNull, STDIN_FILENO);
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO);
        }
        ::close_range(3, ~0U, 0);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (devNull >= 0)
        ::close(devNull);
    pid_ = pid;
    liveOffices().add(pid_);
}

void OfficeProcess::checkStarting() {
    if (pid_ < 0)
        throw AutomationError(QStringLiteral("The office suite is not running"), ErrorKind::OfficeNotStarted);
    int status = 0;
    const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
    if (ended != pid_)
        return;
    liveOffices().remove(pid_);
    pid_ = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == kRestartRequested) {
        spawn();
        return;
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    throw AutomationError(QStringLiteral("The office suite ended while starting (exit code %1)").arg(code),
                          ErrorKind::OfficeNotStarted);
}

bool OfficeProcess::running() {
    return !waitForExit(0);
}

bool OfficeProcess::waitForExit(int timeoutMs) {
    if (pid_ < 0)
        return true;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const pid_t ended = ::waitpid(pid_, nullptr, WNOHANG);
        if (ended == pid_ || (ended < 0 && errno == ECHILD)) {
            liveOffices().remove(pid_);
            pid_ = -1;
            return true;
        }
        if (timer.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(5);
    }
}

void OfficeProcess::stop() {
    if (pid_ < 0)
        return;
    ::kill(pid_, SIGTERM);
    if (waitForExit(5000))
        return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    liveOffices().remove(pid_);
    pid_ = -1;
}

bool programExiting() {
    return g_exiting;
}

int liveOfficeCount() {
    return liveOffices().count();
}

} // namespace office
