#include "BenchDisplay.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t g_xvfb = -1;

void endXvfb() {
    if (g_xvfb <= 0)
        return;
    ::kill(g_xvfb, SIGTERM);
    ::waitpid(g_xvfb, nullptr, 0);
    g_xvfb = -1;
}

bool connects(const QByteArray& path, bool abstract) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    if (size_t(path.size()) + offset >= sizeof address.sun_path) {
        ::close(fd);
        return false;
    }
    std::memcpy(address.sun_path + offset, path.constData(), size_t(path.size()));
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + size_t(path.size()));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    ::close(fd);
    return ok;
}

// True when DISPLAY names a local X server that accepts a connection; a remote display (host:N) is
// trusted as it is.
bool displayAnswers(const QString& display) {
    static const QRegularExpression local(QStringLiteral("^(?:unix)?:(\\d+)(?:\\.\\d+)?$"));
    const QRegularExpressionMatch match = local.match(display);
    if (!match.hasMatch())
        return !display.isEmpty();
    const QByteArray socket = "/tmp/.X11-unix/X" + match.captured(1).toLatin1();
    return connects(socket, false) || connects(socket, true);
}

// Starts Xvfb on a free display of its own choosing; the display's name, or empty when it can't start.
QString startXvfb() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty())
        return {};
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const QByteArray programPath = program.toLocal8Bit();
    const QByteArray fdText = QByteArray::number(pipeFds[1]);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return {};
    }
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM); // never outlives the benchmark
        ::close(pipeFds[0]);
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(quiet, STDERR_FILENO);
        }
        ::execl(programPath.constData(), "Xvfb", "-displayfd", fdText.constData(), "-screen", "0",
                "1280x1024x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    g_xvfb = child;
    std::atexit(endXvfb);
    // Xvfb writes the display number once it accepts connections.
    QByteArray number;
    pollfd wait{pipeFds[0], POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&wait, 1, 15000);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[32];
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        number.append(buffer, got);
        if (number.contains('\n'))
            break;
    }
    ::close(pipeFds[0]);
    number = number.trimmed();
    if (number.isEmpty()) {
        endXvfb();
        return {};
    }
    return u':' + QString::fromLatin1(number);
}

} // namespace

QString chooseBenchDisplay() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return QStringLiteral("QT_QPA_PLATFORM=%1 as given").arg(qEnvironmentVariable("QT_QPA_PLATFORM"));
    const QString display = qEnvironmentVariable("DISPLAY");
    if (displayAnswers(display)) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return QStringLiteral("X display %1").arg(display);
    }
    const QString started = startXvfb();
    if (!started.isEmpty()) {
        qputenv("DISPLAY", started.toLatin1());
        qputenv("QT_QPA_PLATFORM", "xcb");
        return QStringLiteral("Xvfb started on %1").arg(started);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return display.isEmpty() ? QStringLiteral("no X display and no Xvfb")
                             : QStringLiteral("X display %1 does not answer, and no Xvfb").arg(display);
}
