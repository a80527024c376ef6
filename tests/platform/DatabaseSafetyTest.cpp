#include "DatabaseFixture.h"
#include "OtherProgram.h"
#include "platform/database/DataSource.h"
#include "platform/database/EngineError.h"
#include "platform/database/PreparedStatement.h"
#include "platform/errors/ErrorMessages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace {

QList<TFieldDef> headerFields() {
    return {{"NUMBER", FieldType::Integer, 0, true}, {"PAY", FieldType::Integer, 0, true}};
}

QList<TFieldDef> analogFields() {
    return {{"Aid", FieldType::AutoInc, 0, false},
            {"AkontrID", FieldType::String, 10, false},
            {"AidTOVkontr", FieldType::String, 255, false},
            {"AidTOV", FieldType::String, 255, false}};
}

// The error a call raises; fails the test when it raises none.
template <class Call> std::optional<EngineError> errorOf(Call&& call) {
    try {
        call();
    } catch (const EngineError& e) {
        return e;
    }
    ADD_FAILURE() << "no error";
    return std::nullopt;
}

} // namespace

using DatabaseSafety = DatabaseFixture;

// Another program (the shop's accounting program, the sqlite3 shell) must be able to write to every file
// while the clerk looks at what was read: a loaded format, a look-up, a grid over a long catalog and a
// grid over a long table, each read only in part.
TEST_F(DatabaseSafety, NothingReadHoldsALockBetweenActions) {
    {
        Transaction tx(Store::Accounting);
        for (int i = 10; i < 1010; ++i) {
            run(Store::Accounting,
                QStringLiteral("insert into mt37 values (%1, 'A%1', 'Товар %1', %1)").arg(i));
            run(Store::Local,
                QStringLiteral("insert into mt_analog.db (AkontrID,AidTOVkontr,AidTOV) values ('5','%1','x')")
                    .arg(i));
        }
        run(Store::Local, "insert into mt_formats.db (FKontrID,Frow) values ('5','3')");
        tx.commit();
    }
    TQuery format("Qmt", Store::Local, "select * from mt_formats.db where FkontrID='5'");
    format.Open();
    TQuery lookUp("Qmt37", Store::Accounting, "select * from mt37 where NUMBER=2");
    lookUp.Open();
    TQuery catalog("Qmt37", Store::Accounting, "select NUMBER, NAME from mt37 order by NUMBER");
    TDataSource catalogGrid(&catalog);
    catalog.Open();
    catalogGrid.fetchMore({});
    TTable analog("TmtAnalog", Store::Local, "mt_analog.db", analogFields());
    TDataSource analogGrid(&analog);
    analog.Open();
    analogGrid.fetchMore({});
    ASSERT_TRUE(catalogGrid.canFetchMore({}));
    ASSERT_TRUE(analogGrid.canFetchMore({}));
    catalog.Next();
    QCoreApplication::processEvents(); // the clerk's action ends

    for (const auto& [file, statement] :
         {std::pair{Engine::kDefaultDatabaseFile, "insert into mt37 values (5000, 'B', 'Новый', 5)"},
          std::pair{Engine::kFormatsFile, "insert into db (FKontrID, Frow) values ('6', '1')"},
          std::pair{Engine::kAnalogFile, "insert into db (AkontrID) values ('6')"}}) {
        OtherProgram other(folder.file(file));
        EXPECT_EQ(other.exec(statement), "") << file.toStdString();
    }

    // What was read reads on as before.
    EXPECT_EQ(format.FieldByName("Frow").AsString(), "3");
    EXPECT_EQ(lookUp.FieldByName("NAME").AsString(), "Кефир");
    EXPECT_EQ(catalog.FieldByName("NUMBER").AsInteger(), 2);
    int rows = 2;
    for (catalog.Next(); !catalog.Eof(); catalog.Next())
        ++rows;
    EXPECT_EQ(rows, 1004);
    EXPECT_EQ(catalog.FieldByName("NUMBER").AsInteger(), 5000);
    while (analogGrid.canFetchMore({}))
        analogGrid.fetchMore({});
    EXPECT_EQ(analogGrid.rowCount(), 1001);
    catalog.Last();
    EXPECT_EQ(catalog.FieldByName("NAME").AsString(), "Новый");
}

