#include "engine/analysis/HtmlTableReader.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <array>

namespace {

constexpr auto npos = std::string_view::npos;

// The searched beginnings of each level's tags: a tag name that merely begins with "tr" matches too.
constexpr std::string_view openTags[] = {"<table", "<tr", "<td"};
constexpr std::string_view closeTags[] = {"</table", "</tr", "</td"};

} // namespace

std::optional<TParser::Cut> TParser::cutElement(std::string_view fragment, int level) {
    Cut cut{};
    cut.openStart = fragment.find(openTags[level]);
    if (cut.openStart == npos)
        return std::nullopt;
    const std::size_t openEnd = fragment.find('>', cut.openStart + 1);
    if (openEnd == npos)
        return std::nullopt;
    cut.innerStart = openEnd + 1;
    cut.closeStart = fragment.find(closeTags[level], cut.innerStart);
    if (cut.closeStart == npos)
        return std::nullopt;
    const std::size_t closeEnd = fragment.find('>', cut.closeStart + 1);
    if (closeEnd == npos)
        return std::nullopt;
    cut.afterStart = closeEnd + 1;
    return cut;
}

namespace {

// Unicode of each Windows-1251 byte, taken from Qt's converter once.
const std::array<char16_t, 256>& unicodeOf() {
    static const std::array<char16_t, 256> table = [] {
        QStringDecoder decoder("windows-1251");
        if (!decoder.isValid())
            throw AppError(QStringLiteral("Windows-1251 text conversion is not available"));
        std::array<char16_t, 256> result{};
        for (int byte = 0; byte < 256; ++byte) {
            const char c = char(byte);
            const QString s = decoder(QByteArrayView(&c, 1));
            result[byte] = s.size() == 1 ? s.at(0).unicode() : char16_t(QChar::ReplacementCharacter);
        }
        return result;
    }();
    return table;
}

// The lower-case byte of each Windows-1251 byte: the code page's own letter for the Unicode lower case.
const std::array<unsigned char, 256>& lowerOf() {
    static const std::array<unsigned char, 256> table = [] {
        const auto& unicode = unicodeOf();
        std::array<unsigned char, 256> result{};
        for (int byte = 0; byte < 256; ++byte) {
            const char16_t lower = QChar(unicode[byte]).toLower().unicode();
            const auto found = std::find(unicode.begin(), unicode.end(), lower);
            result[byte] =
                found == unicode.end() ? byte : static_cast<unsigned char>(found - unicode.begin());
        }
        return result;
    }();
    return table;
}

} // namespace

HtmlTableError::HtmlTableError(std::string_view tag, std::size_t offset)
    : AppError(QStringLiteral("Cannt find tag %1 at offset: %2")
                   .arg(QString::fromLatin1(tag.data(), qsizetype(tag.size())), QString::number(offset))) {}

TParser::TParser(std::string text) {
    auto lowered = std::make_unique<std::string>(std::move(text));
    cp1251::toLowerInPlace(*lowered);
    text_ = std::move(lowered);
    buildChain(this, *text_, 0, 0);
}

TParser::TParser() = default;

TParser::~TParser() {
    // A chain of many rows would otherwise be destroyed one nested call per sibling.
    std::unique_ptr<TParser> rest = std::move(Next);
    while (rest)
        rest = std::move(rest->Next);
}

void TParser::cutFrom(std::string_view fragment, const Cut& cut) {
    Before = fragment.substr(0, cut.openStart);
    OpenTag = fragment.substr(cut.openStart, cut.innerStart - cut.openStart);
    InnerText = fragment.substr(cut.innerStart, cut.closeStart - cut.innerStart);
    CloseTag = fragment.substr(cut.closeStart, cut.afterStart - cut.closeStart);
    After = fragment.substr(cut.afterStart);
}

// Fills `element` from the fragment, then its children, then each following sibling in turn.
// Offsets name the fragment for the error text: a child's is its parent's plus the 1-based position just
// after the opening tag, a sibling's its predecessor's plus the 1-based position just after the closing tag.
void TParser::buildChain(TParser* element, std::string_view fragment, std::size_t offset, int level) {
    for (;;) {
        const auto cut = cutElement(fragment, level);
        if (!cut)
            throw HtmlTableError(tagList[level], offset);
        element->cutFrom(fragment, *cut);
        if (level < lastLevel) {
            element->FirstChild.reset(new TParser);
            buildChain(element->FirstChild.get(), element->InnerText, offset + cut->innerStart + 1,
                       level + 1);
            element->InnerText = {};
        }
        if (element->After.find(openTags[level]) == npos)
            return;
        fragment = element->After;
        offset += cut->afterStart + 1;
        element->After = {};
        element->Next.reset(new TParser);
        element = element->Next.get();
    }
}

