#include "engine/analysis/InvoiceAnalysis.h"

#include "engine/analysis/HtmlTableReader.h"
#include "engine/data/SelectionValues.h"
#include "engine/readers/DocumentLock.h"
#include "engine/readers/uOpenOffice.h"
#include "engine/text/InvoiceTexts.h"
#include "platform/automation/uno/OfficeServer.h"
#include "platform/errors/ErrorMessages.h"

#include <QDir>

namespace {

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

bool isOfficeFailure(ErrorKind kind) {
    return kind == ErrorKind::OfficeFailed || kind == ErrorKind::OfficeHung;
}

// The last row of the first sheet's used area (a header block and a total row included).
int lastUsedSheetRow(TOOCalc& document) {
    const OleVariant cursor = document.Sheets()->Sheet(0)->SheetObject.call(QStringLiteral("CreateCursor"));
    cursor.call(QStringLiteral("GotoEndOfUsedArea"), {false});
    return cursor.call(QStringLiteral("GetRangeAddress")).get(QStringLiteral("EndRow")).toInt() + 1;
}

// Stores the coloured invoice in place when that is safe; otherwise, or when storing fails, says why the
// colours are missing. The document is closed either way.
QString saveColours(TOOCalc& document, const QString& sourceFile) {
    QString why;
    if (!document.CanSaveInPlace(sourceFile, &why)) {
        document.CloseDocument();
        document.SetConnected(false);
        return QStringLiteral(
                   "Найденные строки не отмечены цветом в файле %1: %2. Файл оставлен без изменений.")
            .arg(sourceFile, why);
    }
    try {
        document.SaveInPlace(sourceFile);
    } catch (const SaveWouldChangeCells& e) {
        // The supplier's file is worth more than the colours.
        CloseQuietly(document);
        return QStringLiteral("Найденные строки не отмечены цветом в файле %1: %2. Файл оставлен без "
                              "изменений. Результат анализа остаётся в таблицах, строки можно импортировать.")
            .arg(sourceFile, e.text());
    } catch (const std::exception& e) {
        // The matching was complete: its lines stand, only the colours are lost.
        CloseQuietly(document);
        return clerkMessage(
            QStringLiteral("Найденные строки не отмечены цветом в файле %1: сохранить файл не удалось "
                           "(проверьте, есть ли место на диске и можно ли писать в папку файла). Результат "
                           "анализа остаётся в таблицах, строки можно импортировать.")
                .arg(sourceFile),
            e);
    }
    document.CloseDocument();
    document.SetConnected(false);
    return {};
}

} // namespace

QString DocumentSheetCells::text(const QString& cellName) {
    return cell(cellName)->GetString();
}
std::optional<double> DocumentSheetCells::number(const QString& cellName) {
    return cell(cellName)->GetNumber();
}
void DocumentSheetCells::markFound(const QString& cellName) {
    cell(cellName)->SetCellBackColor(kFoundColor);
}
TOOCalcCell* DocumentSheetCells::cell(const QString& name) {
    return document_.Sheets()->Sheet(0)->Cell(name);
}

QString noFormatMessage() {
    return QStringLiteral(
        "У выбранного контрагента нет формата импорта: программа не знает, в каких столбцах его файла "
        "стоят идентификатор, наименование, количество и сумма. Закройте это окно, на вкладке "
        "«Настройки» → «Контрагенты и форматы» заполните первую строку и столбцы и нажмите «Добавить», "
        "затем снова нажмите «Анализ...».");
}

AnalysisOutcome analyseInvoice(TOOCalc& document, const QString& sourceFile, MatchSink& sink) {
    if (!formats::formatLoaded())
        throw AppError(noFormatMessage());
    const ImportFormat format = formats::currentFormat();
    try {
        if (format.FDF == QStringLiteral("1"))
            return analyseHtmlTable(sourceFile, sink);
        return analyseSpreadsheet(document, sourceFile, format, sink);
    } catch (const AppError& e) {
        if (!isOfficeFailure(e.kind()))
            throw;
        // The office's own words say nothing of which file it was working on.
        throw AppError(clerkMessage(QStringLiteral("Анализ файла «%1» прерван.").arg(shown(sourceFile)), e));
    }
}

AnalysisOutcome analyseSpreadsheet(TOOCalc& document, const QString& sourceFile, const ImportFormat& format,
                                   MatchSink& sink) {
    const MatchLayout layout =
        matchLayout(format); // a mistyped column is reported before the office is asked
    AnalysisOutcome outcome;
    sink.officeStarting();
    document.SetConnected(true);
    try {
        document.RequireConnected();
        // What this program left when it was killed while saving this file.
        removeOwnStaleLock(sourceFile, office::profileFolder());
        TOOCalc::RemoveSaveLeftovers(sourceFile);
        sink.statusNow(QStringLiteral("Открытие файла %1…").arg(shown(sourceFile)));
        document.LoadDocument(sourceFile, {loHidden}, 0);
        document.RequireDocument(sourceFile);
        sink.rowsToRead(lastUsedSheetRow(document));
        DocumentSheetCells cells(document);
        const MatchPass pass =
            format.FKP == QStringLiteral("0") ? MatchPass::ThroughAnalogs : MatchPass::Direct;
        if (runMatchPass(pass, layout, cells, sink) == PassOutcome::Stopped) {
            CloseQuietly(document);
            outcome.stopped = true;
            return outcome;
        }
        outcome.notColoured = saveColours(document, sourceFile);
    } catch (...) {
        CloseQuietly(document);
        throw;
    }
    return outcome;
}

AnalysisOutcome analyseHtmlTable(const QString& sourceFile, MatchSink& sink) {
    MatchField = QStringLiteral("SCOD");
    AnalysisOutcome outcome;
    TextGrid& table = outcome.table;
    int tableRows = 0;
    try {
        tableRows = ReadHtmlTable(sourceFile, table);
    } catch (const HtmlTableError& e) {
        throw AppError(clerkMessage(QStringLiteral("Файл «%1» не похож на HTML-таблицу накладной (формат "
                                                   "«Формат Dialer System»): в нём не найдена таблица со "
                                                   "строками и ячейками. Проверьте, что выбран нужный файл "
                                                   "и что формат контрагента верен.")
                                        .arg(shown(sourceFile)),
                                    e));
    } catch (const AppError& e) {
        throw AppError(
            clerkMessage(QStringLiteral("Файл «%1» не удалось прочитать.").arg(shown(sourceFile)), e));
    }
    sink.rowsToRead(tableRows - 2);
    for (int r = 1; r <= tableRows - 2; ++r) {
        sink.betweenLines();
        if (sink.stopRequested()) {
            outcome.stopped = true;
            return outcome;
        }
        auto cell = [&](int col) { return table.cell(r, col); };
        InvoiceLine line;
        line.found = true;
        line.sheetRow = r; // counted as lines: the table's first and last rows are none
        line.ourId = line.theirId = cell(0);
        line.name = cell(1);
        sink.status(line.name);
        line.unit = cell(2);
        line.quantity = cell(3);
        line.sum = cell(5);
        try {
            line.price = priceText(
                invoiceNumber(line.sum, QStringLiteral("сумма"), QStringLiteral("столбец 6")),
                invoiceNumber(line.quantity, QStringLiteral("количество"), QStringLiteral("столбец 4")));
        } catch (const AppError& e) {
            throw AppError(QStringLiteral("Строка %1 таблицы: %2").arg(r + 1).arg(e.text()), e.kind());
        }
        sink.lineFound(line);
    }
    return outcome;
}