// A long result read on after the action that opened it ended runs the statement again for the rest: the
// rows come in the statement's own order, each once, whatever the statement ends with.
TEST_F(DatabaseSafety, ALongResultReadOnLaterGivesEachRowOnceInOrder) {
    {
        Transaction tx(Store::Accounting);
        for (int i = 10; i < 1010; ++i)
            run(Store::Accounting, QStringLiteral("insert into mt37 values (%1, 'A', 'Товар', %1)").arg(i));
        tx.commit();
    }
    for (const char* statement :
         {"select NUMBER from mt37 where NUMBER >= 10 order by NUMBER desc",
          "select NUMBER from mt37 where NUMBER >= 10 order by NUMBER desc;",
          "select NUMBER from mt37 where NUMBER >= 10 order by NUMBER desc -- newest"}) {
        SCOPED_TRACE(statement);
        TQuery q("Qmt37", Store::Accounting, statement);
        q.Open();
        EXPECT_TRUE(q.statementOpen()); // within the action that opened it
        QCoreApplication::processEvents();
        EXPECT_FALSE(q.statementOpen());
        QList<int> numbers;
        for (; !q.Eof(); q.Next()) {
            numbers << q.FieldByName("NUMBER").AsInteger();
            if (numbers.size() % 300 == 0)
                QCoreApplication::processEvents(); // another action of the clerk
        }
        ASSERT_EQ(numbers.size(), 1000);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(numbers[i], 1009 - i) << i;
    }
}

// A transaction takes the write lock at its start, so it can't fail half-way because another program
// began writing meanwhile.
TEST_F(DatabaseSafety, ATransactionHoldsTheWriteLockFromItsStart) {
    OtherProgram other(folder.file(Engine::kDefaultDatabaseFile));
    {
        Transaction tx(Store::Accounting);
        EXPECT_NE(other.exec("insert into mt34 (NUMBER, PAY) values (1, 1)"), "");
        run(Store::Accounting, "insert into mt34 (NUMBER, PAY) values (2, 1)");
        tx.commit();
    }
    EXPECT_EQ(count(Store::Accounting, "mt34"), 1);
    EXPECT_EQ(other.exec("insert into mt34 (NUMBER, PAY) values (3, 1)"), "");
}

// Moving or appending posts what is pending first; a post that fails leaves the row in edit with the
// clerk's values and stores nothing.
TEST_F(DatabaseSafety, MovingOrAppendingPostsThePendingRowFirst) {
    const std::vector<std::pair<const char*, std::function<void(TTable&)>>> moves = {
        {"First", [](TTable& t) { t.First(); }},
        {"Next", [](TTable& t) { t.Next(); }},
        {"Last", [](TTable& t) { t.Last(); }},
        {"Append", [](TTable& t) { t.Append(); }},
    };
    for (const auto& [name, move] : moves) {
        SCOPED_TRACE(name);
        run(Store::Accounting, "delete from mt34");
        TTable t("Tmt34", Store::Accounting, "mt34", headerFields());
        t.Open();
        t.Append();
        t.FieldByName("NUMBER").SetAsInteger(1);
        t.FieldByName("PAY").SetAsInteger(7);
        t.Post();

        // A new header without its required PAY: the move fails and nothing is lost or half-stored.
        t.Append();
        t.FieldByName("NUMBER").SetAsInteger(2);
        EXPECT_THROW(move(t), EngineError);
        EXPECT_EQ(t.state(), TTable::State::Insert);
        EXPECT_EQ(t.FieldByName("NUMBER").AsInteger(), 2);
        EXPECT_EQ(count(Store::Accounting, "mt34"), 1);

        t.FieldByName("PAY").SetAsInteger(8);
        move(t);
        EXPECT_EQ(count(Store::Accounting, "mt34 where NUMBER=2 and PAY=8"), 1);
        t.Cancel(); // the row Append began
        // Editing a stored row is posted as well.
        t.First();
        t.Edit();
        t.FieldByName("PAY").SetAsInteger(9);
        move(t);
        EXPECT_EQ(count(Store::Accounting, "mt34 where NUMBER=1 and PAY=9"), 1);
        t.Cancel();
        t.Last();
        EXPECT_EQ(t.FieldByName("NUMBER").AsInteger(), 2);
    }
}

