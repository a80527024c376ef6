#pragma once

#include "engine/progress/Progress.h"

#include <QList>
#include <QString>

class TOOCalc;

// The goods load file: the lines not found written into a new document made from the
// template, one new goods item per sheet row from row 2, stored as Tovar.ods in the clerk's home folder.

// A column of the goods load file and its heading in the template's row 1.
struct GoodsTemplateColumn {
    QString letter;
    QString heading;
};
// Every column the export writes, in the order a row is written; the template names them in row 1.
const QList<GoodsTemplateColumn>& goodsTemplateColumns();

// The three pricing values typed in the analysis window, written as typed.
struct GoodsPricing {
    QString priceCategory; // "Категория Ц" → Z
    QString bonus;         // "Бонус" → AA
    QString markUp;        // "Наценка" → AD
};

// template/tovar.ods in the folder of the executable.
QString goodsTemplateFile();
// Tovar.ods in the clerk's home folder.
QString goodsLoadFile();

enum class GoodsTemplateOutcome { Created, Stopped };

// A line not found, as the goods load file takes it: the counterparty's identifier, its name and price.
struct GoodsTemplateLine {
    QString id, name, price;
};

// Makes the goods load file from the template and the lines (the identifier in the column of matchField,
// "ARTICUL" or "SCOD"), stores it under outputFile and closes it. The template is never
// changed; outputFile is replaced only by a complete file: any failure (template missing or unreadable,
// output open elsewhere or not writable, an office error) raises AppError naming the file, leaves an
// earlier outputFile as it was and the office closed. A stop asked for between rows stores nothing.
GoodsTemplateOutcome createGoodsTemplate(TOOCalc& document, const QList<GoodsTemplateLine>& lines,
                                         const QString& matchField, const GoodsPricing& pricing,
                                         Progress& progress,
                                         const QString& templateFile = goodsTemplateFile(),
                                         const QString& outputFile = goodsLoadFile());

// Writes the template's heading row into the first sheet of an empty spreadsheet document (the tool that
// makes template/tovar.ods).
void writeGoodsTemplateHeadings(TOOCalc& document);
