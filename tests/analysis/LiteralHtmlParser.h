#pragma once

#include <memory>
#include <string>

// The table reader's construction written the plain way: every element copies its parts out of a
// lower-cased copy of its fragment and builds its first child and next sibling by recursion.
// Quadratic and stack-hungry, so only for small texts: the tests compare TParser against it.
struct LiteralHtmlElement {
    std::string Before, OpenTag, InnerText, CloseTag, After;
    std::unique_ptr<LiteralHtmlElement> Next, FirstChild;

    // Throws HtmlTableError like TParser. The text is taken as Windows-1251 and lower-cased here.
    LiteralHtmlElement(const std::string& text, std::size_t offset, int level);
};
