#include "DatabaseFixture.h"
#include "PostgresServer.h"
#include "platform/database/EngineError.h"
#include "platform/database/EngineInternal.h"
#include "platform/desktop/DatabaseLoginDialog.h"
#include "platform/desktop/QtDesktop.h"
#include "support/ScriptedDesktop.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <functional>

namespace {

// The accounting database on a real PostgreSQL server; the local tables stay in the working folder.
class ServerAlias : public DatabaseFixture {
protected:
    static inline std::unique_ptr<PostgresServer> server;

    static void SetUpTestSuite() { server = std::make_unique<PostgresServer>(); }
    static void TearDownTestSuite() { server.reset(); }

    void useServer(const QString& extraLines) {
        folder.write(Engine::kConfigFile,
                     QStringLiteral("[tarmeko_mt_all]\nDriver=QPSQL\nDatabase=%1\nHost=%2\n"
                                    "Port=%3\nUser=%4\n%5")
                         .arg(PostgresServer::kDatabase, server->socketFolder())
                         .arg(server->port())
                         .arg(PostgresServer::kUser, extraLines)
                         .toUtf8());
    }

    static QString currentUser() {
        return run(Store::Accounting, "select current_user as who")->FieldByName("who").AsString();
    }
};

TEST_F(ServerAlias, WithoutAStoredPasswordTheLoginIsAskedAndItsAnswerDecides) {
    struct Case {
        const char* name;
        std::vector<DatabaseLogin> answers; // none: the clerk cancels
        bool opens;
        const char* errorPart;
    };
    const std::vector<Case> cases = {
        {"typed right", {{PostgresServer::kUser, PostgresServer::kPassword}}, true, ""},
        {"cancelled", {}, false, "Вход в базу данных shop отменён"},
        {"wrong password", {{PostgresServer::kUser, "nope"}}, false, "password authentication failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::close();
        useServer("");
        ScopedScriptedDesktop desktop;
        for (const DatabaseLogin& answer : c.answers)
            desktop->loginAnswers.push_back(answer);
        if (c.opens) {
            Engine::open(folder.path());
            EXPECT_EQ(currentUser(), PostgresServer::kUser);
            // The local tables are still the working folder's, reachable by their file names.
            run(Store::Local,
                "insert into mt_analog.db (AkontrID, AidTOVkontr, AidTOV) values ('7', 'x', '1')");
            EXPECT_EQ(run(Store::Local, "select * from mt_analog.db")->FieldByName("AidTOVkontr").AsString(),
                      "x");
        } else {
            try {
                Engine::open(folder.path());
                ADD_FAILURE() << "opened";
            } catch (const EngineError& e) {
                EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.errorPart))) << e.text().toStdString();
            }
            EXPECT_FALSE(Engine::isOpen());
            EXPECT_THROW(engine::connection(Store::Local), EngineError);
        }
        EXPECT_EQ(desktop->loginRequests,
                  QStringList{PostgresServer::kDatabase + "|" + PostgresServer::kUser});
    }
}

TEST_F(ServerAlias, AStoredPasswordOrASwitchedOffPromptAsksNothing) {
    Engine::close();
    useServer(QStringLiteral("Password=\"%1\"\n").arg(PostgresServer::kPassword));
    ScopedScriptedDesktop desktop;
    Engine::open(folder.path());
    EXPECT_EQ(currentUser(), PostgresServer::kUser);

    Engine::close();
    useServer("LoginPrompt=false\n");
    EXPECT_THROW(Engine::open(folder.path()), EngineError); // the server still wants a password
    EXPECT_TRUE(desktop->loginRequests.isEmpty());
}

