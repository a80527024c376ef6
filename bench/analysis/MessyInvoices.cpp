#include "MessyInvoices.h"

#include "InvoiceFiles.h"

#include "DemoAccounting.h"
#include "platform/automation/Automation.h"
#include "platform/errors/AppError.h"

#include <QFile>
#include <QStringEncoder>
#include <QUrl>
#include <algorithm>
#include <map>
#include <vector>

namespace {

constexpr QChar kNoBreakSpace = u'\u00A0';
// The office's predefined formats (com.sun.star.i18n.NumberFormatIndex): "# ##0" and "# ##0,00" in the
// format's locale, whose group separator is a no-break space in Russian.
constexpr int32_t kGroupedInteger = 3; // NUMBER_1000INT
constexpr int32_t kGroupedDecimal = 4; // NUMBER_1000DEC2

QString grouped(qint64 integer, QChar separator) {
    QString digits = QString::number(integer);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, separator);
    return digits;
}

// Kopecks as "1 234,50" with the given group separator (none when null).
QString moneyText(qint64 kopecks, QChar separator) {
    const QString whole =
        separator.isNull() ? QString::number(kopecks / 100) : grouped(kopecks / 100, separator);
    return QStringLiteral("%1,%2").arg(whole).arg(kopecks % 100, 2, 10, QChar(u'0'));
}

// A barcode as the clerk's suppliers type it: "4 607001 234567'".
QString spacedBarcode(qint64 barcode) {
    const QString digits = QString::number(barcode);
    return digits.left(1) + u' ' + digits.mid(1, 6) + u' ' + digits.mid(7) + u'\'';
}

// The quantity of a line in halves (so that it stays exact) and how it is written.
struct QuantityChoice {
    qint64 halves = 0;
    QString text;
    bool grouped = false;
};

QuantityChoice quantityOf(int line, NumberCells numbers) {
    const qint64 small = 1 + line % 20;
    const qint64 large = 1000 + (qint64(line) * 37) % 20000;
    const bool messy = numbers == NumberCells::Messy;
    switch ((line / 2) % 6) {
    case 0: // a plain number cell, now and then a half ("3,5" in the office)
        return {2 * small + (line % 7 == 0 ? 1 : 0), {}, false};
    case 1: // a number cell shown grouped: "14 300"
        return {2 * large, {}, messy};
    case 2:
        return {2 * large, messy ? grouped(large, kNoBreakSpace) : QString(), false};
    case 3:
        return {2 * small + 1, messy ? QStringLiteral("%1,5").arg(small) : QString(), false};
    case 4:
        return {2 * large, messy ? grouped(large, u'\'') : QString(), false};
    default:
        return {2 * large, messy ? grouped(large, u' ') : QString(), false};
    }
}

struct SumChoice {
    QString text;
    bool grouped = false;
};

SumChoice sumOf(int line, qint64 kopecks, NumberCells numbers) {
    if (numbers == NumberCells::NumbersOnly)
        return {};
    switch ((line / 3) % 5) {
    case 0:
        return {};
    case 1:
        return {{}, true};
    case 2:
        return {moneyText(kopecks, kNoBreakSpace)};
    case 3:
        return {moneyText(kopecks, u' ')};
    default:
        return {moneyText(kopecks, u'\'')};
    }
}

// A unit price in kopecks, even, so that a half quantity gives whole kopecks.
qint64 unitPriceKopecks(int line) {
    return 1250 + (line % 97) * 38;
}

// A cell position counted from 0.
struct Cell {
    int column = 0;
    int row = 0;
};

