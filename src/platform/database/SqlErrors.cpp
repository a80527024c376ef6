#include "platform/database/SqlErrors.h"

#include "platform/database/BusyWait.h"

#include <QFileInfo>
#include <algorithm>

namespace {

// SQLite's primary result codes (the low byte of an extended code).
enum SqliteCode {
    kSqliteError = 1,
    kSqlitePerm = 3,
    kSqliteBusy = 5,
    kSqliteLocked = 6,
    kSqliteReadOnly = 8,
    kSqliteCorrupt = 11,
    kSqliteFull = 13,
    kSqliteCantOpen = 14,
    kSqliteNotADatabase = 26,
};

ErrorKind sqliteKind(const QSqlError& error) {
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric);
    const QString text = engineMessage(error);
    auto says = [&text](const char* words) {
        return text.contains(QLatin1String(words), Qt::CaseInsensitive);
    };
    switch (numeric ? code & 0xff : -1) {
    case kSqliteBusy:
    case kSqliteLocked:
        return ErrorKind::DatabaseBusy;
    case kSqliteReadOnly:
    case kSqlitePerm:
        return ErrorKind::DatabaseReadOnly;
    case kSqliteFull:
        return ErrorKind::DiskFull;
    case kSqliteCorrupt:
    case kSqliteNotADatabase:
        return ErrorKind::DatabaseDamaged;
    case kSqliteCantOpen:
        return ErrorKind::DatabaseMissing;
    default:
        break;
    }
    // The driver does not always pass the code on; the engine's fixed texts say the same.
    if (says("database is locked") || says("database table is locked"))
        return ErrorKind::DatabaseBusy;
    if (says("readonly database") || says("read-only"))
        return ErrorKind::DatabaseReadOnly;
    if (says("disk is full") || says("database or disk is full"))
        return ErrorKind::DiskFull;
    if (says("file is not a database") || says("malformed"))
        return ErrorKind::DatabaseDamaged;
    if (says("no such table") || says("no such column"))
        return ErrorKind::TableMissing;
    if (says("unable to open database file"))
        return ErrorKind::DatabaseMissing;
    return ErrorKind::General;
}

ErrorKind postgresKind(const QSqlError& error) {
    const QString state = error.nativeErrorCode();
    if (state == QLatin1String("42P01") || state == QLatin1String("42703"))
        return ErrorKind::TableMissing;
    if (state == QLatin1String("28P01") || state == QLatin1String("28000"))
        return ErrorKind::WrongPassword;
    if (state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P")))
        return ErrorKind::ServerUnreachable;
    if (state == QLatin1String("55P03") || state == QLatin1String("40P01") || state == QLatin1String("40001"))
        return ErrorKind::DatabaseBusy;
    if (state == QLatin1String("25006") || state == QLatin1String("42501"))
        return ErrorKind::DatabaseReadOnly;
    if (state == QLatin1String("53100"))
        return ErrorKind::DiskFull;
    if (state == QLatin1String("XX001") || state == QLatin1String("XX002"))
        return ErrorKind::DatabaseDamaged;
    if (state == QLatin1String("3D000"))
        return ErrorKind::DatabaseMissing;
    if (!state.isEmpty())
        return ErrorKind::General;
    // A failed connection comes without SQLSTATE: only libpq's text tells why.
    const QString text = engineMessage(error);
    if (text.contains(QLatin1String("password authentication failed")) ||
        text.contains(QLatin1String("no password supplied")) ||
        text.contains(QLatin1String("authentication failed")))
        return ErrorKind::WrongPassword;
    if (text.contains(QLatin1String("does not exist")) && text.contains(QLatin1String("database")))
        return ErrorKind::DatabaseMissing;
    if (error.type() == QSqlError::ConnectionError)
        return ErrorKind::ServerUnreachable;
    return ErrorKind::General;
}

} // namespace

QString engineMessage(const QSqlError& error) {
    const QString db = error.databaseText().trimmed();
    return db.isEmpty() ? error.text().trimmed() : db;
}

ErrorKind errorKind(const QSqlError& error, const QString& driverName) {
    if (driverName == QLatin1String("QSQLITE"))
        return sqliteKind(error);
    if (driverName == QLatin1String("QPSQL"))
        return postgresKind(error);
    return ErrorKind::General;
}

EngineError engineError(const QSqlDatabase& db, const QSqlError& error, const QString& statement) {
    ErrorKind kind = errorKind(error, db.driverName());
    const QStringList files = engine::statementFiles(db, statement);
    // SQLite cannot open its journal beside a file in a folder it may not write: that is no missing file.
    if (kind == ErrorKind::DatabaseMissing && !files.isEmpty() &&
        std::all_of(files.begin(), files.end(), [](const QString& f) { return QFileInfo(f).isFile(); }))
        kind = ErrorKind::DatabaseReadOnly;
    EngineError e(engineMessage(error), statement, kind);
    if (kind == ErrorKind::DatabaseBusy || kind == ErrorKind::DatabaseReadOnly)
        e.setSubject(files.join(QStringLiteral(", ")));
    return e;
}
