/*
 * Checks ReadHtmlTable and the TParser behind it: a Windows-1251 file's first table is read,
 * lower-cased, into a TextGrid. Table cases write their HTML to a file, read it into a 5×5 grid
 * pre-filled with labelled text and check every cell, so growth, untouched cells and the error
 * text with its offset are all pinned down. Smaller tests cover joinLines' line breaks, fontText's
 * choice of font element and a 300000-row table. A seeded generator then makes 50000 damaged and
 * whole tables, and TParser's elements or error must match LiteralHtmlElement's on each.
 */
#include "engine/analysis/HtmlTableReader.h"
#include "LiteralHtmlParser.h"
#include "support/TempFolder.h"

#include <QStringEncoder>
#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <vector>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using Rows = std::vector<std::vector<QString>>;

// The reader takes Windows-1251 bytes, so each case's text is encoded before it is written.
std::string win1251(const QString& text) {
    QStringEncoder encoder("windows-1251");
    const QByteArray bytes = encoder(text);
    return bytes.toStdString();
}

// The text a pre-filled grid cell holds before reading, so that untouched cells can be told apart.
QString previous(int row, int col) {
    return QStringLiteral("old %1,%2").arg(row).arg(col);
}

// Each cell is labelled by its position, so a cell the reader never wrote can be told from one it
// wrote.
std::unique_ptr<TextGrid> prefilledGrid(int rows, int cols) {
    auto grid = std::make_unique<TextGrid>(rows, cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            grid->setCell(r, c, previous(r, c));
    return grid;
}

QString cellText(const TextGrid& grid, int row, int col) {
    return grid.cell(row, col);
}

// Every grid cell: the table's text inside the table, the previous text (or nothing) outside it.
void expectGrid(const TextGrid& grid, int oldRows, int oldCols, const Rows& table) {
    // Loops over the grid's counts after reading, so cells the grid grew by must be empty unless
    // the table filled them: after ThreeBySevenIntoFiveByFive, cell 4,6 is neither in the table
    // nor old and must be empty, while 4,0 keeps "old 4,0".
    for (int r = 0; r < grid.rowCount(); ++r)
        for (int c = 0; c < grid.columnCount(); ++c) {
            const bool inTable = r < int(table.size()) && c < int(table[r].size());
            const bool wasThere = r < oldRows && c < oldCols;
            const QString expected = inTable ? table[r][c] : wasThere ? previous(r, c) : QString();
            EXPECT_EQ(cellText(grid, r, c), expected) << "cell " << r << "," << c;
        }
}

// Returns the AppError text, or an empty string when nothing was thrown, so a case's empty error
// means the read must succeed.
QString readError(const QString& path, TextGrid* grid) {
    try {
        ReadHtmlTable(path, *grid);
    } catch (const AppError& e) {
        return e.text();
    }
    return {};
}

struct ReadCase {
    const char* name;
    QString html; // written to the file as Windows-1251
    Rows expected;
    // Expected counts after reading; the grid starts at five by five.
    int rows, cols; // the grid's counts afterwards
    // Left empty for cases that must read without error.
    QString error = {};
};

std::vector<ReadCase> readCases() {
    // The cases show: text is lower-cased; only the first font element of a cell counts, with
    // inner tags, entities and spaces kept; grids grow to the table but never shrink, so three
    // rows stay five; every line break becomes CRLF; and on an error the grid keeps its size and
    // old texts.
    return {
        {"CapitalsAndFontAttributes",
         "<TABLE BORDER=1><TR><TD ALIGN=left><FONT SIZE=2 FACE=\"Arial\">МОЛОКО</FONT></TD></TR></TABLE>",
         {{"молоко"}},
         5,
         5},
        {"BoldWithoutFontIsEmpty",
         "<table><tr><td><b>Хлеб</b></td><td><font>2</font></td></tr></table>",
         {{"", "2"}},
         5,
         5},
        {"InnerTagsKeptNoTrimming",
         "<table><tr><td><font size=2>  <b>Хлеб</b> x </font></td></tr></table>",
         {{"  <b>хлеб</b> x "}},
         5,
         5},
        {"EntityKeptAsWritten",
         "<table><tr><td><font>A &amp; B&nbsp;&#1052;</font></td></tr></table>",
         {{"a &amp; b&nbsp;&#1052;"}},
         5,
         5},
        {"FontWithoutCloseIsEmpty", "<table><tr><td><font>1<td></td></tr></table>", {{""}}, 5, 5},
        {"OpeningTagEndsAtNextGreaterThan", "<table><tr><td<font>1</font></td></tr></table>", {{""}}, 5, 5},
        {"RowTagOnlyBeginningWithTr",
         "<table><track kind=x><td><font>t</font></td></track><tr><td><font>r</font></td></tr></table>",
         {{"t"}, {"r"}},
         5,
         5},
        {"HeaderCellsAreNotCells",
         "<table><tr><th><font>h</font></th><td><font>v</font></td></tr></table>",
         {{"v"}},
         5,
         5},
        {"TableInCellEndsOuterTable",
         "<table><tr><td><table><tr><td><font>in</font></td></tr></table></td></tr></table>",
         {{"in"}},
         5,
         5},
        {"ThreeBySevenIntoFiveByFive",
         "<table>"
         "<tr><td><font>a0</font></td><td><font>a1</font></td><td><font>a2</font></td><td><font>a3</font></"
         "td>"
         "<td><font>a4</font></td><td><font>a5</font></td><td><font>a6</font></td></tr>\n"
         "<tr><td><font>b0</font></td><td><font>b1</font></td><td><font>b2</font></td><td><font>b3</font></"
         "td>"
         "<td><font>b4</font></td><td><font>b5</font></td><td><font>b6</font></td></tr>\n"
         "<tr><td><font>c0</font></td><td><font>c1</font></td><td><font>c2</font></td><td><font>c3</font></"
         "td>"
         "<td><font>c4</font></td><td><font>c5</font></td><td><font>c6</font></td></tr>\n"
         "</table>",
         {{"a0", "a1", "a2", "a3", "a4", "a5", "a6"},
          {"b0", "b1", "b2", "b3", "b4", "b5", "b6"},
          {"c0", "c1", "c2", "c3", "c4", "c5", "c6"}},
         5,
         7},
        {"RaggedRowsGrowToWidest",
         "<table><tr><td><font>1</font></td></tr>"
         "<tr><td></td><td></td><td></td><td></td><td></td><td><font>6</font></td></tr>"
         "<tr><td><font>x</font></td><td><font>y</font></td></tr>"
         "<tr><td></td></tr><tr><td></td></tr><tr><td></td></tr></table>",
         {{"1"}, {"", "", "", "", "", "6"}, {"x", "y"}, {""}, {""}, {""}},
         6,
         6},
        {"OnlyFirstTableWritten",
         "<table><tr><td><font>1</font></td></tr></table><p>"
         "<table><tr><td><font>2</font></td></tr><tr><td><font>3</font></td></tr></table>",
         {{"1"}},
         5,
         5},
        {"LineBreaksBecomeCrLf",
         "<table><tr><td><font>a\nb\rc\r\nd</font></td></tr></table>",
         {{"a\r\nb\r\nc\r\nd"}},
         5,
         5},
        // Offsets: a child's is its parent's plus the 1-based position just after the opening tag's ">",
        // a sibling's its predecessor's plus the 1-based position just after the closing tag's ">".
        {"RowWithoutCell",
         "<p><table><tr><td>a</td></tr><tr></tr></table>",
         {},
         5,
         5,
         "Cannt find tag td at offset: 36"},
        {"NoTable",
         "<html><body><tr><td>1</td></tr></body></html>",
         {},
         5,
         5,
         "Cannt find tag table at offset: 0"},
        {"EmptyFile", "", {}, 5, 5, "Cannt find tag table at offset: 0"},
        {"TableWithoutRow", "<table>\n<td>1</td></table>", {}, 5, 5, "Cannt find tag tr at offset: 8"},
        {"OpeningTagNotClosed", "<table><tr><td</tr></table>", {}, 5, 5, "Cannt find tag td at offset: 13"},
        {"CellNotClosed",
         "<table><tr><td><font>1</font></tr></table>",
         {},
         5,
         5,
         "Cannt find tag td at offset: 13"},
        {"SecondTableWithoutCell",
         "<table><tr><td><font>1</font></td></tr></table><table><tr></tr></table>",
         {},
         5,
         5,
         "Cannt find tag td at offset: 61"},
        {"SecondTableNotClosed",
         "<table><tr><td><font>1</font></td></tr></table><table><tr><td>2</td></tr>",
         {},
         5,
         5,
         "Cannt find tag table at offset: 48"},
    };
}

// Prints the case name in failure output.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadHtmlTableCase : public ::testing::TestWithParam<ReadCase> {};

// Every case starts from the same 5×5 grid, so the rows and columns it expects show growth alone.
TEST_P(ReadHtmlTableCase, FillsGridOrRaises) {
    const ReadCase& c = GetParam();
    TempFolder folder;
    const QString path = folder.write("invoice.htm", QByteArray::fromStdString(win1251(c.html)));
    auto grid = prefilledGrid(5, 5);
    // RowWithoutCell's offset traced: the table sits at 0 and its opening tag's ">" is the tenth
    // character, so the first row is at 11; that row's "</tr>" ends at position 19, putting the
    // second row at 31; after its "<tr>" comes position 5, so td is sought at 36.
    EXPECT_EQ(readError(path, grid.get()), c.error);
    EXPECT_EQ(grid->rowCount(), c.rows);
    EXPECT_EQ(grid->columnCount(), c.cols);
    // For a failing case the expected table is empty, so every cell must still hold its previous
    // text.
    expectGrid(*grid, 5, 5, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Html, ReadHtmlTableCase, ::testing::ValuesIn(readCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The file is written from raw bytes rather than through win1251, so each capital of the code page
// is checked as it appears in such a file.
TEST(ReadHtmlTable, LowerCasesCyrillicCapitalsOfWindows1251) {
    // АБВ ЯЁ Ђ Ѓ Љ Њ Ќ Ћ Џ Ў Ј Ґ Є Ї І Ѕ, then their lower-case forms, which must stay as they are.
    const std::string capitals =
        "\xC0\xC1\xC2\xDF\xA8\x80\x81\x8A\x8C\x8D\x8E\x8F\xA1\xA3\xA5\xAA\xAF\xB2\xBD";
    // The lower-case bytes must come out as the same letters as the lowered capitals.
    const std::string smalls = "\xE0\xE1\xE2\xFF\xB8\x90\x83\x9A\x9C\x9D\x9E\x9F\xA2\xBC\xB4\xBA\xBF\xB3\xBE";
    const std::string html =
        "<TABLE><TR><TD><FONT>" + capitals + " " + smalls + " AZ\xB9</FONT></TD></TR></TABLE>";
    TempFolder folder;
    const QString path = folder.write("cyr.htm", QByteArray::fromStdString(html));
    TextGrid grid(1, 1);
    ReadHtmlTable(path, grid);
    const QString lower = QStringLiteral("абвяёђѓљњќћџўјґєїіѕ");
    // Each of the two groups becomes the same lower-case run, and the Latin letters are lowered
    // too.
    EXPECT_EQ(cellText(grid, 0, 0), lower + " " + lower + " az№");
}

// From a grid with no rows or columns the counts become exactly the table's, one by two.
TEST(ReadHtmlTable, StartsFromAnEmptyGrid) {
    TempFolder folder;
    const QString path =
        folder.write("t.htm", "<table><tr><td><font>1</font></td><td><font>2</font></td></tr></table>");
    // A default TextGrid, which the expectations below treat as having no cells.
    TextGrid grid;
    ReadHtmlTable(path, grid);
    EXPECT_EQ(grid.rowCount(), 1);
    EXPECT_EQ(grid.columnCount(), 2);
    // With no old rows or columns, every cell outside the table must be empty.
    expectGrid(grid, 0, 0, {{"1", "2"}});
}

TEST(ReadHtmlTable, MissingFileNamesTheFile) {
    TempFolder folder;
    const QString path = folder.file("absent.htm");
    TextGrid grid(5, 5);
    const QString error = readError(path, &grid);
    // The message begins with the quoted native path, so the user sees which file could not be
    // opened.
    EXPECT_TRUE(error.startsWith("Cannot open file \"" + QDir::toNativeSeparators(path) + "\". "))
        << error.toStdString();
}

TEST(JoinLines, EndsEveryLineWithCrLf) {
    // LF, CR and CRLF each end one line, so "\n\r" and "\r\r\n" each give two breaks; text without
    // a final break gains one, empty text stays empty and a NUL byte is kept.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"a", "a\r\n"},
        {"a\r\n", "a\r\n"},
        {"a\n", "a\r\n"},
        {"a\r", "a\r\n"},
        {"\n", "\r\n"},
        {"a\n\nb", "a\r\n\r\nb\r\n"},
        {"a\n\rb", "a\r\n\r\nb\r\n"},
        {"a\r\r\nb", "a\r\n\r\nb\r\n"},
        {std::string("a\0b", 3), std::string("a\0b\r\n", 5)},
    };
    for (const auto& [bytes, joined] : cases)
        EXPECT_EQ(joinLines(bytes), joined) << "input size " << bytes.size();
}

TEST(FontText, TakesTheFirstFontElement) {
    // The content runs from the first opening font tag, "<fontface" included, to the next closing
    // tag, which may carry a trailing space; a nested opening stays in the text, and an unclosed
    // tag or unclosed element gives an empty string.
    const std::pair<std::string, std::string> cases[] = {
        {"<font>a</font><font>b</font>", "a"},
        {"x<font color=red><font>a</font>b</font>", "<font>a"},
        {"<font>a</fontx", ""},
        {"<font>a", ""},
        {"<font a</font>", ""},
        {"<fontface>a</font >", "a"},
        {"</font><font>a</font>", "a"},
        {"", ""},
    };
    for (const auto& [content, text] : cases)
        EXPECT_EQ(TParser::fontText(content), text) << content;
}

// A table far larger than any recursion per row could hold on the stack parses, fills and is freed.
TEST(TParser, HandlesManyRowsWithBoundedStack) {
    // Far more rows than recursion per row could hold on the stack.
    constexpr int rows = 300000;
    std::string html = "<table>";
    for (int i = 0; i < rows; ++i)
        html += "<tr><td><font>" + std::to_string(i) + "</font></td><td></td></tr>\r\n";
    html += "</table>";
    // Built from the text alone: the object is the table element and FirstChild the first row.
    const TParser table(html);
    ASSERT_TRUE(table.FirstChild);
    // The rows form one Next chain, one link per row.
    EXPECT_EQ(table.FirstChild->chainLength(), rows);
    TextGrid grid(5, 5);
    table.FillGrid(grid);
    EXPECT_EQ(grid.rowCount(), rows);
    // The rows have two cells each, and the grid's five columns are kept rather than cut to two.
    EXPECT_EQ(grid.columnCount(), 5);
    EXPECT_EQ(cellText(grid, rows - 1, 0), QString::number(rows - 1));
    // A cell without a font element reads as empty.
    EXPECT_EQ(cellText(grid, rows - 1, 1), QString());
}

// --- The same elements as the literal recursive construction, on many generated texts ---

void expectSameElements(const TParser* fast, const LiteralHtmlElement* literal, const std::string& path) {
    // Both sides must lack or both have an element at this place.
    ASSERT_EQ(fast != nullptr, literal != nullptr) << path;
    if (!fast)
        return;
    EXPECT_EQ(fast->Before, literal->Before) << path;
    EXPECT_EQ(fast->OpenTag, literal->OpenTag) << path;
    EXPECT_EQ(fast->InnerText, literal->InnerText) << path;
    EXPECT_EQ(fast->CloseTag, literal->CloseTag) << path;
    EXPECT_EQ(fast->After, literal->After) << path;
    expectSameElements(fast->FirstChild.get(), literal->FirstChild.get(), path + "/child");
    expectSameElements(fast->Next.get(), literal->Next.get(), path + "+next");
}

// Random texts made of tags and near-tags: often well-formed tables, then damaged by a few random edits.
class HtmlTextGenerator {
public:
    explicit HtmlTextGenerator(unsigned seed) : random_(seed) {}

    std::string next() {
        // One text in four is 0 to 25 noise tokens, the rest one to three tables.
        std::vector<std::string> tokens = chance(4) ? noise(uniform(0, 25)) : tables();
        // Half the texts stay as made; the other half get one to three edits.
        for (int edits = chance(2) ? 0 : uniform(1, 3); edits > 0 && !tokens.empty(); --edits) {
            // uniform includes both ends, hence size - 1; the loop stops once the tokens run out.
            const auto at = tokens.begin() + uniform(0, int(tokens.size()) - 1);
            switch (uniform(0, 2)) {
            case 0:
                tokens.erase(at);
                break;
            case 1:
                *at = pick(noiseTokens);
                break;
            default:
                // Inserts before the chosen token, which may be the first.
                tokens.insert(at, pick(noiseTokens));
            }
        }
        std::string text;
        for (const auto& token : tokens)
            text += token;
        return text;
    }

private:
    // Whole tags mixed with near-tags: openings without ">", closings with a space or without ">",
    // and tags that begin like tr or td but are other tags.
    inline static const std::vector<std::string> noiseTokens = {
        "<table>",
        "</table>",
        "<tr>",
        "</tr>",
        "<td>",
        "</td>",
        "<font size=2>",
        "</font>",
        "<TABLE border=1>",
        "</TR >",
        "<Td",
        ">",
        "<",
        "</",
        "<tr",
        "</td",
        "a",
        "\xDF\xC1",
        "\r\n",
        " ",
        "<track>",
        "</track>",
        "<th>",
        "</th>",
        "&amp;",
        "<b>",
        "</TABLE",
        "<font",
    };

    // Cell contents include an empty string and an unclosed font opening.
    inline static const std::vector<std::string> cellTokens = {
        "a", "\xDF\xC1", " ", "\r\n", "&amp;", "<b>1</b>", "", "<font>x",
    };

    // Each table has one to four rows of one to four cells, with upper-case forms mixed in.
    std::vector<std::string> tables() {
        std::vector<std::string> tokens;
        if (chance(3))
            tokens.push_back("<html><body>\r\n");
        for (int t = uniform(1, 3); t > 0; --t) {
            tokens.push_back(chance(2) ? "<table>" : "<TABLE border=0>");
            for (int r = uniform(1, 4); r > 0; --r) {
                // One row in five is a track tag, which the reader also takes as a row.
                tokens.push_back(chance(5) ? "<track>" : "<tr>");
                for (int c = uniform(1, 4); c > 0; --c) {
                    tokens.push_back(chance(2) ? "<td>" : "<TD align=right>");
                    // One cell in three gets a byte pair in place of the font opening, leaving its
                    // closing tag unmatched.
                    tokens.push_back(chance(3) ? "\xCC\xEE" : "<font size=2>");
                    // One cell content in ten comes from the noise tokens.
                    tokens.push_back(chance(10) ? pick(noiseTokens) : pick(cellTokens));
                    tokens.push_back("</font>");
                    tokens.push_back("</td>");
                }
                tokens.push_back("</tr>\r\n");
            }
            tokens.push_back("</table>");
        }
        return tokens;
    }

    std::vector<std::string> noise(int count) {
        std::vector<std::string> tokens;
        for (int i = 0; i < count; ++i)
            tokens.push_back(pick(noiseTokens));
        return tokens;
    }

    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    // True with a chance of one in oneIn.
    bool chance(int oneIn) { return uniform(1, oneIn) == 1; }
    const std::string& pick(const std::vector<std::string>& from) {
        return from[uniform(0, int(from.size()) - 1)];
    }

    std::mt19937 random_;
};

TEST(TParser, MatchesLiteralConstructionOnGeneratedTexts) {
    // A fixed seed, so the 50000 texts are the same on each run.
    HtmlTextGenerator generator(20261212);
    int parsed = 0, multiRow = 0, failed = 0;
    for (int i = 0; i < 50000; ++i) {
        const std::string text = generator.next();
        std::unique_ptr<TParser> fast;
        std::unique_ptr<LiteralHtmlElement> literal;
        QString fastError, literalError;
        try {
            // Both constructions may throw; each error text is kept so the two can be compared.
            fast = std::make_unique<TParser>(text);
        } catch (const HtmlTableError& e) {
            fastError = e.text();
        }
        try {
            literal = std::make_unique<LiteralHtmlElement>(text, 0, 0);
        } catch (const HtmlTableError& e) {
            literalError = e.text();
        }
        // Equal when both throw the same text or both succeed.
        ASSERT_EQ(fastError, literalError) << text;
        expectSameElements(fast.get(), literal.get(), "table");
        // Stops at the first text that differs and prints it, rather than reporting thousands of
        // failures.
        if (::testing::Test::HasFailure())
            FAIL() << "differs on: " << text;
        if (fast) {
            ++parsed;
            // Counts texts whose first table has more than one row.
            multiRow += fast->FirstChild->Next != nullptr;
        } else {
            ++failed;
        }
    }
    // The generator must reach both outcomes, or the comparison above proves little.
    EXPECT_GT(parsed, 10000);
    // At least 5000 parses must reach the Next chain of rows.
    EXPECT_GT(multiRow, 5000);
    EXPECT_GT(failed, 10000);
}

} // namespace