// Sets a number format on cells, runs down a column joined into one range, all in one container.
void applyNumberFormat(const OleVariant& serviceManager, const OleVariant& document, int32_t formatKey,
                       std::vector<Cell> cells) {
    if (cells.empty())
        return;
    std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
        return a.column != b.column ? a.column < b.column : a.row < b.row;
    });
    OleVariant::Array addresses;
    for (size_t i = 0; i < cells.size();) {
        size_t last = i;
        while (last + 1 < cells.size() && cells[last + 1].column == cells[i].column &&
               cells[last + 1].row == cells[last].row + 1)
            ++last;
        OleVariant address = serviceManager.call(QStringLiteral("Bridge_GetStruct"),
                                                 {QStringLiteral("com.sun.star.table.CellRangeAddress")});
        address.put(QStringLiteral("Sheet"), int32_t{0});
        address.put(QStringLiteral("StartColumn"), int32_t(cells[i].column));
        address.put(QStringLiteral("StartRow"), int32_t(cells[i].row));
        address.put(QStringLiteral("EndColumn"), int32_t(cells[last].column));
        address.put(QStringLiteral("EndRow"), int32_t(cells[last].row));
        addresses << address;
        i = last + 1;
    }
    const OleVariant ranges = document.call(QStringLiteral("CreateInstance"),
                                            {QStringLiteral("com.sun.star.sheet.SheetCellRanges")});
    ranges.call(QStringLiteral("AddRangeAddresses"), {OleVariant::array(addresses), false});
    ranges.put(QStringLiteral("NumberFormat"), formatKey);
}

OleVariant cellOf(const QString& text, double number) {
    return text.isEmpty() ? OleVariant(number) : OleVariant(text);
}

} // namespace

int GeneratedInvoice::found() const {
    return int(std::count_if(lines.begin(), lines.end(), [](const GeneratedLine& l) { return l.found; }));
}

int GeneratedInvoice::notFound() const {
    return int(lines.size()) - found();
}

bool benchLineIsFound(int line) {
    return line % 5 >= 2;
}

int benchGoodOfLine(int line, int goodsCount) {
    return 1 + int((qint64(line) * 7919) % goodsCount);
}

QString benchSupplierCode(int line) {
    return QStringLiteral("П-%1").arg(line, 6, 10, QChar(u'0'));
}

QList<GeneratedLine> benchInvoiceLines(int lines, int goodsCount, bool supplierCodes, NumberCells numbers) {
    QList<GeneratedLine> result;
    result.reserve(lines);
    for (int i = 0; i < lines; ++i) {
        GeneratedLine line;
        line.found = benchLineIsFound(i);
        if (supplierCodes) {
            // Some codes carry the apostrophe a spreadsheet program puts before a text that looks like a
            // number.
            line.id = benchSupplierCode(i) + (i % 4 == 3 ? QStringLiteral("'") : QString());
        } else {
            const qint64 barcode =
                line.found ? demoBarcode(benchGoodOfLine(i, goodsCount)) : 2'000'000'000'000LL + i;
            switch (i % 3) {
            case 0:
                line.idIsNumber = true;
                line.id = QString::number(barcode);
                break;
            case 1:
                line.id = QString::number(barcode);
                break;
            default:
                line.id = spacedBarcode(barcode);
            }
        }
        const QuantityChoice quantity = quantityOf(i, numbers);
        const qint64 kopecks = quantity.halves * unitPriceKopecks(i) / 2;
        const SumChoice sum = sumOf(i, kopecks, numbers);
        line.quantity = double(quantity.halves) / 2;
        line.quantityText = quantity.text;
        line.groupedQuantity = quantity.grouped;
        line.sum = double(kopecks) / 100;
        line.sumText = sum.text;
        line.groupedSum = sum.grouped;
        result << line;
    }
    return result;
}

