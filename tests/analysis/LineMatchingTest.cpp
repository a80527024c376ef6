// Matching invoice lines to the catalog: the passes over cells given by the test, against the real
// catalog and correspondence tables of a working folder.
#include "engine/analysis/LineMatching.h"
#include "AnalysisFixture.h"
#include "engine/data/SelectionValues.h"
#include "platform/errors/AppError.h"

#include <QMap>
#include <QSet>
#include <optional>

namespace {

// An invoice sheet held in memory: texts by cell name, values read from the texts as the office does.
class SheetCells : public InvoiceCells {
public:
    // Cell texts by cell name such as "B2". A name not held here reads as an empty text, and the
    // pass takes an empty identifier as the end of the invoice.
    QMap<QString, QString> texts;
    // Values only for cells that hold a number. number() gives nullopt for any other name, so the
    // pass must then read that cell's text.
    QMap<QString, double> values;
    // Each cell handed to markFound, in call order.
    QStringList marked;
    // Every cell name asked for through text() or number(), in order, so tests can check which
    // rows the pass touched and where it stopped.
    QStringList reads;

    // Row r: identifier, name, unit, quantity, sum (text and value), customs, country.
    void line(int r, const QString& id, const QString& name, const QString& quantity, double sum,
              const QString& customs = {}, const QString& country = {}) {
        // Each column letter followed by this text names one cell of the row, e.g. row 2 fills A2
        // to G2.
        const QString n = QString::number(r);
        texts["A" + n] = id;
        texts["B" + n] = name;
        texts["C" + n] = QStringLiteral("шт");
        texts["D" + n] = quantity;
        // The sum text gets a decimal comma, e.g. 2.5 becomes "2,5", while values keeps the number
        // itself, so E is a number cell unless a test removes its value.
        texts["E" + n] = QString::number(sum).replace(u'.', u',');
        values["E" + n] = sum;
        texts["F" + n] = customs;
        texts["G" + n] = country;
    }
    QString text(const QString& cellName) override {
        // Recorded before the lookup, so cells that hold nothing still appear in reads.
        reads << cellName;
        return texts.value(cellName);
    }
    std::optional<double> number(const QString& cellName) override {
        reads << cellName;
        if (!values.contains(cellName))
            return std::nullopt;
        return values.value(cellName);
    }
    void markFound(const QString& cellName) override { marked << cellName; }
};

// Keeps every line and status the pass reports and lets a test ask for a stop after a chosen
// number of betweenLines calls.
class RecordingSink : public MatchSink {
public:
    QList<InvoiceLine> found, notFound;
    QStringList statuses;
    int endMessages = 0;
    int between = 0;
    // -1 never asks to stop; otherwise stopRequested turns true once betweenLines has been called
    // more than this many times.
    int stopAfter = -1;

    void lineFound(const InvoiceLine& line) override { found << line; }
    void lineNotFound(const InvoiceLine& line) override { notFound << line; }
    void status(const QString& text) override { statuses << text; }
    void betweenLines() override { ++between; }
    // With stopAfter 3, between must reach 4 before this returns true.
    bool stopRequested() override { return stopAfter >= 0 && between > stopAfter; }
    void invoiceEnded() override { ++endMessages; }
};

// Each line as "theirId->ourId"; a line with an empty ourId gives e.g. "4607009999999->".
QStringList ids(const QList<InvoiceLine>& lines) {
    QStringList result;
    for (const InvoiceLine& l : lines)
        result << l.theirId + "->" + l.ourId;
    return result;
}

// Runs passes over the fixture's catalog against one shared SheetCells and RecordingSink, which
// start empty in each test.
class LineMatching : public AnalysisFixture {
protected:
    SheetCells cells;
    RecordingSink sink;