int TParser::chainLength() const {
    int length = 0;
    for (const TParser* element = this; element; element = element->Next.get())
        ++length;
    return length;
}

void TParser::FillGrid(TextGrid& grid) const {
    // Growing the counts once to their final values is the same as growing them row by row, but cheaper.
    const int rows = FirstChild ? FirstChild->chainLength() : 0;
    int widest = 0;
    for (const TParser* row = FirstChild.get(); row; row = row->Next.get())
        widest = std::max(widest, row->FirstChild ? row->FirstChild->chainLength() : 0);
    // Columns first: a column inserted into a grid of many rows moves every row's items.
    if (grid.columnCount() < widest)
        grid.setColumnCount(widest);
    if (grid.rowCount() < rows)
        grid.setRowCount(rows);
    int i = 0;
    for (const TParser* row = FirstChild.get(); row; row = row->Next.get())
        row->FillRow(grid, i++);
}

void TParser::FillRow(TextGrid& grid, int row) const {
    const int cells = FirstChild ? FirstChild->chainLength() : 0;
    if (grid.columnCount() < cells)
        grid.setColumnCount(cells);
    int j = 0;
    for (const TParser* cell = FirstChild.get(); cell; cell = cell->Next.get())
        SetFontCell(cell->InnerText, grid, row, j++);
}

void TParser::SetFontCell(std::string_view cellContent, TextGrid& grid, int row, int col) {
    grid.setCell(row, col, cp1251::decode(fontText(cellContent)));
}

std::string_view TParser::fontText(std::string_view cellContent) {
    const std::size_t open = cellContent.find("<font");
    if (open == npos)
        return {};
    const std::size_t openEnd = cellContent.find('>', open + 1);
    if (openEnd == npos)
        return {};
    const std::size_t close = cellContent.find("</font", openEnd + 1);
    if (close == npos || cellContent.find('>', close + 1) == npos)
        return {};
    return cellContent.substr(openEnd + 1, close - openEnd - 1);
}

void cp1251::toLowerInPlace(std::string& text) {
    const auto& lower = lowerOf();
    for (char& c : text)
        c = char(lower[static_cast<unsigned char>(c)]);
}

QString cp1251::decode(std::string_view bytes) {
    const auto& unicode = unicodeOf();
    QString result(qsizetype(bytes.size()), Qt::Uninitialized);
    QChar* out = result.data();
    for (const char c : bytes)
        *out++ = QChar(unicode[static_cast<unsigned char>(c)]);
    return result;
}

std::string joinLines(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 16 + 2);
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t end = std::min(bytes.find_first_of("\r\n", i), bytes.size());
        text.append(bytes.substr(i, end - i));
        text.append("\r\n");
        if (end == bytes.size())
            break;
        const bool crlf = bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
        i = end + (crlf ? 2 : 1);
    }
    return text;
}

bool isUtf8Html(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return true;
    // A declared charset stands in the head, near the start of the file.
    const QByteArray head = bytes.left(4096).toLower();
    static const QByteArrayList declarations = {"charset=utf-8", "charset=\"utf-8\"", "charset='utf-8'",
                                                "encoding=\"utf-8\"", "encoding='utf-8'"};
    for (const QByteArray& declaration : declarations)
        if (head.contains(declaration))
            return true;
    return false;
}

QByteArray utf8ToCp1251(const QByteArray& bytes) {
    static const QHash<char16_t, char> byteOf = [] {
        QHash<char16_t, char> map;
        const auto& unicode = unicodeOf();
        for (int b = 255; b >= 0; --b)
            map.insert(unicode[std::size_t(b)], char(b));
        return map;
    }();
    const QString text = QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
    QByteArray result(text.size(), Qt::Uninitialized);
    char* out = result.data();
    for (const QChar c : text)
        *out++ = byteOf.value(c.unicode(), '?');
    return result;
}

std::string readJoinedLines(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot open file \"%1\". %2")
                           .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    QByteArray bytes = file.readAll();
    // Files saved in UTF-8 are read as the Windows-1251 text the reader works on (Cyrillic is kept).
    if (isUtf8Html(bytes))
        bytes = utf8ToCp1251(bytes);
    return joinLines(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

int ReadHtmlTable(const QString& fileName, TextGrid& grid) {
    const TParser root(readJoinedLines(fileName));
    if (root.OpenTag.substr(1, 5) != "table")
        return 0;
    root.FillGrid(grid);
    return root.FirstChild ? root.FirstChild->chainLength() : 0;
}
