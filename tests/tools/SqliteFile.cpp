/*
 * Wraps a Qt SQLite connection for tests. Each object opens its own uniquely named connection to a
 * file or ":memory:" and removes it on destruction. rows, value, column, columns, tables and
 * hasIndexOn report a failing statement as a googletest failure and return an empty result.
 * tryExec returns false and keeps the message in lastError_, for tests that expect a statement to
 * be refused.
 */
#include "SqliteFile.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <gtest/gtest.h>

// A UUID connection name lets several objects open the same file side by side in Qt's connection
// registry.
SqliteFile::SqliteFile(const QString& path) : name_(QUuid::createUuid().toString()) {
    // A missing file is reported before opening, because SQLite would otherwise create an empty
    // database.
    if (path != QStringLiteral(":memory:") && !QFileInfo::exists(path))
        ADD_FAILURE() << "missing file " << path.toStdString();
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db_.setDatabaseName(path);
    // The URI option also lets the path be given as a file: URI.
    db_.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    if (!db_.open())
        ADD_FAILURE() << "cannot open " << path.toStdString() << ": " << db_.lastError().text().toStdString();
}

SqliteFile::~SqliteFile() {
    // The handle in db_ is dropped before removeDatabase, because Qt warns when a connection is
    // removed while a QSqlDatabase still refers to it.
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

bool SqliteFile::tryExec(const QString& statement) {
    QSqlQuery query(db_);
    const bool ok = query.exec(statement);
    // A successful statement clears the previous error.
    lastError_ = ok ? QString() : query.lastError().text();
    if (ok)
        lastInsertId_ = query.lastInsertId().toLongLong();
    return ok;
}

QList<QStringList> SqliteFile::rows(const QString& statement) {
    QSqlQuery query(db_);
    if (!query.exec(statement)) {
        ADD_FAILURE() << statement.toStdString() << ": " << query.lastError().text().toStdString();
        return {};
    }
    QList<QStringList> result;
    while (query.next()) {
        QStringList row;
        // Each row keeps every selected column, converted to text.
        for (int i = 0; i < query.record().count(); ++i)
            row << query.value(i).toString();
        result << row;
    }
    return result;
}

QVariant SqliteFile::value(const QString& statement) {
    QSqlQuery query(db_);
    if (!query.exec(statement)) {
        ADD_FAILURE() << statement.toStdString() << ": " << query.lastError().text().toStdString();
        return {};
    }
    // Only the first column of the first row is returned; no row gives a null QVariant.
    return query.next() ? query.value(0) : QVariant();
}

QStringList SqliteFile::column(const QString& statement) {
    QStringList values;
    for (const QStringList& row : rows(statement))
        values << row.value(0);
    return values;
}

QStringList SqliteFile::columns(const QString& table, const QString& schema) {
    QStringList result;
    for (const QStringList& row : rows(QStringLiteral("PRAGMA %1.table_info(%2)").arg(schema, table)))
        result << row[1] + u' ' + row[2];
    return result;
}

QStringList SqliteFile::tables(const QString& schema) {
    // The escaped underscore makes LIKE match it literally, so only SQLite's internal sqlite_
    // tables are left out.
    return column(QStringLiteral("select name from %1.sqlite_master where type='table' and name not like "
                                 "'sqlite\\_%' escape '\\' order by name")
                      .arg(schema));
}

bool SqliteFile::hasIndexOn(const QString& table, const QString& column) {
    for (const QString& index :
         this->column(QStringLiteral("select name from pragma_index_list('%1')").arg(table))) {
        // seqno 0 is the first column of the index, so an index where the column appears only
        // later does not count; names compare case-insensitively.
        const QVariant first =
            value(QStringLiteral("select name from pragma_index_info('%1') where seqno=0").arg(index));
        if (first.toString().compare(column, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
