/*
 * Creates new files under hidden temporary names in one folder and then publishes them together.
 * stage hands out a fresh temporary path for each final name. publish syncs every temporary
 * through the sync callback, moves each to its final name without replacing an existing file, then
 * syncs the folder. If publishing fails, files already moved are removed again; the destructor
 * removes temporaries that were never published.
 */
#include "StagedFiles.h"

#include "platform/errors/AppError.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// These errors mean the file system offers no hard links, not that the name is taken; they switch
// the move to a rename.
bool hardLinksUnsupported(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

// link() fails when the new name exists, whatever it is, where a plain rename would replace it. File systems
// without hard links (FAT, some network shares) get Qt's rename, which checks for the new name first.
void moveWithoutReplacing(const QString& from, const QString& to) {
    // After the link the file has both names, and removing the old name leaves only the final one.
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) {
        QFile::remove(from);
        return;
    }
    const int error = errno;
    // Without hard links, a name already taken, including a dangling symlink, is refused before
    // any rename is tried.
    if (error == EEXIST || (hardLinksUnsupported(error) && pathIsTaken(to)))
        throw AppError(QStringLiteral("Файл %1 уже существует").arg(shown(to)));
    if (hardLinksUnsupported(error)) {
        QFile file(from);
        if (file.rename(to))
            return;
        throw AppError(QStringLiteral("Не удалось создать файл %1: %2").arg(shown(to), file.errorString()));
    }
    throw AppError(QStringLiteral("Не удалось создать файл %1: %2")
                       .arg(shown(to), QString::fromLocal8Bit(strerror(error))));
}

} // namespace

void syncToDisk(const QString& path) {
    // A read-only descriptor is enough for fsync on a file or a folder. errno is saved before
    // close can change it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (!synced)
        throw AppError(QStringLiteral("Не удалось записать на диск %1: %2")
                           .arg(shown(path), QString::fromLocal8Bit(strerror(error))));
}

bool pathIsTaken(const QString& path) {
    const QFileInfo info(path);
    // A dangling symlink makes exists() false, so isSymLink() is also needed to count its name as
    // taken.
    return info.exists() || info.isSymLink();
}

StagedFiles::StagedFiles(const QString& folder, Sync sync) : folder_(folder), sync_(std::move(sync)) {}

StagedFiles::~StagedFiles() {
    removeTemporaries();
}

QString StagedFiles::stage(const QString& finalName) {
    // Not QTemporaryFile: it makes owner-only files, while these must get the usual permissions (umask).
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const QString suffix = QString::number(QRandomGenerator::global()->generate(), 36);
        const QString tempPath = folder_.filePath(QStringLiteral(".%1.%2.tmp").arg(finalName, suffix));
        QFile temp(tempPath);
        // NewOnly fails when the name exists. A taken name is retried with a new random suffix up
        // to 100 times; any other failure stops at once.
        if (temp.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // The final path lies in the same folder as the temporary, so the later link or rename
            // stays within one folder.
            entries_.push_back({tempPath, folder_.filePath(finalName)});
            return tempPath;
        }
        if (!pathIsTaken(tempPath))
            throw AppError(QStringLiteral("Не удалось создать временный файл в папке %1: %2")
                               .arg(shown(folder_.path()), temp.errorString()));
    }
    throw AppError(
        QStringLiteral("Не удалось подобрать имя временного файла в папке %1").arg(shown(folder_.path())));
}

QStringList StagedFiles::publish() {
    QStringList published;
    try {
        for (const Entry& entry : entries_)
            sync_(entry.tempPath);
        for (const Entry& entry : entries_) {
            moveWithoutReplacing(entry.tempPath, entry.finalPath);
            published << entry.finalPath;
        }
        sync_(folder_.absolutePath()); // the new names themselves
    } catch (const AppError&) {
        // Only files moved by this call are removed; the remaining temporaries stay in entries_
        // for removeTemporaries or the destructor.
        for (const QString& path : published)
            QFile::remove(path);
        throw;
    }
    // Clearing entries_ keeps the destructor away from the former temporary names once publishing
    // has succeeded.
    entries_.clear();
    return published;
}

void StagedFiles::removeTemporaries() {
    for (const Entry& entry : entries_)
        QFile::remove(entry.tempPath);
    entries_.clear();
}
