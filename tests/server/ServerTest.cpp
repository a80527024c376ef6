// The accounting database on a real PostgreSQL server (the test process's private cluster) where it
// differs from SQLite: two clerks numbering documents at once (on both engines), the rights the
// numbering needs, the name search's letter case under the database's locale, and long results read
// page by page while the server plans in parallel.
#include "DemoAccounting.h"
#include "DemoInvoices.h"
#include "RoadEngine.h"
#include "TempFolder.h"
#include "WorkingFolder.h"
#include "engine/data/DM1U.h"
#include "engine/import/DocumentImport.h"
#include "platform/database/Dialect.h"
#include "platform/database/EngineError.h"
#include "platform/database/EngineInternal.h"
#include "platform/database/Query.h"
#include "platform/errors/ErrorMessages.h"
#include "support/ScriptedDesktop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace {

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << text.toStdString();
}
QT_END_NAMESPACE

// A database of the shared server loaded by mtimport-init's own code with goods demo goods, and a
// working folder whose mtimport.ini points at it (password added).
struct ServerFolder {
    TempFolder folder;
    QString database;

    ServerFolder(const QString& name, int goods, const QString& createOptions = {}) : database(name) {
        PostgresServer& server = sharedServer();
        server.createDatabase(database, createOptions);
        WorkingFolderOptions options;
        options.demo = true;
        options.goodsCount = goods;
        options.server = server.alias(database);
        createWorkingFolder(folder.path(), options);
        QFile ini(folder.file(Engine::kConfigFile));
        if (!ini.open(QIODevice::Append))
            throw std::runtime_error("mtimport.ini");
        ini.write(QStringLiteral("Password=%1\n").arg(PostgresServer::kPassword).toUtf8());
    }
};

QString scalar(Store store, const QString& statement) {
    TQuery q(QStringLiteral("scalar"), store);
    q.OpenStatement(statement);
    return q.FieldCount() ? TField(&q, 0).AsString() : QString();
}

// Another program's connection to the same accounting database, holding the document tables against
// writers (as a clerk's import does) until released.
class DocumentTablesHolder {
public:
    DocumentTablesHolder(TestEngine engine, const QString& folder, const QString& database) {
        db_ = engine == TestEngine::Server ? QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), kName)
                                           : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        if (engine == TestEngine::Server) {
            const AliasSettings a = sharedServer().alias(database);
            db_.setDatabaseName(a.database);
            db_.setHostName(a.host);
            db_.setPort(a.port);
            db_.setUserName(a.user);
            db_.setPassword(a.password);
        } else {
            db_.setDatabaseName(folder + QStringLiteral("/") + Engine::kDefaultDatabaseFile);
        }
        if (!db_.open())
            throw std::runtime_error(db_.lastError().text().toStdString());
        const QStringList hold =
            engine == TestEngine::Server
                ? QStringList{QStringLiteral("BEGIN"),
                              QStringLiteral("LOCK TABLE mt34, mt35 IN SHARE ROW EXCLUSIVE MODE")}
                : QStringList{QStringLiteral("BEGIN IMMEDIATE")};
        for (const QString& statement : hold) {
            QSqlQuery q(db_);
            if (!q.exec(statement))
                throw std::runtime_error(q.lastError().text().toStdString());
        }
    }
    ~DocumentTablesHolder() {
        release();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(kName);
    }
    void release() {
        if (db_.isOpen()) {
            QSqlQuery(db_).exec(QStringLiteral("ROLLBACK"));
            db_.close();
        }
    }

private:
    static inline const QString kName = QStringLiteral("holder");
    QSqlDatabase db_;
};

