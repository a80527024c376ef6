// Saving an invoice in place against the real headless office: the file keeps its format and shows
// exactly what it showed before, apart from the coloured cells. The fixtures are made through the office,
// with number formats as suppliers' programs write them: dates whose separators the office's .xls and
// .xlsx export would change, grouped numbers and percentages of Russian and English (USA) settings.
#include "engine/readers/CalcDocumentState.h"
#include "engine/readers/uOpenOffice.h"
#include "support/OfficeTestProfile.h"
#include "support/TempFolder.h"

#include <QFile>
#include <cmath>
#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << text.toStdString();
}
QT_END_NAMESPACE

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TemporaryOfficeProfile);

constexpr int32_t kFoundColor = 15780518; // as the desktop writes it (red lowest)
constexpr int32_t kFoundColorInOffice = 166 * 65536 + 202 * 256 + 240;
constexpr double kDate = 39673; // 13 August 2008

struct Format {
    QString extension;
    QString filter; // what the fixture is written with
};

void PrintTo(const Format& f, std::ostream* out) {
    *out << f.extension.toStdString();
}

OleVariant property(TOOCalc& calc, const QString& name, const OleVariant& value) {
    OleVariant record = calc.ServiceManager.call(QStringLiteral("Bridge_GetStruct"),
                                                 {QStringLiteral("com.sun.star.beans.PropertyValue")});
    record.put(QStringLiteral("Name"), name);
    record.put(QStringLiteral("Value"), value);
    return record;
}

// An empty language is the office's own regional settings (Russian here).
OleVariant locale(TOOCalc& calc, const QString& language, const QString& country) {
    OleVariant record = calc.ServiceManager.call(QStringLiteral("Bridge_GetStruct"),
                                                 {QStringLiteral("com.sun.star.lang.Locale")});
    record.put(QStringLiteral("Language"), language);
    record.put(QStringLiteral("Country"), country);
    return record;
}

OleVariant sheetOf(const OleVariant& document, int index) {
    return document.call(QStringLiteral("GetSheets")).call(QStringLiteral("GetByIndex"), {int32_t(index)});
}

OleVariant cellAt(const OleVariant& sheet, const QString& name) {
    return sheet.call(QStringLiteral("GetCellRangeByName"), {name});
}

// Column D of the invoice sheet: a value and the format code that shows it, with the locale of the code.
struct FormattedCell {
    double value;
    QString code;
    QString language, country;
};

const QList<FormattedCell>& formattedCells() {
    static const QList<FormattedCell> cells = {
        // A supplier's "MM/DD/YYYY" whose slashes are plain characters, shown 08/13/2008; the export
        // would write them as date separators, which the Russian settings show as dots.
        {kDate, QStringLiteral("MM\"/\"DD\"/\"YYYY"), {}, {}},
        {kDate, QStringLiteral("DD.MM.YYYY"), QStringLiteral("ru"), QStringLiteral("RU")},
        {kDate, QStringLiteral("MM/DD/YYYY"), QStringLiteral("en"), QStringLiteral("US")},
        {kDate, QStringLiteral("DD.MM.YYYY"), {}, {}},
        {kDate + 0.5, QStringLiteral("DD.MM.YYYY HH:MM"), {}, {}},
        {kDate, QStringLiteral("DD\" / \"MM\" / \"YYYY"), {}, {}},
        {kDate + 0.75, QStringLiteral("DD.MM.YYYY HH:MM:SS,00"), QStringLiteral("ru"), QStringLiteral("RU")},
        {kDate + 0.75, QStringLiteral("MM/DD/YYYY HH:MM:SS.00"), QStringLiteral("en"), QStringLiteral("US")},
        {1234567.891, QStringLiteral("# ##0,00"), QStringLiteral("ru"), QStringLiteral("RU")},
        {1234567.891, QStringLiteral("#,##0.00"), QStringLiteral("en"), QStringLiteral("US")},
        {14300, QStringLiteral("# ##0"), {}, {}},
        {0.1234, QStringLiteral("0,00%"), QStringLiteral("ru"), QStringLiteral("RU")},
        {0.18, QStringLiteral("0%"), {}, {}},
        {2.5, QStringLiteral("General"), {}, {}},
    };
    return cells;
}