void writeBenchSpreadsheet(const GeneratedInvoice& invoice) {
    const QList<GeneratedLine>& lines = invoice.lines;
    constexpr int kWidth = 7;
    OleVariant::Array rows;
    auto row = [&](OleVariant::Array cells) {
        while (cells.size() < kWidth)
            cells << OleVariant(QString());
        rows << OleVariant::array(cells);
    };
    // The header block every supplier's program puts above its table, then the headings and the row of
    // column numbers that Russian invoices carry.
    row({QStringLiteral("ООО «Молочный край»"), QString(), QString(), QString(),
         QStringLiteral("ИНН 7701234567 / КПП 770101001")});
    row({QStringLiteral("Счёт-фактура № 1234 от 12 марта 2024 г.")});
    row({QStringLiteral("Дата:"), QStringLiteral("12.03.2024")});
    row({QStringLiteral("Грузополучатель: ИП Иванов И. И., г. Москва, ул. Ленина, д. 1")});
    row({});
    row({QStringLiteral("Штрих-код"), QStringLiteral("Наименование товара"), QStringLiteral("Ед. изм."),
         QStringLiteral("Кол-во"), QStringLiteral("Сумма, руб."), QStringLiteral("№ ГТД"),
         QStringLiteral("Страна происхождения")});
    row({1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0});
    if (rows.size() != kInvoiceFirstRow - 1)
        throw AppError(
            QStringLiteral("the invoice's header block does not end above row %1").arg(kInvoiceFirstRow));

    std::vector<Cell> groupedQuantities, groupedSums;
    qint64 totalKopecks = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const GeneratedLine& l = lines[i];
        const int sheetRow = int(rows.size()); // counted from 0
        row({l.idIsNumber ? OleVariant(l.id.toDouble()) : OleVariant(l.id),
             QStringLiteral("Товар поставщика %1").arg(i),
             i % 4 == 0 ? QStringLiteral("кг") : QStringLiteral("шт"), cellOf(l.quantityText, l.quantity),
             cellOf(l.sumText, l.sum), i % 3 == 0 ? QStringLiteral("10702070/150324/0012345") : QString(),
             i % 2 == 0 ? QStringLiteral("Россия") : QStringLiteral("Китай")});
        if (l.groupedQuantity)
            groupedQuantities.push_back({3, sheetRow});
        if (l.groupedSum)
            groupedSums.push_back({4, sheetRow});
        totalKopecks += qRound64(l.sum * 100);
    }
    // The total row ends the lines: its identifier cell is empty.
    groupedSums.push_back({4, int(rows.size())});
    row({QString(), QStringLiteral("Итого"), QString(), QString(), double(totalKopecks) / 100});
    row({QString(), QStringLiteral("Всего наименований %1 на сумму %2 руб.")
                        .arg(lines.size())
                        .arg(moneyText(totalKopecks, kNoBreakSpace))});
    row({QStringLiteral("Отпустил ____________"), QString(), QStringLiteral("Получил ____________")});

    const OleVariant serviceManager = CreateOleObject(QStringLiteral("com.sun.star.ServiceManager"));
    const OleVariant desktop =
        serviceManager.call(QStringLiteral("CreateInstance"), {QStringLiteral("com.sun.star.frame.Desktop")});
    const OleVariant document =
        desktop.call(QStringLiteral("LoadComponentFromURL"),
                     {QStringLiteral("private:factory/scalc"), QStringLiteral("_blank"), int32_t{0},
                      OleVariant::array({propertyValue(serviceManager, QStringLiteral("Hidden"), true)})});
    if (!document.isDispatch())
        throw AppError(QStringLiteral("the office made no new spreadsheet"));
    try {
        const OleVariant sheet =
            document.call(QStringLiteral("GetSheets")).call(QStringLiteral("GetByIndex"), {int32_t{0}});
        sheet
            .call(QStringLiteral("GetCellRangeByName"),
                  {QStringLiteral("A1:%1%2").arg(columnLetters(kWidth)).arg(rows.size())})
            .call(QStringLiteral("SetDataArray"), {OleVariant::array(rows)});
        OleVariant russian = serviceManager.call(QStringLiteral("Bridge_GetStruct"),
                                                 {QStringLiteral("com.sun.star.lang.Locale")});
        russian.put(QStringLiteral("Language"), QStringLiteral("ru"));
        russian.put(QStringLiteral("Country"), QStringLiteral("RU"));
        const OleVariant formats = document.get(QStringLiteral("NumberFormats"));
        applyNumberFormat(serviceManager, document,
                          formats.call(QStringLiteral("GetFormatIndex"), {kGroupedInteger, russian}).toInt(),
                          groupedQuantities);
        applyNumberFormat(serviceManager, document,
                          formats.call(QStringLiteral("GetFormatIndex"), {kGroupedDecimal, russian}).toInt(),
                          groupedSums);
        const QString filter = invoice.path.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive)
                                   ? QStringLiteral("MS Excel 97")
                               : invoice.path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)
                                   ? QStringLiteral("Calc MS Excel 2007 XML")
                                   : QStringLiteral("calc8");
        document.call(
            QStringLiteral("StoreToURL"),
            {QUrl::fromLocalFile(invoice.path).toString(QUrl::FullyEncoded),
             OleVariant::array({propertyValue(serviceManager, QStringLiteral("FilterName"), filter),
                                propertyValue(serviceManager, QStringLiteral("Overwrite"), true)})});
    } catch (...) {
        try {
            document.call(QStringLiteral("Close"), {true});
        } catch (...) {
        }
        throw;
    }
    document.call(QStringLiteral("Close"), {true});
}

