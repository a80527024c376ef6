/*
 * Writes and reads spreadsheets through TOOCalc. Each function connects, loads a hidden document
 * (a new one from an empty path when writing, the file read-only when reading), works on the first
 * sheet by cell names, then closes the document and disconnects.
 */
#include "OfficeCells.h"

#include "engine/readers/uOpenOffice.h"

#include <QChar>

void writeSheetTexts(const QString& path, const QList<QStringList>& rows) {
    TOOCalc calc;
    calc.SetConnected(true);
    calc.LoadDocument(QString(), {loHidden}, 0);
    TOOCalcSheet* sheet = calc.Sheets()->Sheet(0);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].isEmpty())
                sheet->Cell(QChar(u'A' + c) + QString::number(r + 1))->SetString(rows[r][c]);
    calc.SaveDocumentAs(path, QString());
    calc.CloseDocument();
    calc.SetConnected(false);
}

QStringList readSheetTexts(const QString& path, const QStringList& columns, int first, int last) {
    TOOCalc calc;
    calc.SetConnected(true);
    calc.LoadDocument(path, {loHidden, loReadOnly}, 0);
    TOOCalcSheet* sheet = calc.Sheets()->Sheet(0);
    QStringList rows;
    for (int r = first; r <= last; ++r) {
        QStringList cells;
        for (const QString& column : columns)
            cells << sheet->Cell(column + QString::number(r))->GetString();
        // Cells of one row joined by "|", e.g. "Молоко|2".
        rows << cells.join(u'|');
    }
    calc.CloseDocument();
    calc.SetConnected(false);
    return rows;
}