// ---- statements prepared once and run again

// Posting rows and repeating a look-up prepare their statements once; between two actions of the clerk
// none of them holds a lock, and each answers what the database holds at the time.
TEST_F(DatabaseSafety, RepeatedStatementsArePreparedOnceAndHoldNoLock) {
    TTable headers("Tmt34", Store::Accounting, "mt34", headerFields());
    headers.Open();
    auto post = [&](int number) {
        headers.Append();
        headers.FieldByName("NUMBER").SetAsInteger(number);
        headers.FieldByName("PAY").SetAsInteger(number * 10);
        headers.Post();
    };
    post(1);
    TQuery lookUp("Qmt37", Store::Accounting);
    lookUp.OpenStatement("select NAME from mt37 where SCOD=4607001234574");
    const quint64 before = engine::statementsPrepared();
    for (int number = 2; number <= 50; ++number) {
        post(number);
        lookUp.OpenStatement("select NAME from mt37 where SCOD=4607001234574");
        EXPECT_EQ(lookUp.FieldByName("NAME").AsString(), "Кефир");
    }
    EXPECT_EQ(engine::statementsPrepared(), before) << "the insert and the look-up were prepared anew";
    EXPECT_EQ(count(Store::Accounting, "mt34"), 50);
    QCoreApplication::processEvents(); // the clerk's action ends

    OtherProgram other(folder.file(Engine::kDefaultDatabaseFile));
    EXPECT_EQ(other.exec("update mt37 set NAME='Кефир 1%' where NUMBER=2"), "");
    EXPECT_EQ(other.exec("insert into mt34 (NUMBER, PAY) values (100, 1)"), "");
    lookUp.OpenStatement("select NAME from mt37 where SCOD=4607001234574");
    EXPECT_EQ(lookUp.FieldByName("NAME").AsString(), "Кефир 1%");
    post(51);
    headers.Last();
    EXPECT_EQ(headers.FieldByName("NUMBER").AsInteger(), 100);
}

// A statement that failed is not run again with its error, and one that is still reading (a long
// result) is not shared with a second user of the same text.
TEST_F(DatabaseSafety, AFailedOrUnfinishedStatementIsNotReusedAsItIs) {
    const QString insert = "insert into mt34 (NUMBER, PAY) values (1, 5)";
    run(Store::Accounting, insert);
    const auto duplicate = errorOf([&] { run(Store::Accounting, insert); });
    ASSERT_TRUE(duplicate);
    EXPECT_TRUE(duplicate->text().contains("values (1, 5)")) << duplicate->text().toStdString();
    run(Store::Accounting, "delete from mt34");
    run(Store::Accounting, insert);
    EXPECT_EQ(count(Store::Accounting, "mt34 where PAY=5"), 1);

    {
        Transaction tx(Store::Accounting);
        for (int i = 10; i < 1010; ++i)
            run(Store::Accounting, QStringLiteral("insert into mt37 values (%1, 'A', 'Товар', %1)").arg(i));
        tx.commit();
    }
    const QString all = "select NUMBER from mt37 order by NUMBER";
    TQuery first("Q1", Store::Accounting, all);
    TQuery second("Q2", Store::Accounting, all);
    first.Open();
    ASSERT_TRUE(first.statementOpen());
    second.Open();
    int rows = 0;
    for (; !first.Eof(); first.Next(), second.Next(), ++rows)
        ASSERT_EQ(first.FieldByName("NUMBER").AsInteger(), second.FieldByName("NUMBER").AsInteger()) << rows;
    EXPECT_EQ(rows, 1003);
    EXPECT_TRUE(second.Eof());
}

