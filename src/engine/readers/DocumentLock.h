#pragma once

// The lock file a spreadsheet program keeps beside a document it has open (".~lock.NAME#"), and who
// holds it: a file open in another program loads as no document at all, and the clerk should read why.

#include <QString>
#include <optional>

struct DocumentLock {
    QString path;       // the lock file
    QString holder;     // the user's name as the holding program knows it, else the system user
    QString host;       // the computer
    QString since;      // when it was opened, as the lock file says
    QString profileUrl; // the holding office's user profile
};

// The lock file beside a document, whether it exists or not.
QString lockFileOf(const QString& document);

// The lock beside a document, or nothing when the document is not locked.
std::optional<DocumentLock> documentLock(const QString& document);

// Who holds it, for the clerk: "пользователь «…», компьютер «…», с …" (what the lock file tells).
QString lockHolderText(const DocumentLock& lock);

// "Файл … открыт в другой программе (…)" with what the clerk can do, for a refusal.
QString openElsewhereMessage(const QString& document, const DocumentLock& lock, const QString& then);

// Whether the lock was taken by the office whose user profile is that folder.
bool isLockOfProfile(const DocumentLock& lock, const QString& profileFolder);

// Removes a lock that this program's own office left behind (after a crash or a kill): one whose
// profile is the office profile given and that this office no longer holds. True when one was removed.
bool removeOwnStaleLock(const QString& document, const QString& ownProfileFolder);
