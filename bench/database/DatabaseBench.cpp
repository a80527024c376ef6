// The database engine on a large catalog: the per-line look-ups of matching and import, the picker's name
// search and appending document lines. Usage: bench-database [goods count]. Prints `name: value unit`.
#include "../BenchFigures.h"
#include "WorkingFolder.h"
#include "engine/data/DM1U.h"
#include "platform/database/SqlValue.h"
#include "platform/errors/AppError.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <optional>

namespace {

struct Codes {
    QStringList barcodes, articles;
};

Codes sampleCodes(int count) {
    Codes codes;
    DM1->Qmtm->OpenStatement(QString("select SCOD, ARTICUL from mt37 order by random() limit %1").arg(count));
    for (TQuery* q = DM1->Qmtm; !q->Eof(); q->Next()) {
        codes.barcodes << q->FieldByName("SCOD").AsString();
        codes.articles << q->FieldByName("ARTICUL").AsString();
    }
    return codes;
}

double microsecondsPerLookup(const QStringList& values, bool quoted, const QString& column) {
    QElapsedTimer timer;
    timer.start();
    int found = 0;
    for (const QString& v : values) {
        DM1->Qmt37->OpenStatement("select * from mt37 where " + column + "=" +
                                  (quoted ? "'" + sql::sqlText(v) + "'" : sql::sqlNumber(v)));
        found += !DM1->Qmt37->FieldByName(column).AsString().isEmpty();
    }
    if (found != values.size())
        std::fprintf(stderr, "only %d of %lld found\n", found, static_cast<long long>(values.size()));
    return timer.nsecsElapsed() / 1e3 / values.size();
}

// Appends document lines as the import does: last row, append, set every field from text, post.
double microsecondsPerLinePost(int lines, bool inTransaction) {
    QElapsedTimer timer;
    timer.start();
    std::optional<Transaction> tx;
    if (inTransaction)
        tx.emplace(Store::Accounting);
    for (int r = 1; r <= lines; ++r) {
        TTable* t = DM1->Tmt35;
        t->Last();
        t->Append();
        for (const char* f : {"NUMBER", "UID", "NPP", "TOVAR", "CALC", "FLAGNDS"})
            t->FieldByName(f).SetAsString(QString::number(r));
        for (const char* f : {"KOLVO", "PRICE", "PR_WO", "SUMMA", "SUMMA_WO", "VSEGONDS", "NDS", "SUM_NDS"})
            t->FieldByName(f).SetAsString("1,5");
        for (const char* f : {"NAME", "EDINIZA", "TD", "COUNTRY"})
            t->FieldByName(f).SetAsString("Товар");
        t->Post();
    }
    if (tx)
        tx->commit();
    return timer.nsecsElapsed() / 1e3 / lines;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int goods = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1'000'000;
    QTemporaryDir folder;
    try {
        createWorkingFolder(folder.path(), {.demo = true, .goodsCount = goods});
        TDM1 dm(folder.path());
        DM1 = &dm;
        const Codes codes = sampleCodes(10'000);
        std::printf("catalog_goods: %d goods\n", goods);
        printFigure("barcode_lookup", microsecondsPerLookup(codes.barcodes, false, "SCOD"), "us", 1);
        printFigure("article_lookup", microsecondsPerLookup(codes.articles, true, "ARTICUL"), "us", 1);

        QElapsedTimer timer;
        timer.start();
        DM1->Qmt37->OpenStatement(
            "select NUMBER, SCOD ,NAME from mt37 where NAME LIKE '%молоко%' and CLOSE<1");
        int rows = 0;
        for (TQuery* q = DM1->Qmt37; !q->Eof(); q->Next())
            ++rows;
        printFigure("name_search_like", timer.nsecsElapsed() / 1e6, "ms", 1);
        std::printf("name_search_rows: %d rows\n", rows);

        // The picker's grid: the first page at the search, the next one after the clerk scrolled (the
        // statement was finished in between, so it runs again for the rows after those shown).
        timer.restart();
        DM1->Qmt37->OpenStatement(
            "select NUMBER, SCOD ,NAME from mt37 where NAME LIKE '%молоко%' and CLOSE<1");
        printFigure("name_search_first_page", timer.nsecsElapsed() / 1e6, "ms", 1);
        QCoreApplication::processEvents();
        timer.restart();
        DM1->DSQmt37->fetchMore({});
        printFigure("name_search_next_page", timer.nsecsElapsed() / 1e6, "ms", 1);

        printFigure("document_line_post", microsecondsPerLinePost(500, false), "us", 1);
        printFigure("document_line_post_in_transaction", microsecondsPerLinePost(5000, true), "us", 1);
        DM1 = nullptr;
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", e.text().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