// A clerk's program importing lines found lines, started now.
class Clerk {
public:
    Clerk(const QString& folder, int lines) {
        process_.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/import-clerk"));
        process_.setArguments({folder, QString::number(lines)});
        process_.start();
    }
    ~Clerk() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // True once the clerk announced that it is about to write its document.
    bool aboutToWrite() {
        process_.waitForReadyRead(20);
        output_ += process_.readAllStandardOutput();
        return output_.contains("writing");
    }
    bool finished() const { return process_.state() == QProcess::NotRunning; }
    bool waitForFinished() {
        const bool done = process_.waitForFinished(30000);
        output_ += process_.readAllStandardOutput();
        return done;
    }
    int exitCode() const { return process_.exitCode(); }
    QString errors() { return QString::fromUtf8(process_.readAllStandardError()); }
    // "NUMBER NOMER" of the document the clerk imported.
    QStringList numbers() const {
        const QList<QByteArray> lines = output_.trimmed().split('\n');
        return QString::fromUtf8(lines.last()).split(u' ');
    }

private:
    QProcess process_;
    QByteArray output_;
};

class TwoClerks : public ::testing::TestWithParam<TestEngine> {};

// Both clerks check their lines and reach the write while another program holds the document tables;
// when it lets go, both number and write at the same moment. Each must get a document of its own.
TEST_P(TwoClerks, ImportingAtOnceGetDistinctNumbersAndWholeDocuments) {
    const TestEngine engine = GetParam();
    static int run = 0;
    std::unique_ptr<ServerFolder> server;
    TempFolder sqliteFolder;
    QString folder = sqliteFolder.path();
    if (engine == TestEngine::Server) {
        server = std::make_unique<ServerFolder>(QStringLiteral("clerks%1").arg(++run), 100);
        folder = server->folder.path();
    } else {
        WorkingFolderOptions options;
        options.demo = true;
        options.goodsCount = 100;
        createWorkingFolder(folder, options);
    }
    constexpr int kLines = 40;
    {
        DocumentTablesHolder holder(engine, folder, server ? server->database : QString());
        Clerk first(folder, kLines);
        Clerk second(folder, kLines);
        QElapsedTimer waited;
        waited.start();
        bool firstReady = false, secondReady = false;
        while (!(firstReady && secondReady) && waited.elapsed() < 30000 && !first.finished() &&
               !second.finished()) {
            firstReady = firstReady || first.aboutToWrite();
            secondReady = secondReady || second.aboutToWrite();
        }
        ASSERT_TRUE(firstReady && secondReady)
            << first.errors().toStdString() << second.errors().toStdString();
        // Both are now numbering (or waiting to): let them go together.
        QThread::msleep(300);
        holder.release();
        ASSERT_TRUE(first.waitForFinished());
        ASSERT_TRUE(second.waitForFinished());
        ASSERT_EQ(first.exitCode(), 0) << first.errors().toStdString();
        ASSERT_EQ(second.exitCode(), 0) << second.errors().toStdString();
        const QStringList a = first.numbers(), b = second.numbers();
        EXPECT_EQ(QSet<QString>({a[0], b[0]}), QSet<QString>({"1", "2"})) << "NUMBER";
        EXPECT_EQ(QSet<QString>({a[1], b[1]}), QSet<QString>({"1", "2"})) << "NOMER";
    }
    ScopedScriptedDesktop desktop;
    Engine::open(folder);
    EXPECT_EQ(scalar(Store::Accounting, "select count(*) from mt34"), "2");
    for (const char* number : {"1", "2"}) {
        SCOPED_TRACE(number);
        const QString where = QStringLiteral(" from mt35 where NUMBER=") + number;
        EXPECT_EQ(scalar(Store::Accounting, "select count(*)" + where), QString::number(kLines));
        EXPECT_EQ(scalar(Store::Accounting, "select count(distinct UID)" + where), QString::number(kLines));
        EXPECT_EQ(scalar(Store::Accounting, "select max(UID)" + where), QString::number(kLines));
        EXPECT_EQ(scalar(Store::Accounting, "select count(*) from mt34 where NUMBER=" + QString(number) +
                                                " and S1=" + QString::number(2 * kLines * (kLines + 1) / 2)),
                  "1");
    }
    Engine::close();
}

INSTANTIATE_TEST_SUITE_P(BothEngines, TwoClerks, ::testing::Values(TestEngine::Sqlite, TestEngine::Server),
                         [](const auto& info) { return std::string(engineName(info.param)); });

