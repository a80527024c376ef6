// libFuzzer target of the HTML table reader: arbitrary bytes go through the line joining, the element
// builder and the cell text extraction. Short inputs are also built by the literal recursive construction,
// and any difference in elements or error text aborts. How to build and run: README.md beside this file.
#include "LiteralHtmlParser.h"
#include "analysis/HtmlTableReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::size_t literalLimit = 8192; // the literal construction is quadratic

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz-html: %s\n", what);
        std::abort();
    }
}

void compareChains(const TParser* fast, const LiteralHtmlElement* literal) {
    for (; fast || literal; fast = fast->Next.get(), literal = literal->Next.get()) {
        require(fast && literal, "different number of siblings");
        require(fast->Before == literal->Before && fast->OpenTag == literal->OpenTag &&
                    fast->InnerText == literal->InnerText && fast->CloseTag == literal->CloseTag &&
                    fast->After == literal->After,
                "different element parts");
        compareChains(fast->FirstChild.get(), literal->FirstChild.get());
    }
}

// Everything the grid would receive, without a widget.
std::size_t readCells(const TParser& table) {
    std::size_t characters = 0;
    for (const TParser* row = table.FirstChild.get(); row; row = row->Next.get())
        for (const TParser* cell = row->FirstChild.get(); cell; cell = cell->Next.get())
            characters += std::size_t(cp1251::decode(TParser::fontText(cell->InnerText)).size());
    return characters;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = joinLines(std::string_view(reinterpret_cast<const char*>(data), size));
    std::unique_ptr<TParser> table;
    QString error;
    try {
        table = std::make_unique<TParser>(text);
    } catch (const HtmlTableError& e) {
        error = e.text();
    }
    if (table)
        require(readCells(*table) <= text.size(), "cell texts longer than the file");
    if (text.size() <= literalLimit) {
        std::unique_ptr<LiteralHtmlElement> literal;
        QString literalError;
        try {
            literal = std::make_unique<LiteralHtmlElement>(text, 0, 0);
        } catch (const HtmlTableError& e) {
            literalError = e.text();
        }
        require(error == literalError, "different errors");
        if (table)
            compareChains(table.get(), literal.get());
    }
    return 0;
}