    void SetUp() override {
        AnalysisFixture::SetUp();
        // The tests match the second text as the article and the fourth as the barcode, e.g. "АРТ
        // 1" by article and "4607001234567" by barcode.
        addGoods(900001, QStringLiteral("АРТ 1"), QStringLiteral("Молоко"), QStringLiteral("4607001234567"));
        addGoods(900002, QStringLiteral("O'Neil-2"), QStringLiteral("Кефир"),
                 QStringLiteral("4607001234574"));
        // An article made only of digits, looked up by article at "X-2" below.
        addGoods(900003, QStringLiteral("777"), QStringLiteral("Сметана"), QStringLiteral("4607001234581"));
    }

    // Builds the invoice format for the pass, puts firstRow in Frow and sets the global MatchField
    // before running. The pass reads MatchField, so the tests that call runMatchPass directly set
    // it themselves.
    PassOutcome run(MatchPass pass, bool byArticle, const QString& firstRow = QStringLiteral("2")) {
        ImportFormat f = invoiceFormat(byArticle, pass == MatchPass::ThroughAnalogs);
        f.Frow = firstRow;
        MatchField = byArticle ? QStringLiteral("ARTICUL") : QStringLiteral("SCOD");
        return runMatchPass(pass, matchLayout(f), cells, sink);
    }
};

// The barcode is looked up with its blanks and trailing apostrophe gone, while theirId keeps the
// cell as written. Price is sum ÷ quantity: 3000 ÷ 2000 = 1,5, 150 ÷ 3 = 50 and 3 ÷ 1,5 = 2.
TEST_F(LineMatching, DirectByBarcodeLooksUpTheDigitsAndShowsTheCellAsWritten) {
    cells.line(2, QStringLiteral("4 607 001 234 567'"), QStringLiteral("Молоко 3,2%"),
               QStringLiteral("2 000"), 3000, QStringLiteral("10702010/010125/0001"),
               QStringLiteral("РОССИЯ"));
    cells.line(3, QStringLiteral("4607009999999"), QStringLiteral("Нет такого"), QStringLiteral("3"), 150);
    cells.line(4, QStringLiteral("4607001234574"), QStringLiteral("Кефир"), QStringLiteral("1,5"), 3);
    // Row 5 is left empty, so this row after it must never be read.
    cells.line(6, QStringLiteral("4607001234581"), QStringLiteral("after the gap"), QStringLiteral("1"), 1);

    EXPECT_EQ(run(MatchPass::Direct, false), PassOutcome::InvoiceEnded);
    EXPECT_EQ(ids(sink.found),
              QStringList({"4 607 001 234 567'->4607001234567", "4607001234574->4607001234574"}));
    EXPECT_EQ(ids(sink.notFound), QStringList({"4607009999999->"}));
    const InvoiceLine& milk = sink.found[0];
    EXPECT_EQ(milk.sheetRow, 2);
    EXPECT_EQ(milk.quantity, QStringLiteral("2 000")) << "the quantity text is kept";
    EXPECT_EQ(milk.price, QStringLiteral("1,5")) << "3000 ÷ 2000";
    EXPECT_EQ(milk.customs, QStringLiteral("10702010/010125/0001"));
    EXPECT_EQ(milk.country, QStringLiteral("РОССИЯ"));
    EXPECT_EQ(sink.notFound[0].price, QStringLiteral("50"));
    EXPECT_EQ(sink.found[1].price, QStringLiteral("2"));
    // B is the name column. Row 3 is not found, so B3 stays unmarked.
    EXPECT_EQ(cells.marked, QStringList({"B2", "B4"})) << "only found names are coloured";
    EXPECT_EQ(sink.endMessages, 1);
    EXPECT_EQ(sink.statuses.last(), QStringLiteral("ГОТОВО!"));
    EXPECT_FALSE(cells.reads.contains("A6")) << "the first empty identifier ends the invoice";
}

// "АРТ1" without the blank is not "АРТ 1", and the apostrophe in "O'Neil-2" must not break the
// lookup.
TEST_F(LineMatching, DirectByArticleComparesTheTextQuotedAndUnchanged) {
    cells.line(2, QStringLiteral("АРТ 1"), QStringLiteral("Молоко"), QStringLiteral("1"), 10);
    cells.line(3, QStringLiteral("АРТ1"), QStringLiteral("без пробела"), QStringLiteral("1"), 10);
    cells.line(4, QStringLiteral("O'Neil-2"), QStringLiteral("с апострофом"), QStringLiteral("1"), 10);
    run(MatchPass::Direct, true);
    EXPECT_EQ(ids(sink.found), QStringList({"АРТ 1->АРТ 1", "O'Neil-2->O'Neil-2"}));
    EXPECT_EQ(ids(sink.notFound), QStringList({"АРТ1->"}));
}

// Each text that is no number raises AppError naming sheet row 3 and the text in «». Row 2 has
// already been reported found by then.
TEST_F(LineMatching, ABarcodeThatIsNotANumberStopsThePassNamingTheRowAndNeverReachesTheStatement) {
    for (const QString& bad :
         {QStringLiteral("1/**/OR/**/1=1"), QStringLiteral("'"), QStringLiteral("12a")}) {
        // A fresh sheet and sink for each case, so the counts checked below belong to that case
        // alone.
        SheetCells sheet;
        RecordingSink lines;
        sheet.line(2, QStringLiteral("4607001234567"), QStringLiteral("Молоко"), QStringLiteral("1"), 1);
        sheet.line(3, bad, QStringLiteral("Плохой"), QStringLiteral("1"), 1);
        MatchField = QStringLiteral("SCOD");
        try {
            runMatchPass(MatchPass::Direct, matchLayout(invoiceFormat(false, false)), sheet, lines);
            ADD_FAILURE() << "no error for " << bad.toStdString();
        } catch (const AppError& e) {
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("Строка 3 листа: "))) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QStringLiteral("«") + bad + QStringLiteral("»")))
                << e.text().toStdString();
        }
        // Row 2 was reported before row 3 raised the error.
        EXPECT_EQ(lines.found.size(), 1);
        EXPECT_TRUE(lines.notFound.isEmpty()) << "the bad line is neither found nor not found";
    }
}

