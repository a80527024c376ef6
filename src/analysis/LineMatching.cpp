#include "analysis/LineMatching.h"

#include "app/DM1U.h"
#include "app/SelectionValues.h"
#include "platform/database/Dialect.h"
#include "platform/database/EngineError.h"
#include "platform/database/SqlValue.h"
#include "platform/desktop/RegionalSettings.h"

#include <algorithm>
#include <optional>

QString RemoveAll(const QString& text, const QString& part) {
    QString result = text;
    if (part.isEmpty())
        return result;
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

// The value as it may stand unquoted in a statement, or nothing when it is not a number.
std::optional<QString> numberLiteral(const QString& value) {
    try {
        return sql::sqlNumber(value);
    } catch (const EngineError&) {
        return std::nullopt;
    }
}

} // namespace

QString literalLikePattern(const QString& value) {
    QString pattern;
    pattern.reserve(value.size());
    for (QChar c : value) {
        if (c == u'\\' || c == u'%' || c == u'_')
            pattern += u'\\';
        pattern += c;
    }
    return sql::sqlText(pattern);
}

QString storableText(const QString& text) {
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

QString correspondenceStatement(const QString& code, const QString& kontrId) {
    return QStringLiteral("select * from mt_analog.db where AidTOVkontr LIKE '") + literalLikePattern(code) +
           QStringLiteral("' ESCAPE '\\' and AkontrID LIKE '") + sql::sqlText(kontrId) + u'\'';
}

const QString& matchColumn() {
    if (MatchField != QStringLiteral("ARTICUL") && MatchField != QStringLiteral("SCOD"))
        throw AppError(
            QStringLiteral("Не выбран вид идентификатора (Артикул или Штрих-Код) в настройках формата."));
    return MatchField;
}

namespace {

// The catalog row of an identifier in Qmt37; the identifier of the first row, empty when there is none.
// The value is compared by the column's type (an article as text whatever it looks like, a barcode as a
// number) and bound rather than written in, so that every line runs the statement prepared for the
// first. A value the column can't hold finds nothing, and no statement is sent for it.
QString catalogLookUp(const QString& value) {
    const std::optional<dialect::Comparison> comparison = dialect::catalogIdentifier(matchColumn(), value);
    if (!comparison) {
        DM1->Qmt37->Close();
        return {};
    }
    DM1->Qmt37->OpenStatement(QStringLiteral("select * from mt37 where ") + matchColumn() +
                                  comparison->condition,
                              comparison->values);
    return DM1->Qmt37->FieldByName(matchColumn()).AsString();
}

std::optional<QString> matchDirect(const QString& idText, const MatchLayout& layout) {
    QString ourId;
    if (layout.byArticle) {
        ourId = catalogLookUp(idText);
    } else {
        const QString cleaned = RemoveAll(RemoveAll(idText, QStringLiteral("'")), QStringLiteral(" "));
        const auto number = numberLiteral(cleaned);
        if (!number)
            throw AppError(QStringLiteral("штрих-код «%1» не является числом. Исправьте файл или "
                                          "настройки формата и повторите анализ.")
                               .arg(idText));
        ourId = catalogLookUp(*number);
    }
    if (ourId.isEmpty())
        return std::nullopt;
    return ourId;
}

// Through the counterparty's correspondences: found when a correspondence exists, even if the catalog
// no longer has its goods (the shop's identifier then stays empty).
std::optional<QString> matchThroughAnalogs(const QString& idText) {
    TQuery* analogs = DM1->Qmtlocal_analog;
    analogs->OpenStatement(correspondenceStatement(correspondenceCode(idText), KontrID));
    const QString shopId = analogs->FieldByName(QStringLiteral("AidTOV")).AsString();
    if (shopId.isEmpty())
        return std::nullopt;
    return catalogLookUp(shopId);
}

QString cellName(const QString& column, int row) {
    return column + QString::number(row);
}

// The sum of a line: the cell's value when it holds a number (exact, whatever its display rounds), else
// its text as the supplier wrote it.
double lineSum(InvoiceCells& cells, const QString& sumCell, const QString& sumText) {
    if (const std::optional<double> number = cells.number(sumCell))
        return *number;
    return invoiceNumber(sumText, QStringLiteral("сумма"), QStringLiteral("ячейка ") + sumCell);
}

InvoiceLine readLine(MatchPass pass, const MatchLayout& layout, InvoiceCells& cells, MatchSink& sink, int row,
                     const QString& idText) {
    InvoiceLine line;
    line.sheetRow = row;
    line.theirId = idText;
    const std::optional<QString> found =
        pass == MatchPass::Direct ? matchDirect(idText, layout) : matchThroughAnalogs(idText);
    const QString nameCell = cellName(layout.nameColumn, row);
    line.name = cells.text(nameCell);
    if (found) {
        line.found = true;
        line.ourId = *found;
        cells.markFound(nameCell);
    }
    sink.status(line.name);
    line.unit = cells.text(cellName(layout.unitColumn, row));
    const QString quantityCell = cellName(layout.quantityColumn, row);
    line.quantity = cells.text(quantityCell);
    // The quantity from its text, as the grid shows it and the import stores it.
    const double quantity =
        invoiceNumber(line.quantity, QStringLiteral("количество"), QStringLiteral("ячейка ") + quantityCell);
    const QString sumCell = cellName(layout.sumColumn, row);
    line.sum = cells.text(sumCell);
    line.price = priceText(lineSum(cells, sumCell, line.sum), quantity);
    if (found && !layout.customsColumn.isEmpty())
        line.customs = cells.text(cellName(layout.customsColumn, row));
    if (found && !layout.countryColumn.isEmpty())
        line.country = cells.text(cellName(layout.countryColumn, row));
    return line;
}

} // namespace

QString priceText(double sum, double quantity) {
    if (quantity == 0)
        throw ConversionError(
            QStringLiteral("количество равно нулю, цену не вычислить (Floating point division by zero)"));
    return regional::floatToStr(sum / quantity);
}

double invoiceNumber(const QString& text, const QString& what, const QString& where) {
    if (const std::optional<double> number = regional::tryReadNumberText(text))
        return *number;
    if (text.trimmed().isEmpty())
        throw AppError(QStringLiteral("%1: пусто, а должно стоять число (%2).").arg(where, what));
    throw AppError(QStringLiteral("%1 «%2» (%3) не является числом.").arg(what, text, where));
}

QString columnName(const QString& setting, const QString& fieldCaption, bool mayBeEmpty) {
    const QString typed = setting.trimmed().toUpper();
    if (typed.isEmpty() && mayBeEmpty)
        return {};
    QString name;
    for (QChar c : typed) {
        const QChar latin = latinLookalike(c);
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
    if (!row || *row < 1)
        throw AppError(
            QStringLiteral("В настройках формата в поле «%1» должен стоять номер строки (не меньше "
                           "1), а стоит «%2». Исправьте формат на вкладке «Контрагенты и форматы».")
                .arg(fieldCaption, setting));
    return *row;
}

MatchLayout matchLayout(const ImportFormat& format) {
    MatchLayout layout;
    layout.firstRow = rowSetting(format.Frow, QStringLiteral("Первая строка"));
    layout.idColumn = columnName(format.Funic, QStringLiteral("Идентификатор"), false);
    layout.nameColumn = columnName(format.Fname, QStringLiteral("Наименование"), false);
    layout.unitColumn = columnName(format.Fed, QStringLiteral("Единица товара"), false);
    layout.quantityColumn = columnName(format.Fkolvo, QStringLiteral("Количество"), false);
    layout.sumColumn = columnName(format.Fsum, QStringLiteral("Сумма"), false);
    layout.customsColumn = columnName(format.FTD, QStringLiteral("ГТД(если есть)"), true);
    layout.countryColumn = columnName(format.FCountry, QStringLiteral("Страна"), true);
    layout.byArticle = format.FWho == QStringLiteral("1");
    matchColumn(); // the look-ups need it: refused here, before the office opens the invoice
    return layout;
}

PassOutcome runMatchPass(MatchPass pass, const MatchLayout& layout, InvoiceCells& cells, MatchSink& sink) {
    if (layout.firstRow > kLastMatchedRow)
        return PassOutcome::NothingToRead;
    for (int row = layout.firstRow; row <= kLastMatchedRow; ++row) {
        sink.betweenLines();
        if (sink.stopRequested())
            return PassOutcome::Stopped;
        const QString idText = cells.text(cellName(layout.idColumn, row));
        if (idText.isEmpty()) {
            sink.status(QStringLiteral("ГОТОВО!"));
            sink.invoiceEnded();
            return PassOutcome::InvoiceEnded;
        }
        InvoiceLine line;
        try {
            line = readLine(pass, layout, cells, sink, row, idText);
        } catch (const AppError& e) {
            AppError located(QStringLiteral("Строка %1 листа: %2").arg(row).arg(e.text()), e.kind());
            located.setSubject(e.subject());
            throw located;
        }
        if (line.found)
            sink.lineFound(line);
        else
            sink.lineNotFound(line);
    }
    return PassOutcome::RowLimitReached;
}
