#include "engine/customs/CustomsFill.h"

#include "engine/data/DM1U.h"
#include "engine/readers/DocumentLock.h"
#include "engine/readers/uOpenOffice.h"
#include "engine/text/InvoiceTexts.h"
#include "platform/automation/uno/OfficeServer.h"
#include "platform/database/Engine.h"
#include "platform/database/SqlValue.h"
#include "platform/errors/ErrorMessages.h"

#include <QDir>
#include <QHash>
#include <map>
#include <optional>
#include <vector>

namespace {

// The format's columns checked before the office is asked; FCountry may be empty (then COUNTRY stays).
struct CustomsLayout {
    int firstRow = 0;
    QString markColumn, nameColumn, customsColumn, countryColumn;
};

CustomsLayout customsLayout(const ImportFormat& format) {
    CustomsLayout layout;
    layout.firstRow = rowSetting(format.FRowF, QStringLiteral("Первая строка Ф"));
    layout.markColumn = columnName(format.FNameF, QStringLiteral("Наименование Ф"), false);
    layout.nameColumn = columnName(format.Fname, QStringLiteral("Наименование"), false);
    layout.customsColumn = columnName(format.FTD, QStringLiteral("ГТД(если есть)"), false);
    layout.countryColumn = columnName(format.FCountry, QStringLiteral("Страна"), true);
    return layout;
}

// The declared width of a text column of mt35: the import cuts what it writes to it, so the fill cuts
// the same way, and a long name matches the line the import stored.
int mt35Width(const QString& column) {
    for (const TFieldDef& def : TDM1::mt35Fields())
        if (def.name.compare(column, Qt::CaseInsensitive) == 0)
            return def.size;
    return 0;
}

QString cut(const QString& text, int width) {
    return width > 0 ? text.left(width) : text;
}

} // namespace

namespace {

// One row of the customs file as it will be written: the line's name and its values, cut to the
// widths of mt35's columns.
struct CustomsRow {
    QString name, customs, country;
};

// The rows of the customs file down to its first empty "Наименование Ф" cell, read through the office
// (the document model reads the sheet in one go); the document is closed before anything is written.
CustomsFillOutcome readCustomsRows(TOOCalc& document, const QString& customsFile, const CustomsLayout& layout,
                                   Progress& progress, std::vector<CustomsRow>& rows, int& row,
                                   bool& loaded) {
    const int nameWidth = mt35Width(QStringLiteral("NAME"));
    const int customsWidth = mt35Width(QStringLiteral("TD"));
    const int countryWidth = mt35Width(QStringLiteral("COUNTRY"));
    progress.officeStarting();
    document.SetConnected(true);
    document.RequireConnected();
    removeOwnStaleLock(customsFile, office::profileFolder()); // left by this program's office, killed
    // Read only: the file is closed without storing, whatever happens.
    document.LoadDocument(customsFile, {loHidden, loReadOnly}, 0);
    document.RequireDocument(customsFile);
    loaded = true;
    TOOCalcSheet* sheet = document.Sheets()->Sheet(0);
    auto text = [&](const QString& column) {
        return sheet->Cell(column + QString::number(row))->GetString();
    };
    CustomsFillOutcome outcome = CustomsFillOutcome::RowLimitReached;
    for (row = layout.firstRow; row <= kLastCustomsRow; ++row) {
        progress.betweenLines();
        if (progress.stopRequested()) {
            outcome = CustomsFillOutcome::Stopped;
            break;
        }
        const QString mark = text(layout.markColumn);
        progress.status(mark);
        if (mark.isEmpty()) {
            outcome = CustomsFillOutcome::Filled;
            break;
        }
        rows.push_back(
            {cut(text(layout.nameColumn), nameWidth), cut(text(layout.customsColumn), customsWidth),
             layout.countryColumn.isEmpty() ? QString() : cut(text(layout.countryColumn), countryWidth)});
    }
    document.CloseDocument();
    document.SetConnected(false);
    return outcome;
}

// The lines of document docNumber by name: a file row sets every line of its name, a later row of the
// same name overwriting an earlier one. Returns UID → the row that sets it.
std::map<int, const CustomsRow*> linesToSet(const std::vector<CustomsRow>& rows, int docNumber) {
    QHash<QString, const CustomsRow*> lastRowOfName;
    for (const CustomsRow& r : rows)
        lastRowOfName.insert(r.name, &r);
    std::map<int, const CustomsRow*> byUid;
    TQuery* q = DM1->Qmtm;
    // NUMBER compared as the number it is, so an index on it finds the document's lines.
    q->OpenStatement(QStringLiteral("select UID, NAME from mt35 where NUMBER=") + QString::number(docNumber));
    for (; !q->Eof(); q->Next())
        if (const CustomsRow* r = lastRowOfName.value(q->FieldByName(QStringLiteral("NAME")).AsString()))
            byUid[q->FieldByName(QStringLiteral("UID")).AsInteger()] = r;
    q->Close();
    return byUid;
}

const QString kFillTable = QStringLiteral("mtimport_customs_fill");

// The values to write, in a temporary table of this connection (no lock on the shop's files), so that
// the write itself is one statement.
void stageValues(const std::map<int, const CustomsRow*>& byUid) {
    Engine::execute(Store::Accounting, QStringLiteral("DROP TABLE IF EXISTS ") + kFillTable);
    Engine::execute(Store::Accounting,
                    QStringLiteral("CREATE TEMP TABLE ") + kFillTable +
                        QStringLiteral(" (UID integer primary key, TD text, COUNTRY text)"));
    constexpr int kRowsPerStatement = 500;
    QStringList values;
    auto flush = [&] {
        if (values.isEmpty())
            return;
        Engine::execute(Store::Accounting, QStringLiteral("insert into ") + kFillTable +
                                               QStringLiteral(" values ") + values.join(u','));
        values.clear();
    };
    for (const auto& [uid, r] : byUid) {
        values << QStringLiteral("(%1,'%2','%3')")
                      .arg(uid)
                      .arg(sql::sqlText(r->customs), sql::sqlText(r->country));
        if (values.size() == kRowsPerStatement)
            flush();
    }
    flush();
}

void dropStagedValues() {
    try {
        Engine::execute(Store::Accounting, QStringLiteral("DROP TABLE IF EXISTS ") + kFillTable);
    } catch (const std::exception&) {
        // Temporary: it goes with the connection anyway.
    }
}

} // namespace