constexpr int kFirstLineRow = 3; // sheet row of the first formatted cell

// An invoice of two sheets: a merged heading over A1:D1, names in B, the formatted cells in D from row 3
// with a formula summing two of them below, a wide column B; a second sheet with a text and a number.
void writeFixture(const QString& path, const QString& filter) {
    TOOCalc calc;
    calc.SetConnected(true);
    ASSERT_TRUE(calc.Desktop.isDispatch()) << "the office did not start";
    calc.LoadDocument(QString(), {loHidden}, 0);
    const OleVariant document = calc.Document;
    const OleVariant formats = document.get(QStringLiteral("NumberFormats"));
    const OleVariant sheet = sheetOf(document, 0);
    sheet.call(QStringLiteral("SetName"), {QStringLiteral("Накладная")});
    cellAt(sheet, QStringLiteral("A1")).call(QStringLiteral("SetString"), {QStringLiteral("Счёт № 118")});
    cellAt(sheet, QStringLiteral("A1:D1")).call(QStringLiteral("Merge"), {true});
    cellAt(sheet, QStringLiteral("B2")).call(QStringLiteral("SetString"), {QStringLiteral("Наименование")});
    cellAt(sheet, QStringLiteral("C2")).call(QStringLiteral("SetString"), {QStringLiteral("Код")});
    cellAt(sheet, QStringLiteral("D2")).call(QStringLiteral("SetString"), {QStringLiteral("Значение")});
    const QList<FormattedCell>& cells = formattedCells();
    for (int i = 0; i < cells.size(); ++i) {
        const QString row = QString::number(kFirstLineRow + i);
        cellAt(sheet, u'B' + row).call(QStringLiteral("SetString"), {QStringLiteral("Товар %1").arg(i + 1)});
        cellAt(sheet, u'C' + row).call(QStringLiteral("SetString"), {QStringLiteral("00%1").arg(i + 1)});
        const OleVariant cell = cellAt(sheet, u'D' + row);
        cell.call(QStringLiteral("SetValue"), {cells[i].value});
        const OleVariant where = locale(calc, cells[i].language, cells[i].country);
        int key = formats.call(QStringLiteral("QueryKey"), {cells[i].code, where, false}).toInt();
        if (key < 0)
            key = formats.call(QStringLiteral("AddNew"), {cells[i].code, where}).toInt();
        cell.put(QStringLiteral("NumberFormat"), int32_t(key));
    }
    const QString total = QString::number(kFirstLineRow + cells.size());
    cellAt(sheet, u'D' + total)
        .call(QStringLiteral("SetFormula"),
              {QStringLiteral("=D%1+D%2").arg(kFirstLineRow + 7).arg(kFirstLineRow + 9)});
    sheet.call(QStringLiteral("GetColumns"))
        .call(QStringLiteral("GetByIndex"), {int32_t(1)})
        .put(QStringLiteral("Width"), int32_t(6000));
    document.call(QStringLiteral("GetSheets"))
        .call(QStringLiteral("InsertNewByName"), {QStringLiteral("Справка"), int32_t(1)});
    const OleVariant second = sheetOf(document, 1);
    cellAt(second, QStringLiteral("A1"))
        .call(QStringLiteral("SetString"), {QStringLiteral("Поставщик: ООО «Ромашка»")});
    cellAt(second, QStringLiteral("B2")).call(QStringLiteral("SetValue"), {42.0});
    // Shows where the file lies: a copy opened elsewhere shows another text, though nothing changed.
    cellAt(second, QStringLiteral("A3"))
        .call(QStringLiteral("SetFormula"), {QStringLiteral("=CELL(\"filename\")")});
    document.call(
        QStringLiteral("StoreToURL"),
        {FileNameToURL(path), OleVariant::array({property(calc, QStringLiteral("FilterName"), filter),
                                                 property(calc, QStringLiteral("Overwrite"), true)})});
    calc.CloseDocument();
    calc.SetConnected(false);
}

