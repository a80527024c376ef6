/*
 * Builds the table reader's element tree the plain way. Each element lower-cases its fragment and
 * finds its level's opening tag, the next ">", the first closing tag after it and that tag's ">".
 * It then cuts the fragment into five parts, with inner text parsed as the first child at the next
 * level and text after it as the next sibling when another opening tag follows.
 */
#include "LiteralHtmlParser.h"

#include "engine/analysis/HtmlTableReader.h"

namespace {

// 1-based position of `what` in `text` at or after the 1-based `from`; 0 when absent.
std::size_t pos(const std::string& what, const std::string& text, std::size_t from = 1) {
    // from - 1 turns the 1-based start into find's 0-based one; npos becomes 0.
    const std::size_t found = text.find(what, from - 1);
    return found == std::string::npos ? 0 : found + 1;
}

// text[first .. last], both 1-based and inclusive; empty when last < first.
std::string part(const std::string& text, std::size_t first, std::size_t last) {
    // Lets an element starting at position 1 get an empty Before from part(lower, 1, 0).
    return last < first ? std::string() : text.substr(first - 1, last - first + 1);
}

} // namespace

LiteralHtmlElement::LiteralHtmlElement(const std::string& text, std::size_t offset, int level) {
    std::string lower = text;
    cp1251::toLowerInPlace(lower);
    const std::string tag(TParser::tagList[level]);
    // Each position is 0 once the one before it is missing. For "<td>x</td>" with tag td: p1 = 1,
    // gt1 = 4, p2 = 5, p3 = 6, gt2 = 10, p4 = 11, giving OpenTag "<td>", InnerText "x", CloseTag
    // "</td>" and an empty Before and After.
    const std::size_t p1 = pos("<" + tag, lower);
    const std::size_t gt1 = p1 ? pos(">", lower, p1 + 1) : 0;
    const std::size_t p2 = gt1 ? gt1 + 1 : 0;
    const std::size_t p3 = p2 ? pos("</" + tag, lower, p2) : 0;
    const std::size_t gt2 = p3 ? pos(">", lower, p3 + 1) : 0;
    const std::size_t p4 = gt2 ? gt2 + 1 : 0;
    if (!p1 || !p2 || !p3 || !p4)
        throw HtmlTableError(tag, offset);
    Before = part(lower, 1, p1 - 1);
    OpenTag = part(lower, p1, p2 - 1);
    InnerText = part(lower, p2, p3 - 1);
    CloseTag = part(lower, p3, p4 - 1);
    After = part(lower, p4, lower.size());
    if (level < TParser::lastLevel) {
        // The child's offset adds p2, so errors in nested levels report positions in the whole
        // text. InnerText is then cleared, so the text lives only in the child.
        FirstChild = std::make_unique<LiteralHtmlElement>(InnerText, offset + p2, level + 1);
        InnerText.clear();
    }
    // Only another opening tag of the same level after p4 makes a sibling. The remaining text then
    // moves into it.
    if (pos("<" + tag, lower, p4)) {
        Next = std::make_unique<LiteralHtmlElement>(After, offset + p4, level);
        After.clear();
    }
}