// The kept statements stay few however many different texts run, and those of a closed connection
// never reach the next one.
TEST_F(DatabaseSafety, KeptStatementsAreBoundedAndEndWithTheirConnection) {
    for (int i = 0; i < 3 * engine::kPreparedStatementsKept; ++i) {
        const auto q =
            run(Store::Accounting, QStringLiteral("select NAME from mt37 where NUMBER=%1").arg(i % 4));
        EXPECT_EQ(q->FieldByName("NAME").AsString(),
                  QStringList({"", "Молоко 3,2%", "Кефир", "МОЛОКО топлёное"})[i % 4]);
    }
    EXPECT_LE(engine::preparedStatementsKept(), engine::kPreparedStatementsKept);

    TempFolder other;
    for (const QString& name : {Engine::kDefaultDatabaseFile, Engine::kFormatsFile, Engine::kAnalogFile})
        ASSERT_TRUE(QFile::copy(folder.file(name), other.file(name)));
    OtherProgram(other.file(Engine::kDefaultDatabaseFile))
        .exec("update mt37 set NAME='В другой базе' where NUMBER=1");
    Engine::close();
    EXPECT_EQ(engine::preparedStatementsKept(), 0);
    Engine::open(other.path());
    EXPECT_EQ(run(Store::Accounting, "select NAME from mt37 where NUMBER=1")->FieldByName("NAME").AsString(),
              "В другой базе");
}

// Every engine failure says what kind it is, and the clerk reads a Russian sentence for it, with the
// engine's own words and the statement below.
TEST_F(DatabaseSafety, EngineFailuresAreClassified) {
    struct Case {
        const char* cause;
        std::function<void()> fail;
        ErrorKind kind;
        const char* detail;
    };
    const std::vector<Case> cases = {
        {"missing table", [] { run(Store::Accounting, "select * from mt99"); }, ErrorKind::TableMissing,
         "mt99"},
        {"missing column", [] { run(Store::Local, "select FNope from mt_formats.db"); },
         ErrorKind::TableMissing, "FNope"},
        {"missing table of a table dataset", [] { TTable("T", Store::Accounting, "mt98").Open(); },
         ErrorKind::TableMissing, "mt98"},
        {"read-only database",
         [] {
             Engine::execute(Store::Accounting, "PRAGMA query_only=1");
             run(Store::Accounting, "insert into mt34 (NUMBER, PAY) values (1, 1)");
         },
         ErrorKind::DatabaseReadOnly, "insert into mt34"},
        {"syntax error", [] { run(Store::Accounting, "select from"); }, ErrorKind::General, "select from"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        Engine::execute(Store::Accounting, "PRAGMA query_only=0");
        const std::optional<EngineError> e = errorOf(c.fail);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->kind(), c.kind) << e->text().toStdString();
        EXPECT_TRUE(e->text().contains(QString::fromUtf8(c.detail))) << e->text().toStdString();
        if (c.kind == ErrorKind::DatabaseReadOnly) {
            // Which file can't be written: the one the statement writes.
            EXPECT_TRUE(clerkMessage(*e).startsWith(
                QStringLiteral("Файл базы данных %1 нельзя записать")
                    .arg(QDir::toNativeSeparators(folder.file(Engine::kDefaultDatabaseFile)))))
                << clerkMessage(*e).toStdString();
        } else if (c.kind != ErrorKind::General) {
            EXPECT_TRUE(clerkMessage(*e).startsWith(kindExplanation(c.kind)));
        }
    }
}

