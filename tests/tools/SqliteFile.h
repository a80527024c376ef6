#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <ostream>

// A read-write connection of a test to an existing SQLite file; failing statements fail the test.
class SqliteFile {
public:
    explicit SqliteFile(const QString& path);
    ~SqliteFile();
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    // Runs a statement; returns whether it succeeded and keeps the engine's message.
    bool tryExec(const QString& statement);
    QString lastError() const { return lastError_; }
    // The first column of the first row, or an invalid QVariant when there is no row.
    QVariant value(const QString& statement);
    // Every row, each as its columns' texts.
    QList<QStringList> rows(const QString& statement);
    // One column of every row.
    QStringList column(const QString& statement);
    // Column names and declared types, "NAME TYPE" each, in table order; schema may be "main" or attached.
    QStringList columns(const QString& table, const QString& schema = QStringLiteral("main"));
    // Names of tables other than SQLite's own.
    QStringList tables(const QString& schema = QStringLiteral("main"));
    // Whether some index of table has column as its first column.
    bool hasIndexOn(const QString& table, const QString& column);
    qint64 lastInsertId() const { return lastInsertId_; }

private:
    QString name_;
    QSqlDatabase db_;
    QString lastError_;
    qint64 lastInsertId_ = 0;
};

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