CustomsFillOutcome fillCustomsDeclarations(TOOCalc& document, const QString& customsFile,
                                           const ImportFormat& format, int docNumber, Progress& progress) {
    if (format.FTD.trimmed().isEmpty())
        return CustomsFillOutcome::NoCustomsColumn;
    const CustomsLayout layout = customsLayout(format);
    const QString file = QDir::toNativeSeparators(customsFile);
    const QString unchanged = QStringLiteral("Строки документа остались без изменений.");
    std::vector<CustomsRow> rows;
    int row = layout.firstRow;
    bool loaded = false;
    CustomsFillOutcome outcome = CustomsFillOutcome::RowLimitReached;
    try {
        outcome = readCustomsRows(document, customsFile, layout, progress, rows, row, loaded);
    } catch (const std::exception& e) {
        CloseQuietly(document);
        const QString step =
            !loaded ? QStringLiteral("Не удалось открыть файл ГТД %1.").arg(file)
                    : QStringLiteral("ГТД не занесены: не обработана строка %1 листа файла %2. %3")
                          .arg(row)
                          .arg(file, unchanged);
        throw AppError(clerkMessage(step, e));
    } catch (...) {
        CloseQuietly(document);
        throw;
    }
    if (outcome == CustomsFillOutcome::Stopped) {
        progress.statusNow(
            QStringLiteral("Занесение ГТД остановлено, строки документа остались без изменений."));
        return outcome;
    }

    QString step =
        QStringLiteral("ГТД не занесены: не удалось прочитать строки документа. %1").arg(unchanged);
    try {
        const std::map<int, const CustomsRow*> byUid = linesToSet(rows, docNumber);
        stageValues(byUid);
        // All lines or none, in one short write.
        step = QStringLiteral("ГТД не занесены: не удалось начать запись в базу данных. %1").arg(unchanged);
        Transaction transaction(Store::Accounting);
        step = QStringLiteral("ГТД не занесены: база данных не приняла изменения. %1").arg(unchanged);
        QString statement = QStringLiteral("update mt35 set TD=f.TD");
        if (!layout.countryColumn.isEmpty())
            statement += QStringLiteral(", COUNTRY=f.COUNTRY");
        statement += QStringLiteral(" from ") + kFillTable + QStringLiteral(" f where mt35.NUMBER=") +
                     QString::number(docNumber) + QStringLiteral(" and mt35.UID=f.UID");
        DM1->Qmt35->ExecStatement(statement);
        step = QStringLiteral("ГТД не занесены: база данных не сохранила изменения. %1").arg(unchanged);
        transaction.commit();
    } catch (const std::exception& e) {
        dropStagedValues();
        throw AppError(clerkMessage(step, e));
    }
    dropStagedValues();
    return outcome;
}
