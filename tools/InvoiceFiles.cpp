/*
 * Writes invoice files: spreadsheets through the office's UNO service manager reached by
 * automation, and HTML tables as bytes straight to disk. writeSpreadsheet picks a store filter
 * from the file name, opens a hidden Calc document through NewSpreadsheet, sets all rows with one
 * range call and stores the result. NewSpreadsheet's destructor closes the document and terminates
 * the office once no frames remain. columnLetters builds the range name and propertyValue the load
 * and store arguments.
 */
#include "InvoiceFiles.h"

#include "platform/automation/Automation.h"
#include "platform/errors/AppError.h"

#include <QFile>
#include <QUrl>
#include <algorithm>

// Bijective base 26: each step takes (column-1)%26 as the next letter from the right, then
// continues with (column-1)/26. For 28, 27%26=1 gives "B" and 27/26=1 gives "A", so "AB"; 26 gives
// "Z"; zero or less gives an empty string.
QString columnLetters(int column) {
    QString letters;
    for (; column > 0; column = (column - 1) / 26)
        letters.prepend(QChar(u'A' + (column - 1) % 26));
    return letters;
}

// Bridge_GetStruct yields an empty struct of the named UNO type, whose Name and Value fields are
// then set.
OleVariant propertyValue(const OleVariant& serviceManager, const QString& name, const OleVariant& value) {
    OleVariant record = serviceManager.call(QStringLiteral("Bridge_GetStruct"),
                                            {QStringLiteral("com.sun.star.beans.PropertyValue")});
    record.put(QStringLiteral("Name"), name);
    record.put(QStringLiteral("Value"), value);
    return record;
}

namespace {

// setDataArray wants every row as wide as the range.
OleVariant dataArray(const QList<SheetRow>& rows, int width) {
    OleVariant::Array data;
    data.reserve(rows.size());
    // Each row is taken by value, so short rows are padded with empty texts up to width without
    // changing the caller's list.
    for (SheetRow row : rows) {
        while (row.size() < width)
            row << OleVariant(QString());
        data << OleVariant::array(row);
    }
    return OleVariant::array(data);
}

// The office with one hidden new spreadsheet; closes the document and, when it was the office's last
// one, ends the office, also after a failure.
class NewSpreadsheet {
public:
    NewSpreadsheet() {
        // Each step depends on the one before: service manager, desktop, then a new Calc document
        // in a new frame, hidden by the Hidden property. A result that is not an object becomes an
        // AppError.
        serviceManager_ = CreateOleObject(QStringLiteral("com.sun.star.ServiceManager"));
        desktop_ = serviceManager_.call(QStringLiteral("CreateInstance"),
                                        {QStringLiteral("com.sun.star.frame.Desktop")});
        const OleVariant hidden = OleVariant::array({property(QStringLiteral("Hidden"), true)});
        document_ = desktop_.call(
            QStringLiteral("LoadComponentFromURL"),
            {QStringLiteral("private:factory/scalc"), QStringLiteral("_blank"), int32_t{0}, hidden});
        if (!document_.isDispatch())
            throw AppError(QStringLiteral("Офис не создал новую таблицу."));
    }
    ~NewSpreadsheet() {
        try {
            document_.call(QStringLiteral("Close"), {true});
            // The office is terminated only when no frame is left, so an office that still shows
            // other documents keeps running.
            if (desktop_.call(QStringLiteral("Frames")).call(QStringLiteral("Count")).toInt() == 0)
                desktop_.call(QStringLiteral("Terminate"));
        } catch (...) {
            // Ending the office must not hide the error that got us here.
        }
    }
    NewSpreadsheet(const NewSpreadsheet&) = delete;
    NewSpreadsheet& operator=(const NewSpreadsheet&) = delete;

    OleVariant property(const QString& name, const OleVariant& value) const {
        return propertyValue(serviceManager_, name, value);
    }
    OleVariant firstSheet() const {
        return document_.call(QStringLiteral("GetSheets")).call(QStringLiteral("GetByIndex"), {int32_t{0}});
    }
    void storeTo(const QString& path, const QString& filter) const {
        // The path becomes a fully encoded file URL, so Cyrillic letters and spaces reach the
        // office percent-escaped. Overwrite lets the store replace an existing file.
        const QString url = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
        document_.call(QStringLiteral("StoreToURL"),
                       {url, OleVariant::array({property(QStringLiteral("FilterName"), filter),
                                                property(QStringLiteral("Overwrite"), true)})});
    }

private:
    OleVariant serviceManager_;
    OleVariant desktop_;
    OleVariant document_;
};

} // namespace

void writeSpreadsheet(const QString& path, const QList<SheetRow>& rows) {
    // Only names ending in .xls or .xlsx, in any letter case, choose the Excel filters; every
    // other name, with or without .ods, is stored as calc8.
    const QString filter = path.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive)
                               ? QStringLiteral("MS Excel 97")
                           : path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)
                               ? QStringLiteral("Calc MS Excel 2007 XML")
                               : QStringLiteral("calc8");
    NewSpreadsheet sheet;
    if (!rows.isEmpty()) {
        // The width is that of the longest row, at least 1. The range runs from A1 to that column
        // at the last row, e.g. 7 columns and 9 rows give "A1:G9". An empty list writes no cells
        // and stores an empty sheet.
        int width = 1;
        for (const SheetRow& row : rows)
            width = std::max(width, int(row.size()));
        const QString range = QStringLiteral("A1:%1%2").arg(columnLetters(width)).arg(rows.size());
        sheet.firstSheet()
            .call(QStringLiteral("GetCellRangeByName"), {range})
            .call(QStringLiteral("SetDataArray"), {dataArray(rows, width)});
    }
    sheet.storeTo(path, filter);
}

void writeHtmlTable(const QString& path, const QList<QStringList>& rows) {
    // The head declares UTF-8 to match the cell bytes written below; rows end with CRLF.
    QByteArray html = "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=utf-8\">"
                      "</HEAD><BODY>\r\n<TABLE BORDER=1 CELLSPACING=0>\r\n";
    for (const QStringList& row : rows) {
        html += "<TR>";
        for (const QString& cell : row) {
            // The reader takes a cell's text as written (no entities), so markup can't be escaped.
            if (cell.contains(u'<') || cell.contains(u'>'))
                throw AppError(QStringLiteral("Текст ячейки «%1» нельзя записать в таблицу HTML.").arg(cell));
            html += "<TD><FONT>" + cell.toUtf8() + "</FONT></TD>";
        }
        html += "</TR>\r\n";
    }
    html += "</TABLE>\r\n</BODY></HTML>\r\n";
    QFile file(path);
    // A failed open, a short write or a failed flush all raise an AppError with the file's error
    // text.
    if (!file.open(QIODevice::WriteOnly) || file.write(html) != html.size() || !file.flush())
        throw AppError(QStringLiteral("Не удалось записать файл %1: %2").arg(path, file.errorString()));
}