class ImportLines : public FoundLines {
public:
    int count() const override { return 3; }
    FoundLine line(int row) const override {
        FoundLine l;
        l.ourId = QString::number(demoBarcode(row));
        l.quantity = QStringLiteral("1");
        l.price = QStringLiteral("10");
        return l;
    }
};

class QuietSink : public Progress {
public:
    void status(const QString&) override {}
    void betweenLines() override {}
    bool stopRequested() override { return false; }
};

ImportRequest demoRequest() {
    ImportRequest request;
    request.enterpriseId = QStringLiteral("9");
    request.operatorId = QStringLiteral("1");
    request.kontrId = QStringLiteral("1");
    request.matchField = QStringLiteral("SCOD");
    return request;
}

// A role that may read and insert but not lock the document tables can't number safely: the import
// says which right is missing and writes nothing.
TEST(ServerRights, ARoleThatCannotLockTheDocumentTablesIsToldWhichRightIsMissing) {
    ServerFolder shop(QStringLiteral("rights"), 20);
    sharedServer().superuser(shop.database,
                             {QStringLiteral("CREATE ROLE junior LOGIN PASSWORD 'junior'"),
                              QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO junior"),
                              QStringLiteral("GRANT INSERT ON mt34, mt35 TO junior")});
    QFile ini(shop.folder.file(Engine::kConfigFile));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const AliasSettings a = sharedServer().alias(shop.database);
    ini.write(QStringLiteral("[tarmeko_mt_all]\nDriver=QPSQL\nDatabase=%1\nHost=%2\nPort=%3\nUser=junior\n"
                             "Password=junior\n")
                  .arg(a.database, a.host)
                  .arg(a.port)
                  .toUtf8());
    ini.close();
    ScopedScriptedDesktop desktop;
    DM1 = new TDM1(shop.folder.path());
    QuietSink sink;
    try {
        importDocument(demoRequest(), ImportLines(), sink);
        ADD_FAILURE() << "imported";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.text().contains("Документ не импортирован")) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains("UPDATE")) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains("mt34")) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains("junior")) << e.text().toStdString();
    }
    EXPECT_EQ(scalar(Store::Accounting, "select count(*) from mt34"), "0");
    delete DM1;
    DM1 = nullptr;
    Engine::close();
}

// Another writer holding the document tables: the import waits, telling the window what it waits for,
// and when the clerk ends the wait (or the limit passes) it says the database is busy and writes
// nothing; once the tables are free the same import goes through.
TEST(ServerBusy, AnotherWriterIsWaitedForVisiblyThenTheImportSaysBusyAndWritesNothing) {
    ServerFolder shop(QStringLiteral("busy"), 20);
    ScopedScriptedDesktop desktop;
    DM1 = new TDM1(shop.folder.path());
    QuietSink sink;
    {
        DocumentTablesHolder holder(TestEngine::Server, shop.folder.path(), shop.database);
        QStringList waits;
        Engine::ScopedBusyWaiter waiter([&waits](const QString& what, int waitedMs) {
            waits << what;
            return waitedMs < 300; // the clerk presses "Закрыть"
        });
        try {
            importDocument(demoRequest(), ImportLines(), sink);
            ADD_FAILURE() << "imported while another writer held the tables";
        } catch (const AppError& e) {
            const QString message = clerkMessage(e);
            EXPECT_TRUE(message.contains("Документ не импортирован")) << message.toStdString();
            EXPECT_TRUE(message.contains("занята другой программой")) << message.toStdString();
        }
        ASSERT_FALSE(waits.isEmpty());
        EXPECT_TRUE(waits.first().contains("mt34")) << waits.first().toStdString();
        EXPECT_TRUE(waits.first().contains(shop.database)) << waits.first().toStdString();
    }
    EXPECT_EQ(scalar(Store::Accounting, "select count(*) from mt34"), "0");
    const ImportOutcome outcome = importDocument(demoRequest(), ImportLines(), sink);
    EXPECT_EQ(outcome.docNumber, 1);
    EXPECT_EQ(scalar(Store::Accounting, "select count(*) from mt35 where NUMBER=1"), "3");
    delete DM1;
    DM1 = nullptr;
    Engine::close();
}