// What a stored file shows: texts and values of every sheet, backgrounds of the first sheet's used area,
// the heading's merge and column B's width.
struct Shown {
    calc::DocumentTexts texts;
    QList<QList<double>> values;     // per sheet, row by row
    QMap<QString, int32_t> coloured; // cell name → background, cells with one only
    bool headingMerged = false;
    int32_t widthB = 0;
};

Shown shownBy(const QString& path) {
    TOOCalc calc;
    calc.SetConnected(true);
    calc.LoadDocument(path, {loHidden, loReadOnly}, 0);
    Shown shown;
    shown.texts = calc::documentTexts(calc.Document, calc.ServiceManager);
    for (const auto& sheet : shown.texts.sheets) {
        QList<double> values;
        if (sheet)
            for (double v : sheet->values)
                values << v;
        shown.values << values;
    }
    const OleVariant sheet = sheetOf(calc.Document, 0);
    const auto& first = shown.texts.sheets.value(0);
    for (int row = 0; first && row < first->rows + 2; ++row)
        for (int column = 0; column < first->columns + 2; ++column) {
            const QString name = QString(QChar(u'A' + column)) + QString::number(row + 1);
            const int32_t colour = cellAt(sheet, name).get(QStringLiteral("CellBackColor")).toInt();
            if (colour != -1)
                shown.coloured.insert(name, colour);
        }
    shown.headingMerged = cellAt(sheet, QStringLiteral("A1:D1")).call(QStringLiteral("GetIsMerged")).toBool();
    shown.widthB = sheet.call(QStringLiteral("GetColumns"))
                       .call(QStringLiteral("GetByIndex"), {int32_t(1)})
                       .get(QStringLiteral("Width"))
                       .toInt();
    calc.CloseDocument();
    calc.SetConnected(false);
    return shown;
}

QString texts(const calc::DocumentTexts& t) {
    QStringList lines;
    for (int s = 0; s < t.sheets.size(); ++s) {
        if (!t.sheets[s])
            continue;
        for (int row = 0; row < t.sheets[s]->rows; ++row) {
            QStringList cells;
            for (int column = 0; column < t.sheets[s]->columns; ++column)
                cells << t.sheets[s]->text({column, row});
            lines << t.sheetNames[s] + u':' + cells.join(u'|');
        }
    }
    return lines.join(u'\n');
}

// NaN (an empty or text cell) equals NaN here.
bool sameValues(const QList<QList<double>>& a, const QList<QList<double>>& b) {
    if (a.size() != b.size())
        return false;
    for (int s = 0; s < a.size(); ++s) {
        if (a[s].size() != b[s].size())
            return false;
        for (int i = 0; i < a[s].size(); ++i)
            if (!(a[s][i] == b[s][i] || (std::isnan(a[s][i]) && std::isnan(b[s][i]))))
                return false;
    }
    return true;
}

class SaveInPlace : public ::testing::TestWithParam<Format> {
protected:
    TempFolder folder;
};

