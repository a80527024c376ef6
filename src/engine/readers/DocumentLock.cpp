/*
 * Finds and reads the lock file an office keeps beside an open document, and turns it into text
 * for the clerk. documentLock parses the comma-separated lock into a DocumentLock. lockHolderText
 * and openElsewhereMessage build messages from its non-empty fields. isLockOfProfile and
 * removeOwnStaleLock compare the lock's profile URL with a profile folder, so this program's own
 * leftover locks can be told from others'.
 */
#include "engine/readers/DocumentLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

QString lockFileOf(const QString& document) {
    const QFileInfo info(document);
    // For "/d/inv.xlsx" this gives "/d/.~lock.inv.xlsx#". The folder is made absolute, so a
    // relative document name still points beside the file.
    return info.absoluteDir().filePath(QStringLiteral(".~lock.") + info.fileName() + u'#');
}

std::optional<DocumentLock> documentLock(const QString& document) {
    DocumentLock lock;
    lock.path = lockFileOf(document);
    QFile file(lock.path);
    if (!file.exists())
        return std::nullopt;
    // A lock that exists but can't be opened still counts as a lock: the result then carries only
    // its path, and the texts built from it name no holder.
    if (file.open(QIODevice::ReadOnly)) {
        // ",<name from the profile>,<system user>,<host>,<date>,<profile URL>;" — the profile's name is
        // often empty; fields may be missing in locks of other programs.
        QString text = QString::fromUtf8(file.read(4096)).trimmed();
        if (text.endsWith(u';'))
            text.chop(1);
        const QStringList fields = text.split(u',');
        // fields.value gives an empty string past the end, so a short lock leaves the later fields
        // empty instead of failing. The holder falls back to the second field when the first is
        // empty.
        lock.holder = fields.value(0).trimmed();
        if (lock.holder.isEmpty())
            lock.holder = fields.value(1).trimmed();
        lock.host = fields.value(2).trimmed();
        lock.since = fields.value(3).trimmed();
        lock.profileUrl = fields.value(4).trimmed();
    }
    return lock;
}

QString lockHolderText(const DocumentLock& lock) {
    QStringList who;
    if (!lock.holder.isEmpty())
        who << QStringLiteral("пользователь «%1»").arg(lock.holder);
    if (!lock.host.isEmpty())
        who << QStringLiteral("компьютер «%1»").arg(lock.host);
    if (!lock.since.isEmpty())
        who << QStringLiteral("с %1").arg(lock.since);
    return who.join(QStringLiteral(", "));
}

QString openElsewhereMessage(const QString& document, const DocumentLock& lock, const QString& then) {
    const QString who = lockHolderText(lock);
    return QStringLiteral("Файл «%1» открыт в другой программе%2. Закройте его там и %3. Если он нигде не "
                          "открыт, удалите оставшийся файл блокировки «%4».")
        .arg(QDir::toNativeSeparators(document), who.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(who),
             then, QDir::toNativeSeparators(lock.path));
}

bool isLockOfProfile(const DocumentLock& lock, const QString& profileFolder) {
    if (lock.profileUrl.isEmpty() || profileFolder.isEmpty())
        return false;
    // The URL is turned into a local path first, and both sides are cleaned so that trailing
    // slashes or "." parts don't spoil the comparison.
    return QDir::cleanPath(QUrl(lock.profileUrl).toLocalFile()) ==
           QDir::cleanPath(QFileInfo(profileFolder).absoluteFilePath());
}

bool removeOwnStaleLock(const QString& document, const QString& ownProfileFolder) {
    const std::optional<DocumentLock> lock = documentLock(document);
    // Nothing is removed unless a lock exists and names this profile folder.
    return lock && isLockOfProfile(*lock, ownProfileFolder) && QFile::remove(lock->path);
}
