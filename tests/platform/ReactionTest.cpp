#include "platform/desktop/Reaction.h"
#include "platform/database/EngineError.h"
#include "support/ScriptedDesktop.h"

#include "platform/desktop/QtDesktop.h"
#include "platform/errors/ErrorMessages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

TEST(Reaction, AnExceptionEndsTheReactionAndReachesTheErrorBox) {
    ScopedScriptedDesktop ui;
    QPushButton button;
    int reached = 0;
    connectReaction(&button, &QPushButton::clicked, &button, [&] {
        ++reached;
        throw EngineError(QStringLiteral("no such table: mt99"), QStringLiteral("select * from mt99"));
        ++reached; // never runs
    });
    button.click();
    button.click();
    EXPECT_EQ(reached, 2);
    ASSERT_EQ(ui->errors.size(), 2);
    EXPECT_EQ(ui->errors[0], QStringLiteral("no such table: mt99\nЗапрос: select * from mt99"));
}

TEST(Reaction, SignalArgumentsReachTheReaction) {
    ScopedScriptedDesktop ui;
    QPushButton button;
    button.setCheckable(true);
    bool seen = false;
    connectReaction(&button, &QPushButton::toggled, &button, [&](bool on) { seen = on; });
    button.toggle();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(ui->errors.isEmpty());
}

TEST(Reaction, ExceptionsOfAnyTypeReachTheErrorBoxAndTheNextReactionRuns) {
    ScopedScriptedDesktop ui;
    QPushButton button;
    int thrown = 0;
    connectReaction(&button, &QPushButton::clicked, &button, [&] {
        switch (thrown++) {
        case 0:
            throw 42; // not an exception class at all
        case 1:
            throw std::out_of_range("vector::_M_range_check"); // a library's, not the program's
        default:
            throw AppError(QStringLiteral("database is locked"), ErrorKind::DatabaseBusy);
        }
    });
    for (int i = 0; i < 3; ++i)
        button.click();
    EXPECT_EQ(thrown, 3);
    EXPECT_EQ(ui->errors, (QStringList{
                              "Непредвиденная ошибка программы.",
                              "Непредвиденная ошибка программы.\n\nvector::_M_range_check",
                              kindExplanation(ErrorKind::DatabaseBusy) + "\n\ndatabase is locked",
                          }));
}

// The standard error box: what happened as its text, the technical details below it.
TEST(ErrorBox, ShowsTheRussianTextWithTheDetailsBelow) {
    const struct {
        QString reported;
        QString text;
        QString details;
    } cases[] = {
        {clerkMessage(AppError("database is locked\nЗапрос: update mt_formats.db set Frow='1'",
                               ErrorKind::DatabaseBusy)),
         kindExplanation(ErrorKind::DatabaseBusy),
         "database is locked\nЗапрос: update mt_formats.db set Frow='1'"},
        {clerkMessage(ListIndexError(-1)), "List index out of bounds (-1)", ""},
    };
    QtDesktop qt;
    for (const auto& c : cases) {
        QString text, details, title;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            text = box->text();
            details = box->informativeText();
            title = box->windowTitle();
            box->accept();
        });
        qt.reportError(c.reported);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(details, c.details);
        EXPECT_EQ(title, desktop::applicationCaption());
    }
}