// Only a code stored for the current KontrID matches. Letter case does not count ("ab1" finds
// "AB1"), an apostrophe in the cell is dropped ("ко'д 5"), and "_" and "%" act as plain
// characters, so "A_1" and "1000" find nothing.
TEST_F(LineMatching, ThroughAnalogsMatchesOnlyTheCounterpartysOwnLiteralCodes) {
    addAnalog(QStringLiteral("AB1"), QStringLiteral("4607001234567"));
    addAnalog(QStringLiteral("код 5"), QStringLiteral("4607001234574"));
    addAnalog(QStringLiteral("100%"), QStringLiteral("4607001234581"));
    // Its code is matched, but no goods carry this barcode, so ourId stays empty.
    addAnalog(QStringLiteral("снято"), QStringLiteral("4600000000000")); // goods no longer in the catalog
    const QString ours = KontrID;
    // The analog is added under another counterparty. KontrID is then restored, so the pass runs
    // for the fixture's own counterparty and must not see "чужой".
    KontrID = QStringLiteral("99");
    addAnalog(QStringLiteral("чужой"), QStringLiteral("4607001234567"));
    KontrID = ours;

    cells.line(2, QStringLiteral("A_1"), QStringLiteral("подчёркивание"), QStringLiteral("1"), 1);
    cells.line(3, QStringLiteral("ab1"), QStringLiteral("регистр"), QStringLiteral("1"), 1);
    cells.line(4, QStringLiteral("ко'д 5"), QStringLiteral("апостроф"), QStringLiteral("1"), 1);
    cells.line(5, QStringLiteral("100%"), QStringLiteral("процент"), QStringLiteral("1"), 1);
    cells.line(6, QStringLiteral("1000"), QStringLiteral("процент не маска"), QStringLiteral("1"), 1);
    cells.line(7, QStringLiteral("снято"), QStringLiteral("нет в каталоге"), QStringLiteral("1"), 1);
    cells.line(8, QStringLiteral("чужой"), QStringLiteral("другого контрагента"), QStringLiteral("1"), 1);
    run(MatchPass::ThroughAnalogs, false);
    EXPECT_EQ(ids(sink.found),
              QStringList({"ab1->4607001234567", "ко'д 5->4607001234574", "100%->4607001234581", "снято->"}));
    EXPECT_EQ(ids(sink.notFound), QStringList({"A_1->", "1000->", "чужой->"}));
    // found is set although ourId is empty.
    EXPECT_TRUE(sink.found.last().found) << "a correspondence counts as found without its goods";
}

