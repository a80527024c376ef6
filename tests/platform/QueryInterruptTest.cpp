// A long read that gives way: the query's interrupt check stops it part-way, and the query is usable after.
#include "DatabaseFixture.h"

namespace {

// Counts to n and keeps no row: the engine works for a while (a few hundred milliseconds for 3 million)
// and returns nothing, as a search for a text no name holds does.
QString longEmptyRead(int n) {
    return QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<%1) "
                          "SELECT x FROM c WHERE x<0")
        .arg(n);
}

} // namespace

class QueryInterrupt : public DatabaseFixture {};

TEST_F(QueryInterrupt, ACheckAnsweringTrueStopsTheReadAndClosesTheQuery) {
    TQuery q(QStringLiteral("Qmt37"), Store::Accounting);
    int asked = 0;
    q.setInterruptCheck([&] { return ++asked >= 2; });
    EXPECT_THROW(q.OpenStatement(longEmptyRead(30'000'000)), QueryInterrupted);
    EXPECT_EQ(asked, 2); // stopped at the answer, not read on to the end
    EXPECT_FALSE(q.Active());
    EXPECT_FALSE(q.statementOpen());

    // The next statement runs normally, and a check that answers false changes nothing.
    q.setInterruptCheck([] { return false; });
    q.OpenStatement(QStringLiteral("select NAME from mt37 where NAME LIKE '%молоко%' ORDER BY NUMBER"));
    QStringList names;
    for (q.First(); !q.Eof(); q.Next())
        names << q.FieldByName(QStringLiteral("NAME")).AsString();
    EXPECT_EQ(names, (QStringList{"Молоко 3,2%", "МОЛОКО топлёное"}));
}

TEST_F(QueryInterrupt, ReadingOnAPagedResultGivesWayToo) {
    TQuery q(QStringLiteral("Qmt37"), Store::Accounting);
    // A first page quickly, then a long stretch without rows before the next one.
    q.OpenStatement(
        QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<30000000) "
                       "SELECT x FROM c WHERE x<=%1 OR x=30000000")
            .arg(TQuery::kPageRows + 1));
    ASSERT_TRUE(q.canFetchMoreRows());
    bool stop = false;
    q.setInterruptCheck([&] { return stop = true; });
    EXPECT_THROW(q.fetchMoreRows(), QueryInterrupted);
    EXPECT_TRUE(stop);
    EXPECT_FALSE(q.Active());
}

TEST_F(QueryInterrupt, WithoutACheckAReadRunsToTheEnd) {
    TQuery q(QStringLiteral("Qmt37"), Store::Accounting);
    q.OpenStatement(longEmptyRead(200'000));
    EXPECT_TRUE(q.Active());
    EXPECT_TRUE(q.IsEmpty());
}
