#include "DatabaseFixture.h"
#include "PostgresServer.h"
#include "platform/database/EngineError.h"
#include "platform/database/EngineInternal.h"
#include "platform/desktop/DatabaseLoginDialog.h"
#include "platform/desktop/Desktop.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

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