// When matching by article, the stored code is looked up as an article text, including the
// digits-only "777".
TEST_F(LineMatching, AStoredArticleAsTheShopsIdentifierIsFoundQuoted) {
    addAnalog(QStringLiteral("X-1"), QStringLiteral("АРТ 1"));
    addAnalog(QStringLiteral("X-2"), QStringLiteral("777"));
    cells.line(2, QStringLiteral("X-1"), QStringLiteral("Молоко"), QStringLiteral("1"), 1);
    cells.line(3, QStringLiteral("X-2"), QStringLiteral("Сметана"), QStringLiteral("1"), 1);
    run(MatchPass::ThroughAnalogs, true);
    EXPECT_EQ(ids(sink.found), QStringList({"X-1->АРТ 1", "X-2->777"}));
}

// The barcode column holds numbers: a stored code that is none is a correspondence without goods, on
// every engine (a server refuses to compare a number column with such a text).
TEST_F(LineMatching, AStoredCodeThatIsNoBarcodeIsACorrespondenceWithoutGoods) {
    // "ХЗ-101" is no barcode, so Y-1 is found with an empty ourId while Y-2 still gets its goods.
    addAnalog(QStringLiteral("Y-1"), QStringLiteral("ХЗ-101"));
    addAnalog(QStringLiteral("Y-2"), QStringLiteral("4607001234574"));
    cells.line(2, QStringLiteral("Y-1"), QStringLiteral("не штрих-код"), QStringLiteral("1"), 1);
    cells.line(3, QStringLiteral("Y-2"), QStringLiteral("Кефир"), QStringLiteral("1"), 1);
    run(MatchPass::ThroughAnalogs, false);
    EXPECT_EQ(ids(sink.found), QStringList({"Y-1->", "Y-2->4607001234574"}));
}

// The direct pass over one found line in row 2 with this quantity text and sum cell.
void runOneLine(const QString& quantity, const QString& sumText, std::optional<double> sumValue,
                RecordingSink& lines) {
    // Row 2 is always found by its barcode. E2 gets the given text and is a number cell only when
    // sumValue is given.
    SheetCells sheet;
    sheet.line(2, QStringLiteral("4607001234567"), QStringLiteral("Молоко"), quantity, 0);
    sheet.texts["E2"] = sumText;
    // line() always stores a value for E2, so it is removed first.
    sheet.values.remove("E2");
    if (sumValue)
        sheet.values["E2"] = *sumValue;
    MatchField = QStringLiteral("SCOD");
    runMatchPass(MatchPass::Direct, matchLayout(AnalysisFixture::invoiceFormat(false, false)), sheet, lines);
}