QList<GeneratedLine> benchHtmlLines(int lines, NumberCells numbers) {
    const bool messy = numbers == NumberCells::Messy;
    QList<GeneratedLine> result;
    result.reserve(lines);
    for (int i = 0; i < lines; ++i) {
        GeneratedLine line;
        line.found = true;
        line.id = QString::number(4'600'000'000'000LL + i);
        const qint64 small = 1 + i % 20;
        const qint64 large = 1000 + (qint64(i) * 37) % 20000;
        qint64 halves = 0;
        switch ((i / 2) % 5) {
        case 0:
            halves = 2 * small;
            line.quantityText = QString::number(small);
            break;
        case 1:
            halves = 2 * large;
            line.quantityText = messy ? grouped(large, kNoBreakSpace) : QString::number(large);
            break;
        case 2:
            halves = 2 * small + 1;
            line.quantityText = QStringLiteral("%1,5").arg(small);
            break;
        case 3:
            halves = 2 * large;
            line.quantityText = messy ? grouped(large, u'\'') : QString::number(large);
            break;
        default:
            halves = 2 * large;
            line.quantityText = messy ? grouped(large, u' ') : QString::number(large);
        }
        const qint64 kopecks = halves * unitPriceKopecks(i) / 2;
        static const QChar kSeparators[] = {QChar(), kNoBreakSpace, u' ', u'\''};
        line.sumText = moneyText(kopecks, messy ? kSeparators[(i / 3) % 4] : QChar());
        line.quantity = double(halves) / 2;
        line.sum = double(kopecks) / 100;
        result << line;
    }
    return result;
}

void writeBenchHtmlTable(const GeneratedInvoice& invoice) {
    QString html = QStringLiteral(
        "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1251\">"
        "</HEAD><BODY>\r\n<TABLE BORDER=1 CELLSPACING=0>\r\n");
    auto row = [&](const QStringList& cells) {
        html += QStringLiteral("<TR>");
        for (const QString& cell : cells)
            html += QStringLiteral("<TD><FONT>") + cell + QStringLiteral("</FONT></TD>");
        html += QStringLiteral("</TR>\r\n");
    };
    row({QStringLiteral("Штрих-код"), QStringLiteral("Наименование"), QStringLiteral("Ед."),
         QStringLiteral("Кол-во"), QStringLiteral("Цена"), QStringLiteral("Сумма")});
    for (int i = 0; i < invoice.lines.size(); ++i) {
        const GeneratedLine& l = invoice.lines[i];
        row({l.id, QStringLiteral("Товар поставщика %1").arg(i), QStringLiteral("шт"), l.quantityText,
             QStringLiteral("12,50"), l.sumText});
    }
    row({QString(), QStringLiteral("Итого")});
    html += QStringLiteral("</TABLE>\r\n</BODY></HTML>\r\n");

    QStringEncoder encoder("windows-1251");
    const QByteArray bytes = encoder.encode(html);
    if (!encoder.isValid() || encoder.hasError())
        throw AppError(QStringLiteral("the HTML table does not fit Windows-1251"));
    QFile file(invoice.path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        throw AppError(QStringLiteral("cannot write %1: %2").arg(invoice.path, file.errorString()));
}
