#pragma once

#include "TempFolder.h"
#include "platform/database/Engine.h"
#include "platform/database/Query.h"
#include "platform/database/Table.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

// A working folder with a small accounting database and the two local tables, and the engine open on it.
class DatabaseFixture : public ::testing::Test {
protected:
    TempFolder folder;

    void SetUp() override {
        makeFile(Engine::kDefaultDatabaseFile,
                 {"CREATE TABLE mt34 (NUMBER INTEGER PRIMARY KEY, DATEX DATE, PAY INTEGER NOT NULL, "
                  "POTREB INTEGER, S1 DOUBLE, DOPOLN CHAR(120), ACTIONX SMALLINT)",
                  "CREATE TABLE mt37 (NUMBER INTEGER PRIMARY KEY, ARTICUL TEXT, NAME TEXT, SCOD INTEGER)",
                  "INSERT INTO mt37 VALUES (1, 'A-1', 'Молоко 3,2%', 4607001234567)",
                  "INSERT INTO mt37 VALUES (2, 'A-2', 'Кефир', 4607001234574)",
                  "INSERT INTO mt37 VALUES (3, 'A-3', 'МОЛОКО топлёное', 4607001234581)"});
        makeFile(
            Engine::kFormatsFile,
            {"CREATE TABLE db (FKontrID TEXT, Frow TEXT, Funic TEXT, Fname TEXT, Fed TEXT, Fkolvo TEXT, "
             "Fsum TEXT, FTD TEXT, Fart TEXT, FWho TEXT, FKP TEXT, FCountry TEXT, FDF TEXT, FNameF TEXT, "
             "FRowF TEXT)"});
        makeFile(Engine::kAnalogFile, {"CREATE TABLE db (Aid INTEGER PRIMARY KEY AUTOINCREMENT, AkontrID "
                                       "VARCHAR(10), AidTOVkontr VARCHAR(255), AidTOV VARCHAR(255))"});
        Engine::open(folder.path());
    }

    void TearDown() override { Engine::close(); }

    void makeFile(const QString& name, std::initializer_list<const char*> statements) {
        const QString connection = QStringLiteral("fixture-") + name;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(folder.file(name));
            ASSERT_TRUE(db.open());
            for (const char* s : statements) {
                QSqlQuery q(db);
                ASSERT_TRUE(q.exec(QString::fromUtf8(s))) << s << q.lastError().text().toStdString();
            }
        }
        QSqlDatabase::removeDatabase(connection);
    }

    // Runs one statement in a fresh query of the store and returns the query, opened when it is a SELECT.
    static std::unique_ptr<TQuery> run(Store store, const QString& statement) {
        auto q = std::make_unique<TQuery>(QStringLiteral("Q"), store);
        q->SQL.Add(statement);
        if (statement.startsWith(QStringLiteral("select"), Qt::CaseInsensitive))
            q->Open();
        else
            q->ExecSQL();
        return q;
    }

    static int count(Store store, const QString& from) {
        return run(store, QStringLiteral("select count(*) as N from ") + from)->FieldByName("n").AsInteger();
    }
};