// Quantities and sums as suppliers' programs write them: numbers or texts, grouped with plain, no-break,
// narrow or thin spaces or apostrophes, with a decimal comma or point.
TEST_F(LineMatching, QuantitiesAndSumsAreReadAsSuppliersWriteThem) {
    struct Case {
        QString quantity;
        QString sumText;
        std::optional<double> sumValue; // the sum cell holds a number
        QString price;
    };
    // Worked prices: 28600 ÷ 14300 = 2; 1234,50 ÷ 1000 = 1,2345; 5.25 ÷ 2,5 = 2,1; 3’000 ÷ 1 000 =
    // 3; −8 ÷ 4 = -2, with U+2212 read as a minus sign. Prices are written with a decimal comma.
    const QList<Case> cases = {
        {QStringLiteral("14\u00A0300"), QStringLiteral("28\u00A0600"), 28600.0, QStringLiteral("2")},
        {QStringLiteral("14\u202F300"), QStringLiteral("28\u00A0600,00"), std::nullopt, QStringLiteral("2")},
        {QStringLiteral("1'000"), QStringLiteral("1 234,50"), std::nullopt, QStringLiteral("1,2345")},
        {QStringLiteral(" 2,5 "), QStringLiteral("5.25"), std::nullopt, QStringLiteral("2,1")},
        {QStringLiteral("1\u2009000"), QStringLiteral("3\u2019000"), std::nullopt, QStringLiteral("3")},
        {QStringLiteral("4"), QStringLiteral("\u22128"), std::nullopt, QStringLiteral("-2")},
        // A number cell gives its value, not its rounded display.
        {QStringLiteral("1"), QStringLiteral("1 235"), 1234.5678, QStringLiteral("1234,5678")},
    };
    for (const Case& c : cases) {
        RecordingSink lines;
        runOneLine(c.quantity, c.sumText, c.sumValue, lines);
        ASSERT_EQ(lines.found.size(), 1) << c.quantity.toStdString();
        EXPECT_EQ(lines.found[0].price, c.price)
            << c.quantity.toStdString() << " / " << c.sumText.toStdString();
        // Quantity and sum keep the texts of the cells; only price is computed.
        EXPECT_EQ(lines.found[0].quantity, c.quantity) << "the grid shows the cell's text";
        EXPECT_EQ(lines.found[0].sum, c.sumText);
    }
}

// Never a silent 0: a quantity or a text sum that is no number refuses the line, in Russian, naming the
// sheet row, the cell and its text.
TEST_F(LineMatching, QuantitiesAndSumsThatAreNoNumberStopThePassAtTheirRow) {
    struct Case {
        QString quantity, sumText, expected;
    };
    // Zero is refused as well as non-numbers. "1.234,5" mixes point and comma, "5 шт" carries a
    // unit, and an empty cell is named as empty.
    const QList<Case> cases = {
        {QStringLiteral("0"), QStringLiteral("10"), QStringLiteral("количество равно нулю")},
        {QStringLiteral("два"), QStringLiteral("10"),
         QStringLiteral("количество «два» (ячейка D2) не является числом")},
        {QStringLiteral("1.234,5"), QStringLiteral("10"), QStringLiteral("«1.234,5»")},
        {QStringLiteral("5 шт"), QStringLiteral("10"), QStringLiteral("«5 шт»")},
        {QString(), QStringLiteral("10"), QStringLiteral("ячейка D2: пусто")},
        {QStringLiteral("1"), QStringLiteral("12 руб."),
         QStringLiteral("сумма «12 руб.» (ячейка E2) не является числом")},
        {QStringLiteral("1"), QString(), QStringLiteral("ячейка E2: пусто")},
    };
    for (const Case& c : cases) {
        RecordingSink lines;
        try {
            // With no sum value, E2 must be parsed from its text.
            runOneLine(c.quantity, c.sumText, std::nullopt, lines);
            ADD_FAILURE() << "no error for " << c.quantity.toStdString() << " / " << c.sumText.toStdString();
        } catch (const AppError& e) {
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("Строка 2 листа: "))) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(c.expected)) << e.text().toStdString();
        }
        EXPECT_TRUE(lines.found.isEmpty());
    }
}

// The last row read is 500000. A first row of 500001 gives NothingToRead without a single read and
// without invoiceEnded. A first row of 500000 reads that row, finds it, and ends with
// RowLimitReached.
TEST_F(LineMatching, AFirstRowBeyondTheLastReadRowReadsNothing) {
    cells.line(500001, QStringLiteral("4607001234567"), QStringLiteral("Молоко"), QStringLiteral("1"), 1);
    EXPECT_EQ(run(MatchPass::Direct, false, QStringLiteral("500001")), PassOutcome::NothingToRead);
    EXPECT_TRUE(cells.reads.isEmpty());
    EXPECT_EQ(sink.endMessages, 0);
    cells.line(500000, QStringLiteral("4607001234567"), QStringLiteral("Молоко"), QStringLiteral("1"), 1);
    EXPECT_EQ(run(MatchPass::Direct, false, QStringLiteral("500000")), PassOutcome::RowLimitReached)
        << "the last row is read, the one after it is not";
    // The first run read nothing, so this is the second run's first read.
    EXPECT_EQ(cells.reads.first(), QStringLiteral("A500000"));
    EXPECT_FALSE(cells.reads.contains(QStringLiteral("A500001")));
    EXPECT_EQ(sink.found.size(), 1);
}

