/*
 * Turns the texts of invoices and import formats into what the program keeps: removing parts,
 * escaping LIKE patterns, stripping control characters, reading numbers, and checking column and
 * row settings. Number reading goes through the regional settings, and each refusal raises
 * AppError or ConversionError with a Russian text naming the field or place.
 */
#include "engine/text/InvoiceTexts.h"

#include "platform/database/SqlValue.h"
#include "platform/desktop/RegionalSettings.h"
#include "platform/errors/AppError.h"

#include <algorithm>

QString RemoveAll(const QString& text, const QString& part) {
    QString result = text;
    // An empty part would be found at 0 forever, so it returns the text as it is.
    if (part.isEmpty())
        return result;
    // Searching from the start again after each removal also catches an occurrence formed by the
    // join: "aabb" without "ab" loses "ab" at 1, leaving "ab", which then goes too, giving "".
    for (qsizetype at = result.indexOf(part); at >= 0; at = result.indexOf(part))
        result.remove(at, part.size());
    return result;
}

namespace {

// Cyrillic capitals drawn like Latin ones: a clerk in the Russian layout types "С" for column C.
QChar latinLookalike(QChar c) {
    static const QString cyrillic = QStringLiteral("АВСЕНКМОРТХ");
    static const QString latin = QStringLiteral("ABCEHKMOPTX");
    const qsizetype at = cyrillic.indexOf(c);
    return at < 0 ? c : latin[at];
}

} // namespace

QString literalLikePattern(const QString& value) {
    QString pattern;
    pattern.reserve(value.size());
    for (QChar c : value) {
        // The backslash is the escape character itself, so it is escaped too: "a_b" becomes "a\_b"
        // before sqlText.
        if (c == u'\\' || c == u'%' || c == u'_')
            pattern += u'\\';
        pattern += c;
    }
    return sql::sqlText(pattern);
}

QString storableText(const QString& text) {
    // C0 characters except tab, plus DEL and the C1 range.
    const auto isControl = [](QChar c) { return (c < u' ' && c != u'\t') || (c >= u'\x7f' && c <= u'\x9f'); };
    if (std::none_of(text.begin(), text.end(), isControl))
        return text;
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!isControl(c)) {
            result += c;
        } else if (c == u'\n' || c == u'\v' || c == u'\f') {
            result += u' ';
        } else if (c == u'\x1b' && i + 1 < text.size() && text[i + 1] == u'[') {
            // Control sequence: parameters and intermediates up to a final character from "@" to "~".
            qsizetype end = i + 2;
            // Without a final character only the ESC goes and the rest stays as text: ESC, "[",
            // "1" at the end leaves "[1".
            while (end < text.size() && text[end] >= u' ' && text[end] <= u'?')
                ++end;
            if (end < text.size() && text[end] >= u'@' && text[end] <= u'~')
                i = end;
        }
    }
    return result;
}

QString correspondenceCode(const QString& theirId) {
    return storableText(RemoveAll(theirId, QStringLiteral("'")));
}

QString barcodeText(const QString& idText) {
    return RemoveAll(RemoveAll(idText, QStringLiteral("'")), QStringLiteral(" "));
}

std::optional<double> readInvoiceNumber(const QString& text) {
    return regional::tryReadNumberText(text);
}

QString priceText(double sum, double quantity) {
    // A double division by zero would give an infinity, not an error, so zero is refused first.
    if (quantity == 0)
        throw ConversionError(
            QStringLiteral("количество равно нулю, цену не вычислить (Floating point division by zero)"));
    return regional::floatToStr(sum / quantity);
}

double invoiceNumber(const QString& text, const QString& what, const QString& where) {
    if (const std::optional<double> number = readInvoiceNumber(text))
        return *number;
    // An unreadable text is told apart as blank or as not a number.
    if (text.trimmed().isEmpty())
        throw AppError(QStringLiteral("%1: пусто, а должно стоять число (%2).").arg(where, what));
    throw AppError(QStringLiteral("%1 «%2» (%3) не является числом.").arg(what, text, where));
}

QString columnName(const QString& setting, const QString& fieldCaption, bool mayBeEmpty) {
    // " ас " becomes "АС", which the mapping below reads as "AC".
    const QString typed = setting.trimmed().toUpper();
    if (typed.isEmpty() && mayBeEmpty)
        return {};
    QString name;
    for (QChar c : typed) {
        const QChar latin = latinLookalike(c);
        // One character outside A..Z after the mapping empties the name, so the refusal below
        // follows; "AAAA" is refused as too long.
        if (latin < u'A' || latin > u'Z') {
            name.clear();
            break;
        }
        name += latin;
    }
    if (name.isEmpty() || name.size() > 3)
        throw AppError(QStringLiteral("В настройках формата в поле «%1» должна стоять буква столбца "
                                      "(например, B или AA), а стоит «%2». Исправьте формат на вкладке "
                                      "«Контрагенты и форматы».")
                           .arg(fieldCaption, setting));
    return name;
}

int rowSetting(const QString& setting, const QString& fieldCaption) {
    const std::optional<int> row = regional::tryStrToInt(setting.trimmed());
    // Zero and negative rows are refused like non-numbers.
    if (!row || *row < 1)
        throw AppError(
            QStringLiteral("В настройках формата в поле «%1» должен стоять номер строки (не меньше "
                           "1), а стоит «%2». Исправьте формат на вкладке «Контрагенты и форматы».")
                .arg(fieldCaption, setting));
    return *row;
}