// The document tables on the server: opened, appended to and walked in the order of their key (the
// server's primary key for mt34, declared for mt35, which has none), as on SQLite.
TEST_F(ServerAlias, DocumentTablesAreAppendedToAndWalkedOnTheServer) {
    Engine::close();
    useServer(QStringLiteral("Password=\"%1\"\n").arg(PostgresServer::kPassword));
    ScopedScriptedDesktop desktop;
    Engine::open(folder.path());
    for (const char* statement :
         {"DROP TABLE IF EXISTS mt34", "DROP TABLE IF EXISTS mt35",
          "CREATE TABLE mt34 (NUMBER INTEGER PRIMARY KEY, DATEX DATE, PAY INTEGER NOT NULL, S1 DOUBLE "
          "PRECISION, DOPOLN CHAR(120))",
          "CREATE TABLE mt35 (NUMBER INTEGER NOT NULL, UID INTEGER NOT NULL, NAME CHAR(120) NOT NULL)",
          "CREATE INDEX mt35_NUMBER_UID ON mt35 (NUMBER, UID)"})
        Engine::execute(Store::Accounting, statement);

    TTable headers("Tmt34", Store::Accounting, "mt34",
                   {{"NUMBER", FieldType::Integer, 0, true},
                    {"DATEX", FieldType::Date, 0, false},
                    {"PAY", FieldType::Integer, 0, true},
                    {"S1", FieldType::Float, 0, false},
                    {"DOPOLN", FieldType::FixedChar, 120, false}});
    headers.Open();
    EXPECT_TRUE(headers.Eof());
    for (int number : {2, 1, 3}) {
        headers.Append();
        headers.FieldByName("NUMBER").SetAsInteger(number);
        headers.FieldByName("DATEX").SetAsString("05.03.2024");
        headers.FieldByName("PAY").SetAsString(QString::number(number * 10));
        headers.FieldByName("S1").SetAsString("1,5");
    }
    headers.Last(); // posts the pending header first
    EXPECT_EQ(headers.FieldByName("NUMBER").AsInteger(), 3);
    EXPECT_EQ(headers.FieldByName("DATEX").AsString(), "05.03.2024");
    EXPECT_EQ(headers.FieldByName("S1").AsFloat(), 1.5);
    QList<int> order;
    for (headers.First(); !headers.Eof(); headers.Next())
        order << headers.FieldByName("NUMBER").AsInteger();
    EXPECT_EQ(order, (QList<int>{1, 2, 3}));
    headers.First();
    headers.Edit();
    headers.FieldByName("PAY").SetAsInteger(99);
    headers.Post();
    EXPECT_EQ(run(Store::Accounting, "select PAY from mt34 where NUMBER=1")->FieldByName("PAY").AsInteger(),
              99);

    TTable lines("Tmt35", Store::Accounting, "mt35",
                 {{"NUMBER", FieldType::Integer, 0, true, true},
                  {"UID", FieldType::Integer, 0, true, true},
                  {"NAME", FieldType::FixedChar, 120, true}});
    lines.Open();
    for (int uid = 1; uid <= 3; ++uid) {
        lines.Last();
        lines.Append();
        lines.FieldByName("NUMBER").SetAsInteger(3);
        lines.FieldByName("UID").SetAsInteger(uid);
        lines.FieldByName("NAME").SetAsString("Товар");
        lines.Post();
    }
    lines.Last();
    EXPECT_EQ(lines.FieldByName("UID").AsInteger(), 3);

    // A long result read on after the action that opened it ended.
    auto numbers = run(Store::Accounting, "select n from generate_series(1, 1000) as n order by n");
    QCoreApplication::processEvents();
    int rows = 1;
    for (numbers->Next(); !numbers->Eof(); numbers->Next())
        ++rows;
    EXPECT_EQ(rows, 1000);

    try {
        run(Store::Accounting, "select * from mt99");
        ADD_FAILURE() << "no error";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::TableMissing) << e.text().toStdString();
    }
}

TEST_F(ServerAlias, AFailedConnectionSaysWhy) {
    struct Case {
        const char* cause;
        std::function<void()> configure;
        ErrorKind kind;
    };
    const std::vector<Case> cases = {
        {"wrong password", [this] { useServer("Password=nope\n"); }, ErrorKind::WrongPassword},
        {"no server there",
         [this] {
             folder.write(Engine::kConfigFile, "[tarmeko_mt_all]\nDriver=QPSQL\nDatabase=shop\n"
                                               "Host=/nonexistent-socket-folder\nUser=clerk\nPassword=x\n");
         },
         ErrorKind::ServerUnreachable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        Engine::close();
        c.configure();
        try {
            Engine::open(folder.path());
            ADD_FAILURE() << "opened";
        } catch (const EngineError& e) {
            EXPECT_EQ(e.kind(), c.kind) << e.text().toStdString();
        }
    }
}

TEST(DatabaseLoginDialog, ShowsTheDatabaseAndHidesThePassword) {
    DatabaseLoginDialog dialog("shop", "clerk");
    EXPECT_EQ(dialog.windowTitle(), "Database Login");
    EXPECT_EQ(dialog.findChild<QLabel*>("databaseName")->text(), "shop");
    auto* user = dialog.findChild<QLineEdit*>("userName");
    auto* password = dialog.findChild<QLineEdit*>("password");
    EXPECT_EQ(user->text(), "clerk");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password), '*');
    for (QLineEdit* field : {user, password}) {
        field->setText(QString(40, QLatin1Char('x')));
        EXPECT_EQ(field->text().size(), 31);
    }
    QStringList captions;
    for (const QPushButton* button : dialog.findChildren<QPushButton*>())
        captions << button->text();
    EXPECT_EQ(captions, (QStringList{"&OK", "Cancel"}));
}

TEST(DatabaseLoginDialog, OkGivesWhatWasTypedAndCancelGivesNothing) {
    QtDesktop qt;
    const auto answerWith = [](const char* button) {
        QTimer::singleShot(0, [button] {
            auto* dialog = qobject_cast<DatabaseLoginDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QLineEdit*>("userName")->setText("кладовщик");
            dialog->findChild<QLineEdit*>("password")->setText("секрет");
            dialog->findChild<QPushButton*>(button)->click();
        });
    };
    answerWith("okButton");
    const std::optional<DatabaseLogin> login = qt.askLogin("shop", "clerk");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->userName, "кладовщик");
    EXPECT_EQ(login->password, "секрет");
    answerWith("cancelButton");
    EXPECT_FALSE(qt.askLogin("shop", "clerk"));
}

} // namespace