// A search that the clerk's next key replaces gives way on the server too: the statement is cancelled
// there, the query is closed, and the connection serves the next statement.
TEST(ServerInterrupt, ALongStatementGivesWayWhenTheCheckSaysSo) {
    ServerFolder shop(QStringLiteral("interrupt"), 20);
    ScopedScriptedDesktop desktop;
    Engine::open(shop.folder.path());
    TQuery goods(QStringLiteral("Qmt37"), Store::Accounting);
    int asked = 0;
    goods.setInterruptCheck([&asked] { return ++asked >= 3; });
    EXPECT_THROW(goods.OpenStatement(QStringLiteral("select NUMBER from mt37, pg_sleep(20)")),
                 QueryInterrupted);
    EXPECT_GE(asked, 3);
    EXPECT_FALSE(goods.Active());
    goods.setInterruptCheck({});
    EXPECT_EQ(scalar(Store::Accounting, "select count(*) from mt13"), "5");
    QSqlQuery cursors(engine::connection(Store::Accounting));
    ASSERT_TRUE(cursors.exec(QStringLiteral("select count(*) from pg_cursors")) && cursors.next());
    EXPECT_EQ(cursors.value(0).toInt(), 0);
    Engine::close();
}

// mtimport-init itself, run as the shop's administrator would: the demo loaded into an empty server
// database and mtimport.ini written for it (no password in it); a database that has the tables already
// is refused, and that run leaves no file behind.
TEST(ServerInit, TheToolLoadsAnEmptyDatabaseAndRefusesOneThatHasTheTables) {
    PostgresServer& server = sharedServer();
    server.createDatabase(QStringLiteral("initdemo"));
    const auto runTool = [&server](const QString& folder, QString& errors) {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PGPASSWORD"), PostgresServer::kPassword);
        tool.setProcessEnvironment(environment);
        tool.start(QCoreApplication::applicationDirPath() + QStringLiteral("/mtimport-init"),
                   {folder, QStringLiteral("--goods"), QStringLiteral("500"), QStringLiteral("--server"),
                    QStringLiteral("initdemo"), QStringLiteral("--host"), server.socketFolder(),
                    QStringLiteral("--port"), QString::number(server.port()), QStringLiteral("--user"),
                    PostgresServer::kUser});
        tool.waitForFinished(120000);
        errors = QString::fromLocal8Bit(tool.readAllStandardError());
        return tool.exitCode();
    };
    TempFolder first;
    QString errors;
    ASSERT_EQ(runTool(first.path(), errors), 0) << errors.toStdString();
    QFile ini(first.file(Engine::kConfigFile));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QString config = QString::fromUtf8(ini.readAll());
    for (const QString& line : {QStringLiteral("[tarmeko_mt_all]"), QStringLiteral("Driver=QPSQL"),
                                QStringLiteral("Database=initdemo"), "Host=" + server.socketFolder(),
                                QStringLiteral("Port=5433"), QStringLiteral("User=clerk")})
        EXPECT_TRUE(config.contains(line)) << config.toStdString();
    EXPECT_FALSE(config.contains(QStringLiteral("Password"))) << config.toStdString();
    EXPECT_TRUE(QFile::exists(first.file(Engine::kFormatsFile)));
    EXPECT_FALSE(QFile::exists(first.file(Engine::kDefaultDatabaseFile)));
    {
        // The program opens it as written, the password typed into "Database Login".
        ScopedScriptedDesktop desktop;
        desktop->loginAnswers.push_back({PostgresServer::kUser, PostgresServer::kPassword});
        Engine::open(first.path());
        EXPECT_EQ(scalar(Store::Accounting, "select count(*) from mt37"), "500");
        EXPECT_EQ(scalar(Store::Accounting, "select SCOD from mt37 where NUMBER=1"),
                  QString::number(demoBarcode(1)));
        Engine::close();
    }
    TempFolder second;
    ASSERT_EQ(runTool(second.path(), errors), 1);
    EXPECT_TRUE(errors.contains(QStringLiteral("initdemo"))) << errors.toStdString();
    EXPECT_TRUE(second.entries().isEmpty()) << second.entries().join(u' ').toStdString();
}

