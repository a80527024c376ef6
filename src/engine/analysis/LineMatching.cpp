#include "engine/analysis/LineMatching.h"

#include "engine/correspondences/Correspondences.h"
#include "engine/data/DM1U.h"
#include "engine/data/SelectionValues.h"
#include "platform/database/Dialect.h"
#include "platform/database/EngineError.h"
#include "platform/database/SqlValue.h"
#include "platform/desktop/RegionalSettings.h"

#include <algorithm>
#include <optional>

namespace {

// The value as it may stand unquoted in a statement, or nothing when it is not a number.
std::optional<QString> numberLiteral(const QString& value) {
    try {
        return sql::sqlNumber(value);
    } catch (const EngineError&) {
        return std::nullopt;
    }
}

} // namespace

InvoiceLine storableLine(InvoiceLine line) {
    for (QString* text : {&line.ourId, &line.theirId, &line.name, &line.unit, &line.quantity, &line.sum,
                          &line.customs, &line.country})
        *text = storableText(*text);
    return line;
}

const QString& matchColumn() {
    return formats::checkedMatchField(MatchField);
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
        const auto number = numberLiteral(barcodeText(idText));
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
    const std::optional<QString> shopId = correspondingShopId(idText, KontrID);
    if (!shopId)
        return std::nullopt;
    return catalogLookUp(*shopId);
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