TEST_P(SaveInPlace, ColoursTheFoundNamesAndLeavesEveryOtherCellAsItWas) {
    const QString path = folder.file(QStringLiteral("накладная") + GetParam().extension);
    writeFixture(path, GetParam().filter);
    const Shown before = shownBy(path);
    ASSERT_EQ(before.texts.sheets.size(), 2);
    ASSERT_TRUE(before.texts.sheets[0].has_value());
    EXPECT_EQ(before.texts.sheets[0]->text({3, kFirstLineRow - 1}), QStringLiteral("08/13/2008"))
        << "the supplier's slashes as the fixture shows them";
    EXPECT_TRUE(before.coloured.isEmpty());

    TOOCalc calc;
    calc.SetConnected(true);
    calc.LoadDocument(path, {loHidden}, 0);
    calc.RequireDocument(path);
    for (const QString& name : {QStringLiteral("B3"), QStringLiteral("B5"), QStringLiteral("B6")})
        calc.Sheets()->Sheet(0)->Cell(name)->SetCellBackColor(kFoundColor);
    QString why;
    ASSERT_TRUE(calc.CanSaveInPlace(path, &why)) << why.toStdString();
    EXPECT_EQ(calc.LoadedFilter(), GetParam().extension == QLatin1String(".xlsx")
                                       ? QStringLiteral("Calc MS Excel 2007 XML")
                                       : GetParam().filter);
    calc.SaveInPlace(path);
    calc.CloseDocument();
    calc.SetConnected(false);

    const Shown after = shownBy(path);
    EXPECT_EQ(texts(after.texts), texts(before.texts));
    EXPECT_TRUE(sameValues(after.values, before.values));
    EXPECT_EQ(after.coloured, (QMap<QString, int32_t>{{QStringLiteral("B3"), kFoundColorInOffice},
                                                      {QStringLiteral("B5"), kFoundColorInOffice},
                                                      {QStringLiteral("B6"), kFoundColorInOffice}}));
    EXPECT_TRUE(after.headingMerged);
    // An .xls keeps widths in its own units (1/256 of a character): a save rounds by a few hundredths of
    // a millimetre, the other formats keep them exactly.
    const int widthTolerance = GetParam().extension == QLatin1String(".xls") ? 5 : 0;
    EXPECT_LE(std::abs(after.widthB - before.widthB), widthTolerance) << after.widthB << " " << before.widthB;
    EXPECT_EQ(folder.entries(), QStringList{QStringLiteral("накладная") + GetParam().extension})
        << "nothing beside the invoice";

    // The next analysis saves the saved file again: it must show the same once more.
    TOOCalc again;
    again.SetConnected(true);
    again.LoadDocument(path, {loHidden}, 0);
    again.SaveInPlace(path);
    again.CloseDocument();
    again.SetConnected(false);
    const Shown second = shownBy(path);
    EXPECT_EQ(texts(second.texts), texts(before.texts));
    EXPECT_EQ(second.coloured, after.coloured);
    EXPECT_LE(std::abs(second.widthB - before.widthB), widthTolerance) << "the rounding does not add up";
}

// Without the care SaveInPlace takes, a plain store with the same filter changes what the fixture's
// first date shows: the fixture shows the fault for the formats whose export has it.
TEST_P(SaveInPlace, APlainStoreWithTheSameFilterWouldChangeTheDate) {
    const QString path = folder.file(QStringLiteral("накладная") + GetParam().extension);
    writeFixture(path, GetParam().filter);
    TOOCalc calc;
    calc.SetConnected(true);
    calc.LoadDocument(path, {loHidden}, 0);
    calc.SaveDocumentAs(path, QString());
    calc.CloseDocument();
    calc.SetConnected(false);
    const QString date = shownBy(path).texts.sheets[0]->text({3, kFirstLineRow - 1});
    if (GetParam().extension == QLatin1String(".ods"))
        EXPECT_EQ(date, QStringLiteral("08/13/2008")) << "the office's own format keeps it";
    else
        EXPECT_EQ(date, QStringLiteral("08.13.2008"));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SaveInPlace,
    ::testing::Values(Format{QStringLiteral(".xls"), QStringLiteral("MS Excel 97")},
                      Format{QStringLiteral(".ods"), QStringLiteral("calc8")},
                      Format{QStringLiteral(".xlsx"), QStringLiteral("Calc MS Excel 2007 XML")},
                      Format{QStringLiteral(".xlsx"), QStringLiteral("Calc Office Open XML")}),
    [](const auto& info) {
        return info.param.filter == QLatin1String("Calc Office Open XML")
                   ? std::string("xlsx_office_open_xml")
                   : info.param.extension.mid(1).toStdString();
    });