// With FTD and FCountry cleared, customs and country stay empty even though F2 and G2 hold texts.
TEST_F(LineMatching, CustomsAndCountryOnlyWhenTheFormatHasThoseColumns) {
    cells.line(2, QStringLiteral("4607001234567"), QStringLiteral("Молоко"), QStringLiteral("1"), 1,
               QStringLiteral("ГТД-1"), QStringLiteral("Беларусь"));
    ImportFormat f = invoiceFormat(false, false);
    f.FTD.clear();
    f.FCountry.clear();
    MatchField = QStringLiteral("SCOD");
    runMatchPass(MatchPass::Direct, matchLayout(f), cells, sink);
    ASSERT_EQ(sink.found.size(), 1);
    EXPECT_TRUE(sink.found[0].customs.isEmpty());
    EXPECT_TRUE(sink.found[0].country.isEmpty());
}

// Rows 2 to 9 are identical, and stopAfter 3 must leave three found lines. A stop is no end of the
// invoice, so invoiceEnded is never sent.
TEST_F(LineMatching, TheClerkCanStopBetweenLines) {
    for (int r = 2; r < 10; ++r)
        cells.line(r, QStringLiteral("4607001234567"), QStringLiteral("Молоко"), QStringLiteral("1"), 1);
    sink.stopAfter = 3;
    EXPECT_EQ(run(MatchPass::Direct, false), PassOutcome::Stopped);
    EXPECT_EQ(sink.found.size(), 3);
    EXPECT_EQ(sink.endMessages, 0);
}

// Letters are trimmed and upper-cased, and Cyrillic lookalikes become Latin (С→C, АВ→AB, х→X).
// "Б", a digit, four letters, an empty text and "-" are refused with an AppError naming the field
// in «».
TEST(ColumnSettings, AreColumnLettersWithRussianLookalikesReadAsLatin) {
    const struct {
        QString typed;
        QString name; // empty: refused
    } cases[] = {
        {"B", "B"},
        {"b", "B"},
        {" AA ", "AA"},
        {QStringLiteral("С"), "C"},
        {QStringLiteral("АВ"), "AB"},
        {QStringLiteral("х"), "X"},
        {QStringLiteral("Б"), ""},
        {"A1", ""},
        {"ABCD", ""},
        {"", ""},
        {"-", ""},
    };
    for (const auto& c : cases) {
        if (c.name.isEmpty()) {
            try {
                columnName(c.typed, QStringLiteral("Наименование"), false);
                ADD_FAILURE() << "accepted " << c.typed.toStdString();
            } catch (const AppError& e) {
                EXPECT_TRUE(e.text().contains(QStringLiteral("«Наименование»"))) << e.text().toStdString();
            }
        } else {
            EXPECT_EQ(columnName(c.typed, QStringLiteral("Наименование"), false), c.name)
                << c.typed.toStdString();
        }
    }
    // The third argument true lets an empty text through as an empty name.
    EXPECT_EQ(columnName(QString(), QStringLiteral("Страна"), true), QString())
        << "an optional column may be empty";
}

// Every column is set to "A", so only Frow can be at fault in these cases.
TEST(ColumnSettings, AFirstRowThatIsNotAPositiveNumberIsRefusedBeforeAnythingIsRead) {
    ImportFormat f;
    f.Funic = f.Fname = f.Fed = f.Fkolvo = f.Fsum = QStringLiteral("A");
    for (const QString& row : {QStringLiteral("x"), QStringLiteral("0"), QStringLiteral("")}) {
        f.Frow = row;
        EXPECT_THROW(matchLayout(f), AppError) << row.toStdString();
    }
}

