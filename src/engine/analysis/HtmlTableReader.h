#pragma once

#include "engine/analysis/TextGrid.h"
#include "platform/errors/AppError.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Raised when the table file lacks a tag the reader needs: "Cannt find tag td at offset: 57".
class HtmlTableError : public AppError {
public:
    HtmlTableError(std::string_view tag, std::size_t offset);
};

// One element of an HTML invoice table: the table itself, a row or a cell.
// The parts are views into one lower-cased single-byte (Windows-1251) text that the root element owns,
// so building the tree copies nothing; rows and cells are chained through Next and built in a loop,
// which keeps the stack depth at the three levels table, row, cell whatever the file size.
// Tags are found by plain substring search: "<tr" also matches "<track", like tags do not nest,
// attributes, comments and entities are left as written.
class TParser {
public:
    // The tag searched at each level: 0 table, 1 row, 2 cell.
    static constexpr std::string_view tagList[] = {"table", "tr", "td"};
    static constexpr int lastLevel = 2;

    // Builds the first table of a single-byte text with its rows and cells, and every table after it.
    // Throws HtmlTableError when a tag is missing; the text is lower-cased as Windows-1251.
    explicit TParser(std::string text);
    ~TParser();
    TParser(const TParser&) = delete;
    TParser& operator=(const TParser&) = delete;

    std::string_view Before;    // from the fragment's start up to the opening tag
    std::string_view OpenTag;   // "<" through ">"
    std::string_view InnerText; // between the tags; emptied when the element has children
    std::string_view CloseTag;  // "</" through ">"
    std::string_view After;     // the rest of the fragment; emptied once the next sibling is built from it
    std::unique_ptr<TParser> Next;
    std::unique_ptr<TParser> FirstChild;

    // On the table element: writes its rows from grid row 0; the grid's row and column counts only grow.
    void FillGrid(TextGrid& grid) const;
    // On a row element: writes its cells into one grid row from column 0, growing the column count.
    void FillRow(TextGrid& grid, int row) const;
    // Writes the text of the cell content's first font element into a grid cell; empty without one.
    static void SetFontCell(std::string_view cellContent, TextGrid& grid, int row, int col);

    // The text between the first "<font...>" and the next "</font...>" with inner tags kept, or empty.
    static std::string_view fontText(std::string_view cellContent);
    // Elements of a chain starting at this one (rows of a table, cells of a row).
    int chainLength() const;

private:
    // Where an element's tags lie in its fragment, as 0-based indexes.
    struct Cut {
        std::size_t openStart;  // the "<" of the opening tag
        std::size_t innerStart; // just after the opening tag's ">"
        std::size_t closeStart; // the "<" of "</tag"
        std::size_t afterStart; // just after the closing tag's ">"
    };
    // The first element of the level's tag in the fragment, or nothing when one of its four marks is missing.
    static std::optional<Cut> cutElement(std::string_view fragment, int level);
    TParser();
    void cutFrom(std::string_view fragment, const Cut& cut);
    static void buildChain(TParser* element, std::string_view fragment, std::size_t offset, int level);

    std::unique_ptr<const std::string> text_; // held by the root only
};

// Windows-1251 helpers of the reader.
namespace cp1251 {
// ANSI lower case of that code page: A-Z, А-Я, Ё and the other Cyrillic capitals it holds.
void toLowerInPlace(std::string& text);
QString decode(std::string_view bytes);
} // namespace cp1251

// Reads a file as single-byte lines and joins them with CR LF after each line (CR, LF and CR LF end a line).
std::string readJoinedLines(const QString& fileName);
// Same joining for text already in memory.
std::string joinLines(std::string_view bytes);

// Whether the file's bytes are UTF-8 by a byte order mark or a declared charset (else Windows-1251).
bool isUtf8Html(const QByteArray& bytes);
// UTF-8 text as Windows-1251 bytes; characters that code page lacks become "?".
QByteArray utf8ToCp1251(const QByteArray& bytes);

// Reads the HTML table file into the grid: the first table from grid row 0, counts only grow. Returns
// the number of rows of the table itself (the grid may have more from earlier reads).
// Throws AppError when the file cannot be opened, HtmlTableError when a tag is missing (grid untouched).
int ReadHtmlTable(const QString& fileName, TextGrid& grid);