TEST(QuotedDateSeparators, QuotesSlashesAndPointsOutsideQuotesBracketsAndEscapesButTheSecondsPoint) {
    const std::pair<QString, QString> cases[] = {
        {"MM/DD/YYYY", "MM\"/\"DD\"/\"YYYY"},
        {"DD.MM.YYYY", "DD\".\"MM\".\"YYYY"},
        {"DD.MM.YYYY HH:MM", "DD\".\"MM\".\"YYYY HH:MM"},
        {"[$-419]DD.MM.YY", "[$-419]DD\".\"MM\".\"YY"},
        {"TT.MM.JJ", "TT\".\"MM\".\"JJ"},
        {"HH:MM:SS.00", "HH:MM:SS.00"},
        {"MM\"/\"DD", "MM\"/\"DD"},
        {"DD\\.MM", "DD\\.MM"},
        {"[HH]:MM", "[HH]:MM"},
        {"D MMMM YYYY", "D MMMM YYYY"},
        {"# ##0,00", "# ##0,00"},
        {"DD / MM / YYYY", "DD \"/\" MM \"/\" YYYY"},
        {"DD.MM.YYYY HH:MM:SS.00", "DD\".\"MM\".\"YYYY HH:MM:SS.00"},
        {"\"с \"DD.MM", "\"с \"DD\".\"MM"},
        {"/DD/", "\"/\"DD\"/\""},
        {"YYYY.", "YYYY\".\""},
        {"", ""},
    };
    for (const auto& [code, quoted] : cases)
        EXPECT_EQ(calc::quotedDateSeparators(code), quoted) << code.toStdString();
}

} // namespace

namespace {

calc::SheetSnapshot snapshotOf(const QList<QStringList>& rows) {
    calc::SheetSnapshot s;
    s.rows = rows.size();
    s.columns = rows.isEmpty() ? 0 : rows[0].size();
    for (const QStringList& row : rows)
        for (const QString& text : row) {
            s.texts << text;
            s.values << std::nan("");
        }
    return s;
}

TEST(ChangedTexts, ComparesCellsOutsideAUsedAreaAsEmptyAndSkipsSheetsNotRead) {
    calc::DocumentTexts before;
    before.sheetNames = {QStringLiteral("Накладная"), QStringLiteral("Большой"), QStringLiteral("Справка")};
    before.sheets = {snapshotOf({{"Счёт", "08/13/2008"}, {"", "1 234,50"}}), std::nullopt,
                     snapshotOf({{"ООО"}})};
    calc::DocumentTexts after = before;
    EXPECT_TRUE(calc::changedTexts(before, after).isEmpty());

    after.sheets[0] = snapshotOf({{"Счёт", "08.13.2008", ""}, {"", "1 234,50", "x"}, {"", "", ""}});
    after.sheets[1] = snapshotOf({{"anything"}}); // not read before: not compared
    after.sheets.removeLast();                    // a sheet gone: its texts are gone
    const QList<calc::ChangedCell> changed = calc::changedTexts(before, after);
    ASSERT_EQ(changed.size(), 3);
    EXPECT_EQ(calc::describeChange(before, changed[0]),
              QStringLiteral("лист «Накладная», ячейка B1: «08/13/2008» → «08.13.2008»"));
    EXPECT_EQ(calc::describeChange(before, changed[1]),
              QStringLiteral("лист «Накладная», ячейка C2: «» → «x»"));
    EXPECT_EQ(calc::describeChange(before, changed[2]),
              QStringLiteral("лист «Справка», ячейка A1: «ООО» → «»"));
}

} // namespace