// Blanks around the number and a leading "+" are accepted, and so is 500001. Inner blanks, a
// comma, zero, negatives and "99999999999" are refused, naming «Первая строка» and the typed text
// in «».
TEST(ColumnSettings, AFirstRowIsTheNumberTypedBlanksAsideOrARussianRefusalNamingTheField) {
    ImportFormat f;
    f.Funic = f.Fname = f.Fed = f.Fkolvo = f.Fsum = QStringLiteral("A");
    MatchField = QStringLiteral("SCOD");
    const struct {
        QString typed;
        int row; // 0: refused
    } cases[] = {
        {"5", 5},   {"5 ", 5}, {" 5", 5}, {"\t12\n", 12}, {"+7", 7}, {"5x", 0},          {"5 5", 0},
        {"5,0", 0}, {"", 0},   {"  ", 0}, {"0", 0},       {"-3", 0}, {"99999999999", 0}, {"500001", 500001},
    };
    for (const auto& c : cases) {
        f.Frow = c.typed;
        if (c.row > 0) {
            EXPECT_EQ(matchLayout(f).firstRow, c.row) << c.typed.toStdString();
            continue;
        }
        try {
            matchLayout(f);
            ADD_FAILURE() << "accepted «" << c.typed.toStdString() << "»";
        } catch (const AppError& e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("«Первая строка»"))) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(u'«' + c.typed + u'»')) << e.text().toStdString();
        }
    }
}

} // namespace

// NUL and other control characters vanish. Tab stays, CR LF and a lone LF each become one blank,
// and form feed becomes a blank. An escape sequence goes whole, while a bare ESC goes alone.
TEST(StorableText, HoldsNoControlCharacterButTabAndKeepsTheWords) {
    const struct {
        QString text;
        QString stored;
    } cases[] = {
        {QStringLiteral("Молоко 3,2%"), QStringLiteral("Молоко 3,2%")},
        {QStringLiteral("Мол") + QChar(0) + QStringLiteral("око"), QStringLiteral("Молоко")},
        {QStringLiteral("Молоко\t1 л"), QStringLiteral("Молоко\t1 л")},
        {QStringLiteral("Молоко\r\nпастеризованное"), QStringLiteral("Молоко пастеризованное")},
        {QStringLiteral("Молоко\nпастеризованное\f"), QStringLiteral("Молоко пастеризованное ")},
        {QStringLiteral("\x1b[1;31mМолоко\x1b[0m"), QStringLiteral("Молоко")},
        {QStringLiteral("Мол\x1bоко\x1b[12"), QStringLiteral("Молоко[12")}, // no sequence: only ESC goes
        {QStringLiteral("\x01\x07\x1f\x7f") + QChar(0x85) + QChar(0x9f), QString()},
        {QStringLiteral("«Д'Артаньян»"), QStringLiteral("«Д'Артаньян»")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(storableText(c.text), c.stored) << c.text.toStdString();
}

// The picker stores, and the analysis and the check for an existing correspondence look up, one text.
TEST(StorableText, ACorrespondenceCodeIsTheSameFromTheFileAndFromTheGrid) {
    // The code must come out the same whether the cell text was first made storable or not, and it
    // never keeps an apostrophe.
    for (const QString& cell :
         {QStringLiteral("D'A-1"), QStringLiteral("4 607'001\r\n"), QStringLiteral("\x1b[1mК-1'\x1b[0m"),
          QStringLiteral("К") + QChar(0) + "'1"}) {
        EXPECT_EQ(correspondenceCode(storableText(cell)), correspondenceCode(cell)) << cell.toStdString();
        EXPECT_FALSE(correspondenceCode(cell).contains(u'\'')) << cell.toStdString();
    }
    // The apostrophe is dropped and CR LF becomes one blank.
    EXPECT_EQ(correspondenceCode(QStringLiteral("4 607'001\r\n")), QStringLiteral("4 607001 "));
}