// mtimport-batch on a working folder whose accounting database is on the server, as a shop's script
// runs it: the password from PGPASSWORD (mtimport.ini has none), the demo invoice imported as one
// document on the server; without the password it says where to give it and writes nothing.
TEST(ServerBatch, ImportsWithThePasswordFromTheEnvironmentAndRefusesWithoutIt) {
    PostgresServer& server = sharedServer();
    server.createDatabase(QStringLiteral("batchdemo"));
    TempFolder folder;
    WorkingFolderOptions options;
    options.demo = true;
    options.goodsCount = 50;
    options.invoices = true;
    options.server = server.alias(QStringLiteral("batchdemo"));
    createWorkingFolder(folder.path(), options);
    const auto runBatch = [&folder](bool withPassword, QString& out, QString& errors) {
        QProcess batch;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("PGPASSWORD"));
        if (withPassword)
            environment.insert(QStringLiteral("PGPASSWORD"), PostgresServer::kPassword);
        batch.setProcessEnvironment(environment);
        batch.setWorkingDirectory(folder.path());
        batch.start(QCoreApplication::applicationDirPath() + QStringLiteral("/mtimport-batch"),
                    {QStringLiteral("analyse"), QStringLiteral("--counterparty"), kDemoXlsSupplier,
                     kDemoXlsInvoice, QStringLiteral("--import"), QStringLiteral("--enterprise"),
                     QStringLiteral("10"), QStringLiteral("--operator"), QStringLiteral("1")});
        batch.waitForFinished(180000);
        out = QString::fromUtf8(batch.readAllStandardOutput());
        errors = QString::fromUtf8(batch.readAllStandardError());
        return batch.exitCode();
    };
    QString out, errors;
    EXPECT_EQ(runBatch(false, out, errors), 2);
    EXPECT_TRUE(errors.contains(QStringLiteral("PGPASSWORD"))) << errors.toStdString();
    EXPECT_TRUE(out.isEmpty());

    ASSERT_EQ(runBatch(true, out, errors), 1) << "two lines are not found: " << errors.toStdString();
    const QStringList document = out.trimmed().split(u'\n').last().split(u'\t');
    ASSERT_EQ(document.size(), 4) << out.toStdString();
    EXPECT_EQ(document[0], QStringLiteral("document"));
    ScopedScriptedDesktop desktop;
    desktop->loginAnswers.push_back({PostgresServer::kUser, PostgresServer::kPassword});
    Engine::open(folder.path());
    EXPECT_EQ(scalar(Store::Accounting, "select count(*) from mt34"), "1");
    EXPECT_EQ(scalar(Store::Accounting, "select count(*) from mt35 where NUMBER=" + document[1]), "6");
    EXPECT_EQ(scalar(Store::Accounting, "select sum(KOLVO) from mt35 where NUMBER=" + document[1]), "1235");
    Engine::close();
}

