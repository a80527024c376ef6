#include "platform/desktop/Reaction.h"
#include "platform/database/EngineError.h"
#include "support/ScriptedDesktop.h"

#include <QPushButton>
#include <gtest/gtest.h>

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
