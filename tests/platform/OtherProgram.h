#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

// Another program on one of the database files: its own connection, which does not wait for locks, so a
// lock held by the program under test shows at once as an error.
class OtherProgram {
public:
    explicit OtherProgram(const QString& file) : name_(QStringLiteral("other-") + file) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        db.setDatabaseName(file);
        db.open();
    }
    ~OtherProgram() {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    // Runs a statement; returns the engine's error text, empty when it went through.
    QString exec(const QString& statement) {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        if (q.exec(statement))
            return {};
        return q.lastError().text().isEmpty() ? QStringLiteral("error") : q.lastError().text();
    }

private:
    QString name_;
};