// The picker's containment condition against the database's locale: a UTF-8 one folds by itself, the
// "C" one through the server's ICU collation; a database that can't fold Cyrillic at all is told to the
// clerk at connect, and the search then matches the letters as typed.
TEST(ServerCaseFolding, TheNameSearchFoldsCyrillicWhateverTheDatabasesLocale) {
    struct Case {
        const char* name;
        const char* createOptions;
        bool folds;
    };
    const Case cases[] = {
        {"utf8", "", true},
        {"cctype", "LC_COLLATE 'C' LC_CTYPE 'C'", true},
        {"ascii", "ENCODING 'SQL_ASCII' LC_COLLATE 'C' LC_CTYPE 'C'", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerFolder shop(QStringLiteral("fold_%1").arg(c.name), 3000, QString::fromLatin1(c.createOptions));
        ScopedScriptedDesktop desktop;
        Engine::open(shop.folder.path());
        EXPECT_EQ(dialect::foldsCase(Store::Accounting), c.folds);
        EXPECT_EQ(desktop->messages.join("\n").contains("без учёта регистра"), !c.folds)
            << desktop->messages.join("\n").toStdString();
        // What the clerk means: every name that holds the text, letter case aside.
        QStringList names;
        TQuery all(QStringLiteral("all"), Store::Accounting);
        all.OpenStatement(QStringLiteral("select NAME from mt37"));
        for (; !all.Eof(); all.Next())
            names << all.FieldByName(QStringLiteral("NAME")).AsString();
        for (const QString& typed : {QStringLiteral("молоко"), QStringLiteral("ёлочн"),
                                     QStringLiteral("МОЛОКО «"), QStringLiteral("Молоко")}) {
            SCOPED_TRACE(typed.toStdString());
            const int meant = int(std::count_if(names.begin(), names.end(), [&](const QString& n) {
                return n.contains(typed, c.folds ? Qt::CaseInsensitive : Qt::CaseSensitive);
            }));
            if (c.folds) {
                EXPECT_GT(meant, 0);
            }
            EXPECT_EQ(scalar(Store::Accounting,
                             QStringLiteral("select count(*) from mt37 where ") +
                                 dialect::containsText(Store::Accounting, QStringLiteral("NAME"), typed)),
                      QString::number(meant));
        }
        Engine::close();
    }
}

// A result longer than a page, scrolled to its end as the picker's grid does, with the server planning
// the statement in parallel (forced on the connection: the demo catalog alone is too small for it) and
// another statement run between the pages.
TEST(ServerLongResult, ScrolledToItsEndEveryRowComesOnceWhileOtherStatementsRun) {
    ServerFolder shop(QStringLiteral("long"), 20000);
    ScopedScriptedDesktop desktop;
    Engine::open(shop.folder.path());
    for (const char* setting :
         {"SET parallel_setup_cost = 0", "SET parallel_tuple_cost = 0",
          "SET min_parallel_table_scan_size = 0", "SET max_parallel_workers_per_gather = 4"})
        Engine::execute(Store::Accounting, QString::fromLatin1(setting));
    const QString condition =
        QStringLiteral(" from mt37 where CLOSE<1 and ") +
        dialect::containsText(Store::Accounting, QStringLiteral("NAME"), QStringLiteral("о"));
    const int expected = scalar(Store::Accounting, "select count(*)" + condition).toInt();
    ASSERT_GT(expected, 10 * TQuery::kPageRows);

    TQuery goods(QStringLiteral("Qmt37"), Store::Accounting);
    goods.OpenStatement("select NUMBER, NAME" + condition);
    int pages = 1;
    while (goods.canFetchMoreRows()) {
        // Another statement on the connection while the page just read may still be unfinished, and on
        // every other page the event loop (where an unfinished read is put away) in between.
        EXPECT_EQ(scalar(Store::Accounting, "select count(*) from mt13"), "5");
        if (pages % 2 == 0)
            QCoreApplication::processEvents();
        goods.fetchMoreRows();
        ++pages;
    }
    QSet<int> seen;
    int repeated = 0;
    for (int row = 0; row < goods.knownRowCount(); ++row) {
        const int number = goods.valueAt(row, 0).toInt();
        if (seen.contains(number))
            ++repeated;
        seen.insert(number);
    }
    EXPECT_EQ(repeated, 0);
    EXPECT_EQ(goods.knownRowCount(), expected);
    EXPECT_EQ(seen.size(), expected);
    EXPECT_GT(pages, 10);
    goods.Close();
    QSqlQuery cursors(engine::connection(Store::Accounting));
    ASSERT_TRUE(cursors.exec(QStringLiteral("select count(*) from pg_cursors")) && cursors.next());
    EXPECT_EQ(cursors.value(0).toInt(), 0) << "a closed result leaves no cursor on the server";
    Engine::close();
}

} // namespace
