// The index of goods names with the accounting database on a PostgreSQL server: it reads the catalog
// through a connection of its own (with the alias's login) and follows goods added there.
#include "PostgresServer.h"
#include "TempFolder.h"
#include "WorkingFolder.h"
#include "engine/correspondences/GoodsNameIndex.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh working folder whose config points the accounting alias at one PostgreSQL
// server, and a new mt37 table, so each test's catalog holds only what it inserts.
class GoodsIndexOnServer : public ::testing::Test {
protected:
    // Started once for the whole suite and shared by its tests.
    static inline std::unique_ptr<PostgresServer> server;
    static void SetUpTestSuite() { server = std::make_unique<PostgresServer>(); }
    static void TearDownTestSuite() { server.reset(); }

    TempFolder folder;

    void SetUp() override {
        createWorkingFolder(folder.path());
        // The alias's section names the QPSQL driver, the server's socket folder as host, its port
        // and the login that the index's own connection also uses.
        folder.write(Engine::kConfigFile,
                     QStringLiteral("[tarmeko_mt_all]\nDriver=QPSQL\nDatabase=%1\nHost=%2\nPort=%3\nUser=%4\n"
                                    "Password=\"%5\"\n")
                         .arg(PostgresServer::kDatabase, server->socketFolder())
                         .arg(server->port())
                         .arg(PostgresServer::kUser, PostgresServer::kPassword)
                         .toUtf8());
        Engine::open(folder.path());
        // The server's database outlives each test, so goods left by an earlier test are dropped
        // here.
        Engine::execute(Store::Accounting, "drop table if exists mt37");
        Engine::execute(
            Store::Accounting,
            "create table mt37 (NUMBER integer primary key, ARTICUL text, NAME text, SCOD bigint, "
            "ED integer, NDS real, TVID integer, CLOSE integer)");
    }
    void TearDown() override { Engine::close(); }

    // Only NUMBER, NAME, TVID and CLOSE are filled; the other columns stay null.
    static void addGoods(int number, const QString& name, int kind, int closed) {
        Engine::execute(
            Store::Accounting,
            QStringLiteral("insert into mt37 (NUMBER, NAME, TVID, CLOSE) values (%1, '%2', %3, %4)")
                .arg(number)
                .arg(name)
                .arg(kind)
                .arg(closed));
    }

    // Asks for a check at once, then polls every 5 ms for up to 20 seconds until the index is
    // idle, and fails the test if it is still busy.
    static void settle(GoodsNameIndex& index) {
        index.checkNow();
        QElapsedTimer clock;
        clock.start();
        while (!index.idle() && clock.elapsed() < 20000)
            QTest::qWait(5);
        ASSERT_TRUE(index.idle());
    }

    // Gives {-1} when the index has nothing read yet, so the comparison fails visibly; otherwise
    // up to 100 NUMBERs whose name holds the text, of any kind.
    static std::vector<qint64> found(const GoodsNameIndex& index, const QString& text) {
        const auto names = index.current();
        if (!names)
            return {-1};
        return GoodsNames::Search(names, u'%' + text + u'%', std::nullopt).next(100);
    }
};

} // namespace

TEST_F(GoodsIndexOnServer, ReadsTheServersCatalogAndFollowsGoodsAddedThere) {
    // More goods than one statement of the index reads, so that reading on after the last NUMBER counts.
    Engine::execute(Store::Accounting, "insert into mt37 (NUMBER, NAME, TVID, CLOSE) "
                                       "select n, 'Товар ' || n, 1, 0 from generate_series(1, 12000) n");
    addGoods(20005, QStringLiteral("Молоко «Зорька» 1 л"), 1, 0);
    addGoods(20003, QStringLiteral("МОЛОКО топлёное"), 2, 0);
    // Closed, so no search lists it, yet the index still holds it: 12000 + 3 = 12003.
    addGoods(20004, QStringLiteral("Молоко снятое"), 1, 1);
    GoodsNameIndex index;
    index.start();
    settle(index);
    ASSERT_TRUE(index.current());
    EXPECT_EQ(index.current()->size(), 12003);
    // 20003 matches despite its capitals and kind 2; results come in NUMBER order.
    EXPECT_EQ(found(index, QStringLiteral("молоко")), (std::vector<qint64>{20003, 20005}));
    EXPECT_EQ(found(index, QStringLiteral("товар 11999")), (std::vector<qint64>{11999}));

    // Lower than the goods already read, yet it is listed first once the check has read it.
    addGoods(20001, QStringLiteral("молоко козье"), 1, 0);
    settle(index);
    EXPECT_EQ(found(index, QStringLiteral("молоко")), (std::vector<qint64>{20001, 20003, 20005}));
    index.stop();
}
