#include "analysis/CustomsFill.h"

#include "analysis/FmAnalisU.h"
#include "analysis/LineMatching.h"
#include "app/DM1U.h"
#include "formats/ImportFormats.h"
#include "platform/database/Engine.h"
#include "platform/database/SqlValue.h"
#include "platform/desktop/Desktop.h"
#include "platform/errors/ErrorMessages.h"
#include "readers/uOpenOffice.h"

#include <QDir>
#include <optional>

namespace {

const QString kFilled = QStringLiteral("ГТД занесены!");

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

CustomsFillOutcome fillCustomsDeclarations(TOOCalc& document, const QString& customsFile,
                                           CommandProgress& progress) {
    const ImportFormat format = formats::currentFormat();
    if (format.FTD.trimmed().isEmpty()) {
        desktop::showMessage(QStringLiteral("Укажите параметры поля с ГТД!"));
        return CustomsFillOutcome::NoCustomsColumn;
    }
    const CustomsLayout layout = customsLayout(format);
    const int nameWidth = mt35Width(QStringLiteral("NAME"));
    const int customsWidth = mt35Width(QStringLiteral("TD"));
    const int countryWidth = mt35Width(QStringLiteral("COUNTRY"));

    const QString file = QDir::toNativeSeparators(customsFile);
    const QString unchanged = QStringLiteral("Строки документа остались без изменений.");
    CustomsFillOutcome outcome = CustomsFillOutcome::RowLimitReached;
    int row = layout.firstRow;
    QString step = QStringLiteral("Не удалось открыть файл ГТД %1.").arg(file);
    try {
        document.SetConnected(true);
        document.RequireConnected();
        // Read only: the file is closed without storing, whatever happens.
        document.LoadDocument(customsFile, {loHidden, loReadOnly}, 0);
        document.RequireDocument(customsFile);
        TOOCalcSheet* sheet = document.Sheets()->Sheet(0);
        auto text = [&](const QString& column) {
            return sheet->Cell(column + QString::number(row))->GetString();
        };
        // All rows or none: a failure half-way leaves the document as it was, and each row costs no
        // durable commit of its own.
        step = QStringLiteral("ГТД не занесены: не удалось начать запись в базу данных.");
        Transaction transaction(Store::Accounting);
        for (; row <= kLastCustomsRow; ++row) {
            step = QStringLiteral("ГТД не занесены: не обработана строка %1 листа файла %2. %3")
                       .arg(row)
                       .arg(file, unchanged);
            progress.betweenRows();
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
            QString statement = QStringLiteral("update mt35 set TD='") +
                                sql::sqlText(cut(text(layout.customsColumn), customsWidth)) + u'\'';
            if (!layout.countryColumn.isEmpty())
                statement += QStringLiteral(", COUNTRY='") +
                             sql::sqlText(cut(text(layout.countryColumn), countryWidth)) + u'\'';
            // NUMBER compared as the number it is, so the index on it finds the document's lines.
            statement += QStringLiteral(" where NUMBER=") + QString::number(DocNumber) +
                         QStringLiteral(" and NAME='") +
                         sql::sqlText(cut(text(layout.nameColumn), nameWidth)) + u'\'';
            DM1->Qmt35->ExecStatement(statement);
        }
        step = QStringLiteral("ГТД не занесены: не удалось закрыть файл %1. %2").arg(file, unchanged);
        document.CloseDocument();
        document.SetConnected(false);
        step = QStringLiteral("ГТД не занесены: база данных не сохранила изменения. %1").arg(unchanged);
        if (outcome != CustomsFillOutcome::Stopped)
            transaction.commit();
    } catch (const std::exception& e) {
        CloseQuietly(document);
        throw AppError(clerkMessage(step, e));
    } catch (...) {
        CloseQuietly(document);
        throw;
    }
    if (outcome == CustomsFillOutcome::Filled)
        desktop::showMessage(kFilled);
    else if (outcome == CustomsFillOutcome::Stopped)
        progress.status(
            QStringLiteral("Занесение ГТД остановлено, строки документа остались без изменений."));
    return outcome;
}
