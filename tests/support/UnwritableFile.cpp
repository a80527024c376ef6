#include "UnwritableFile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Sets or clears the immutable attribute; the error text when the file system or privileges refuse.
QString setImmutable(const QByteArray& path, bool on) {
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    int flags = 0;
    QString error;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
    } else {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)
            error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ::close(fd);
    return error;
}

// The proof: opening for writing fails (nothing is written when it does not).
bool refusesWriting(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    ::close(fd);
    return false;
}

} // namespace

UnwritableFile::UnwritableFile(const QString& path) : path_(path) {
    const QByteArray native = QFile::encodeName(path);
    const QString immutableError = setImmutable(native, true);
    if (immutableError.isEmpty()) {
        how_ = How::Immutable;
    } else if (::geteuid() != 0) {
        if (QFile::setPermissions(path,
                                  QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther))
            how_ = How::Permissions;
    }
    if (how_ != How::None && !refusesWriting(native)) {
        undo();
        whyNot_ = QStringLiteral("%1 stays writable for this process even so").arg(path);
        return;
    }
    if (how_ == How::None)
        whyNot_ =
            QStringLiteral("no file this process can't write: the immutable attribute was refused for %1 "
                           "(%2: the file system lacks it, or the process lacks CAP_LINUX_IMMUTABLE), "
                           "and as the superuser it ignores read-only permissions")
                .arg(path, immutableError);
}

UnwritableFile::~UnwritableFile() {
    undo();
}

void UnwritableFile::undo() {
    if (how_ == How::Immutable)
        setImmutable(QFile::encodeName(path_), false);
    else if (how_ == How::Permissions)
        QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ReadGroup | QFileDevice::ReadOther);
    how_ = How::None;
}
