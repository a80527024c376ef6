/*
 * Builds the .xlsx demonstration invoice: the row describing its import format, and its sheet
 * rows. The lines name catalog goods by their catalog articles, and one article is unknown to the
 * catalog.
 */
#include "DemoXlsxInvoice.h"

#include "DemoInvoices.h"

namespace {

// The first column carries the catalog article, not the barcode. The sum is rounded to kopecks,
// e.g. 12 × 58.4 gives qRound64(70080) / 100 = 700.8.
SheetRow articleLine(int goodNumber, double quantity, double price) {
    const DemoGood& good = demoCatalogGood(goodNumber);
    return {good.article, good.name, good.unit, quantity, double(qRound64(quantity * price * 100)) / 100};
}

} // namespace

QStringList demoXlsxFormatRow() {
    // By article ("1"), the identifiers the shop's own ("1"); lines from row 2.
    return {kDemoXlsxSupplier, "2", "A", "B", "C", "D", "E", "", "", "1", "1", "", "", "", ""};
}

QList<SheetRow> demoXlsxRows() {
    return {
        {QStringLiteral("Артикул"), QStringLiteral("Товар"), QStringLiteral("Ед. изм."),
         QStringLiteral("Кол-во"), QStringLiteral("Сумма, руб.")},
        articleLine(5, 12, 58.4),
        articleLine(7, 3, 240.0),
        SheetRow{QStringLiteral("СИД-0099"), QStringLiteral("Мёд цветочный «Алтайский» 500 г"),
                 QStringLiteral("шт"), 4.0, 1396.0},
        articleLine(9, 25, 17.9),
        articleLine(12, 6, 131.5),
    };
}