// A write that meets another program's lock waits for it a while, then says the database is busy.
TEST_F(DatabaseSafety, ALockHeldTooLongIsReportedAsBusy) {
    OtherProgram other(folder.file(Engine::kFormatsFile));
    ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), "");
    const std::optional<EngineError> e =
        errorOf([] { run(Store::Local, "update mt_formats.db set Frow='1'"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind(), ErrorKind::DatabaseBusy) << e->text().toStdString();
    EXPECT_TRUE(e->text().contains("update mt_formats.db")) << e->text().toStdString();
    other.exec("ROLLBACK");
}

// A short lock of another program is waited for, on the attached files as well, not reported.
TEST_F(DatabaseSafety, AShortLockOfAnotherProgramIsWaitedFor) {
    for (const auto& [file, store, statement] :
         {std::tuple{Engine::kDefaultDatabaseFile, Store::Accounting,
                     "insert into mt34 (NUMBER, PAY) values (1, 1)"},
          std::tuple{Engine::kFormatsFile, Store::Local, "insert into mt_formats.db (FKontrID) values ('1')"},
          std::tuple{Engine::kAnalogFile, Store::Local,
                     "insert into mt_analog.db (AkontrID) values ('1')"}}) {
        SCOPED_TRACE(file.toStdString());
        std::promise<void> locked;
        std::thread other([&, path = folder.file(file)] {
            OtherProgram program(path); // a connection belongs to the thread that made it
            program.exec("BEGIN EXCLUSIVE");
            locked.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            program.exec("COMMIT");
        });
        locked.get_future().wait();
        EXPECT_NO_THROW(run(store, statement));
        other.join();
    }
}

// Each file is checked as it is opened, and an error names the file at fault.
TEST(DatabaseFilesChecked, AnErrorNamesTheFileAtFault) {
    struct Case {
        const char* cause;
        QString file;
        QByteArray content; // replaces the file
        ErrorKind kind;
    };
    const std::vector<Case> cases = {
        {"foreign accounting file", Engine::kDefaultDatabaseFile, QByteArray(4096, 'x'),
         ErrorKind::DatabaseDamaged},
        {"foreign formats file", Engine::kFormatsFile, QByteArray(4096, 'x'), ErrorKind::DatabaseDamaged},
        {"foreign correspondence file", Engine::kAnalogFile, "SQLite format 3" + QByteArray(4096, '\1'),
         ErrorKind::DatabaseDamaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        TempFolder folder;
        for (const QString& name : {Engine::kDefaultDatabaseFile, Engine::kFormatsFile, Engine::kAnalogFile})
            OtherProgram(folder.file(name)).exec("create table t (a)");
        folder.write(c.file, c.content);
        const std::optional<EngineError> e = errorOf([&] { Engine::open(folder.path()); });
        ASSERT_TRUE(e);
        EXPECT_FALSE(Engine::isOpen());
        EXPECT_EQ(e->kind(), c.kind) << e->text().toStdString();
        EXPECT_TRUE(e->text().contains(c.file)) << e->text().toStdString();
        for (const QString& other : {Engine::kDefaultDatabaseFile, Engine::kFormatsFile, Engine::kAnalogFile})
            if (other != c.file) {
                EXPECT_FALSE(e->text().contains(other)) << e->text().toStdString();
            }
    }

    TempFolder missing;
    OtherProgram(missing.file(Engine::kDefaultDatabaseFile)).exec("create table t (a)");
    const std::optional<EngineError> e = errorOf([&] { Engine::open(missing.path()); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind(), ErrorKind::DatabaseMissing);
    EXPECT_TRUE(clerkMessage(*e).contains("Локальная таблица не найдена")) << e->text().toStdString();
}

// A file locked by another program at start is named, and reported as busy.
TEST(DatabaseFilesChecked, ALockedAccountingFileIsNamedAtOpen) {
    TempFolder folder;
    for (const QString& name : {Engine::kDefaultDatabaseFile, Engine::kFormatsFile, Engine::kAnalogFile})
        OtherProgram(folder.file(name)).exec("create table t (a)");
    OtherProgram other(folder.file(Engine::kDefaultDatabaseFile));
    ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), "");
    const std::optional<EngineError> e = errorOf([&] { Engine::open(folder.path()); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind(), ErrorKind::DatabaseBusy) << e->text().toStdString();
    EXPECT_TRUE(e->text().contains(Engine::kDefaultDatabaseFile)) << e->text().toStdString();
    EXPECT_FALSE(e->text().contains(Engine::kFormatsFile)) << e->text().toStdString();
    other.exec("ROLLBACK");
}
