// The document model's read snapshot and queued colours against the real headless office: the snapshot
// must answer exactly what the office answers, cell by cell, for every kind of cell a supplier file has.
#include "engine/readers/uOpenOffice.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/uno/OfficeServer.h"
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

constexpr int32_t kFoundColor = 15780518;
constexpr int32_t kFoundColorInOffice = 166 * 65536 + 202 * 256 + 240;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TemporaryOfficeProfile);

TOOCalcCell* cell(TOOCalc& calc, const QString& name) {
    return calc.Sheets()->Sheet(0)->Cell(name);
}

// What a cell of the kinds table holds: a value, a text, or a formula, with an optional number format.
struct Kind {
    const char* what;
    enum { Value, Text, Formula } input;
    double value;
    const char* text;
    const char* format;
    bool russianFormat = false; // the format code in Russian notation (decimal comma)
};

const Kind kKinds[] = {
    {"integer", Kind::Value, 42, "", ""},
    {"decimal", Kind::Value, 3.14159, "", ""},
    {"two decimals", Kind::Value, 3.14159, "", "0.00"},
    {"thousands", Kind::Value, 1234567.891, "", "#,##0.00"},
    {"two decimals, Russian", Kind::Value, 3.14159, "", "0,00", true},
    {"thousands, Russian", Kind::Value, 1234567.891, "", "# ##0,00", true},
    {"currency", Kind::Value, 1234.5, "", "#,##0.00 [$руб.-419]"},
    {"percent", Kind::Value, 0.125, "", "0%"},
    {"date", Kind::Value, 45009, "", "DD.MM.YYYY"},
    {"leading zeros format", Kind::Value, 123, "", "00000"},
    {"barcode as number", Kind::Value, 4607001234567, "", ""},
    {"negative", Kind::Value, -5.5, "", ""},
    {"tiny", Kind::Value, 0.000001234, "", ""},
    {"text format", Kind::Value, 17, "", "@"},
    {"leading zeros text", Kind::Text, 0, "00123", ""},
    {"apostrophe text", Kind::Text, 0, "'123", ""},
    {"apostrophe input", Kind::Formula, 0, "'0042", ""},
    {"apostrophe inside", Kind::Text, 0, "д'Артаньян", ""},
    {"Cyrillic text", Kind::Text, 0, "Молоко 3,2% «Домик»", ""},
    {"multi-line", Kind::Text, 0, "первая строка\nвторая строка", ""},
    {"tab inside", Kind::Text, 0, "a\tb", ""},
    {"spaces", Kind::Text, 0, " 4 607 001 234 567' ", ""},
    {"number formula", Kind::Formula, 0, "=A1*2", ""},
    {"third", Kind::Formula, 0, "=1/3", ""},
    {"text formula", Kind::Formula, 0, "=\"x\"&A1", ""},
    {"empty text formula", Kind::Formula, 0, "=\"\"", ""},
    {"division by zero", Kind::Formula, 0, "=1/0", ""},
    {"not available", Kind::Formula, 0, "=NA()", ""},
    {"boolean", Kind::Formula, 0, "=1=1", ""},
    {"empty", Kind::Text, 0, nullptr, ""},
};
constexpr int kKindCount = int(std::size(kKinds));

int32_t formatKey(const OleVariant& serviceManager, const OleVariant& document, const QString& format,
                  bool russian = false) {
    OleVariant locale =
        serviceManager.call(QStringLiteral("Bridge_GetStruct"), {QStringLiteral("com.sun.star.lang.Locale")});
    locale.put(QStringLiteral("Language"), russian ? QStringLiteral("ru") : QStringLiteral("en"));
    locale.put(QStringLiteral("Country"), russian ? QStringLiteral("RU") : QStringLiteral("US"));
    const OleVariant formats = document.get(QStringLiteral("NumberFormats"));
    int32_t key = formats.call(QStringLiteral("QueryKey"), {format, locale, false}).toInt();
    if (key < 0)
        key = formats.call(QStringLiteral("AddNew"), {format, locale}).toInt();
    return key;
}

// The kinds table in column A (and again in column C, with column B empty between), a merged block
// E1:F2 with a text, and a lone cell H40 that makes the used area larger than the table.
void createKindsTable(const QString& path) {
    TOOCalc calc;
    calc.SetConnected(true);
    calc.RequireConnected();
    calc.LoadDocument(QString(), {loHidden}, 0);
    const OleVariant sheet = calc.Sheets()->Sheet(0)->SheetObject;
    for (const char* column : {"A", "C"}) {
        for (int i = 0; i < kKindCount; ++i) {
            const Kind& kind = kKinds[i];
            const OleVariant target = sheet.call(QStringLiteral("GetCellRangeByName"),
                                                 {QStringLiteral("%1%2").arg(column).arg(i + 1)});
            if (kind.input == Kind::Value)
                target.call(QStringLiteral("SetValue"), {kind.value});
            else if (kind.input == Kind::Formula)
                target.call(QStringLiteral("SetFormula"), {QString::fromUtf8(kind.text)});
            else if (kind.text)
                target.call(QStringLiteral("SetString"), {QString::fromUtf8(kind.text)});
            if (*kind.format)
                target.put(QStringLiteral("NumberFormat"),
                           formatKey(calc.ServiceManager, calc.Document, QString::fromUtf8(kind.format),
                                     kind.russianFormat));
        }
    }
    sheet.call(QStringLiteral("GetCellRangeByName"), {QStringLiteral("E1")})
        .call(QStringLiteral("SetString"), {QStringLiteral("объединено")});
    sheet.call(QStringLiteral("GetCellRangeByName"), {QStringLiteral("E1:F2")})
        .call(QStringLiteral("Merge"), {true});
    sheet.call(QStringLiteral("GetCellRangeByName"), {QStringLiteral("H40")})
        .call(QStringLiteral("SetValue"), {7.0});
    calc.SaveDocumentAs(path, QString());
    calc.CloseDocument();
}

QString columnName(int column) {
    return QString(QChar(u'A' + column));
}

class ReadSnapshot : public ::testing::TestWithParam<QString> {
protected:
    void SetUp() override {
        path = folder.file(QStringLiteral("виды ячеек") + GetParam());
        createKindsTable(path);
        calc.SetConnected(true);
        calc.LoadDocument(path, {loHidden}, 0);
        calc.RequireDocument(path);
    }
    void TearDown() override {
        if (calc.Document.isDispatch())
            calc.CloseDocument();
    }
    TempFolder folder;
    QString path;
    TOOCalc calc;
};

TEST_P(ReadSnapshot, AnswersExactlyWhatTheOfficeAnswersCellByCell) {
    const uint64_t before = office::roundTrips();
    int compared = 0;
    for (int row = 1; row <= 41; ++row) {
        for (int column = 0; column < 9; ++column) { // A..I: one column and one row past the used area
            const QString name = columnName(column) + QString::number(row);
            TOOCalcCell* snapshotCell = cell(calc, name);
            const QString text = snapshotCell->GetString();
            const double value = snapshotCell->GetValue();
            // The same cell straight from the office, bypassing the snapshot.
            const OleVariant officeCell =
                calc.Sheets()->Sheet(0)->SheetObject.call(QStringLiteral("GetCellRangeByName"), {name});
            const QString officeText = officeCell.call(QStringLiteral("GetString")).toString();
            const double officeValue = officeCell.call(QStringLiteral("GetValue")).toDouble();
            const QString what = row <= kKindCount && (column == 0 || column == 2)
                                     ? QString::fromUtf8(kKinds[row - 1].what)
                                     : QString();
            EXPECT_EQ(text, officeText) << qPrintable(name + " " + what);
            EXPECT_TRUE(value == officeValue || (std::isnan(value) && std::isnan(officeValue)))
                << qPrintable(name + " " + what) << ": " << value << " vs " << officeValue;
            ++compared;
        }
    }
    EXPECT_EQ(compared, 41 * 9);
    (void)before;
    EXPECT_EQ(calc.SnapshotFetches(), 1);
    // The table really holds the kinds, shown in the Russian regional settings.
    const std::pair<const char*, const char*> shown[] = {{"A2", "3,14159"},
                                                         {"A5", "3,14"},
                                                         {"A6", "1\u00A0234\u00A0567,89"},
                                                         {"A8", "13%"},
                                                         {"A9", "24.03.2023"},
                                                         {"A10", "00123"},
                                                         {"A11", "4607001234567"},
                                                         {"A16", "'123"},
                                                         {"A17", "0042"},
                                                         {"A20", "первая строка\nвторая строка"},
                                                         {"A27", "#DIV/0!"},
                                                         {"A28", "#N/A"},
                                                         {"E1", "объединено"},
                                                         {"H40", "7"}};
    for (const auto& [name, text] : shown)
        EXPECT_EQ(cell(calc, QString::fromLatin1(name))->GetString(), QString::fromUtf8(text)) << name;
    EXPECT_EQ(cell(calc, QStringLiteral("A11"))->GetValue(), 4607001234567.0);
    if (GetParam() == QLatin1String(".xls")) { // the office keeps a tab inside a text only in .xls
        EXPECT_EQ(cell(calc, QStringLiteral("A21"))->GetString(), QStringLiteral("a\tb"));
    }
}

TEST_P(ReadSnapshot, ReadingCellByCellCostsNoRoundTripOnceTheSheetIsFetched) {
    EXPECT_EQ(cell(calc, QStringLiteral("A1"))->GetString(), QStringLiteral("42"));
    const uint64_t before = office::roundTrips();
    for (int row = 1; row <= kKindCount; ++row) {
        cell(calc, QStringLiteral("A%1").arg(row))->GetString();
        cell(calc, QStringLiteral("C%1").arg(row))->GetValue();
    }
    EXPECT_EQ(office::roundTrips() - before, 0u);
    EXPECT_EQ(calc.SnapshotFetches(), 1);
}

TEST_P(ReadSnapshot, WritesThatCanChangeTextsAreSeenAndColoursAreNot) {
    EXPECT_EQ(cell(calc, QStringLiteral("A1"))->GetString(), QStringLiteral("42"));
    ASSERT_EQ(calc.SnapshotFetches(), 1);

    cell(calc, QStringLiteral("A1"))->SetCellBackColor(kFoundColor);
    EXPECT_EQ(cell(calc, QStringLiteral("A2"))->GetString(), QStringLiteral("3,14159"));
    EXPECT_EQ(calc.SnapshotFetches(), 1) << "a colour keeps the snapshot";

    // A23 holds =A1*2 and A25 ="x"&A1: they follow every change of A1.
    auto officeText = [&](const char* name) {
        return cell(calc, QString::fromLatin1(name))->CellObject.call(QStringLiteral("GetString")).toString();
    };
    cell(calc, QStringLiteral("A1"))->SetString(QStringLiteral("Кефир"));
    EXPECT_EQ(cell(calc, QStringLiteral("A1"))->GetString(), QStringLiteral("Кефир"));
    EXPECT_EQ(cell(calc, QStringLiteral("A25"))->GetString(), QStringLiteral("xКефир"));
    EXPECT_EQ(cell(calc, QStringLiteral("A23"))->GetString(), officeText("A23"));

    cell(calc, QStringLiteral("A1"))->CellObject.call(QStringLiteral("SetValue"), {2.5});
    EXPECT_EQ(cell(calc, QStringLiteral("A1"))->GetValue(), 2.5);
    EXPECT_EQ(cell(calc, QStringLiteral("A23"))->GetValue(), 5.0);

    cell(calc, QStringLiteral("A1"))
        ->CellObject.put(QStringLiteral("NumberFormat"),
                         formatKey(calc.ServiceManager, calc.Document, QStringLiteral("0,000"), true));
    EXPECT_EQ(cell(calc, QStringLiteral("A1"))->GetString(), QStringLiteral("2,500"));

    cell(calc, QStringLiteral("A1"))->CellObject.call(QStringLiteral("SetFormula"), {QStringLiteral("=2+2")});
    EXPECT_EQ(cell(calc, QStringLiteral("A1"))->GetValue(), 4.0);
    EXPECT_EQ(calc.SnapshotFetches(), 5);
}

TEST_P(ReadSnapshot, CellsOutsideTheUsedAreaAndOtherNamesAreTheOfficesBusiness) {
    EXPECT_EQ(cell(calc, QStringLiteral("Z100"))->GetString(), QString());
    EXPECT_EQ(cell(calc, QStringLiteral("Z100"))->GetValue(), 0.0);
    EXPECT_EQ(cell(calc, QStringLiteral("$A$2"))->GetString(), QStringLiteral("3,14159"));
    EXPECT_EQ(cell(calc, QStringLiteral("a2"))->GetString(), QStringLiteral("3,14159"));
    // A name the snapshot does not parse goes to the office, which reads or refuses it itself.
    const QString sheetName = calc.Sheets()->Sheet(0)->SheetObject.call(QStringLiteral("GetName")).toString();
    EXPECT_EQ(cell(calc, QStringLiteral("$%1.A2").arg(sheetName))->GetString(), QStringLiteral("3,14159"));
    for (const char* bad : {"ZZZZ1", "A0", "A1048577", "1A", "Б5", ""}) {
        TOOCalcCell* before = calc.Sheets()->Sheet(0)->Cell(QStringLiteral("A1"));
        const OleVariant bound = before->CellObject;
        EXPECT_THROW(calc.Sheets()->Sheet(0)->Cell(QString::fromUtf8(bad)), AutomationError) << bad;
        EXPECT_EQ(before->CellObject, bound) << "the wrapper keeps its binding: " << bad;
    }
}

TEST_P(ReadSnapshot, QueuedColoursAreAppliedOnSaveInOneGoAndTheLastColourOfACellWins) {
    // The office calls of a save with two colours, on one cell each (names resolved by a first save).
    auto saveCost = [&](const QStringList& names) {
        for (const QString& name : names)
            cell(calc, name)->SetCellBackColor(255); // red first, then the found colour
        for (const QString& name : names)
            cell(calc, name)->SetCellBackColor(kFoundColor);
        cell(calc, QStringLiteral("B9"))->SetCellBackColor(0x00FF00);
        const uint64_t before = office::roundTrips();
        calc.SaveDocumentAs(path, QString());
        return office::roundTrips() - before;
    };
    saveCost({QStringLiteral("D3")});
    const uint64_t one = saveCost({QStringLiteral("D3")});
    const QStringList coloured = {"A1", "A2", "A3", "A5", "C7", "E1", "H40", "D3"};
    EXPECT_EQ(saveCost(coloured), one) << "the cost of colouring does not grow with the cells";
    calc.CloseDocument();

    TOOCalc again;
    again.SetConnected(true);
    again.LoadDocument(path, {loHidden, loReadOnly}, 0);
    const OleVariant sheet = again.Sheets()->Sheet(0)->SheetObject;
    auto colourOf = [&](const QString& name) {
        return sheet.call(QStringLiteral("GetCellRangeByName"), {name})
            .get(QStringLiteral("CellBackColor"))
            .toInt();
    };
    for (const QString& name : coloured)
        EXPECT_EQ(colourOf(name), kFoundColorInOffice) << qPrintable(name);
    EXPECT_EQ(colourOf(QStringLiteral("B9")), 0x00FF00);
    for (const char* plain : {"A4", "A6", "C6", "C8", "B1", "D1"})
        EXPECT_EQ(colourOf(QString::fromLatin1(plain)), -1) << plain << " keeps no background";
    again.CloseDocument();
}

TEST_P(ReadSnapshot, ClosingDropsColoursNotYetApplied) {
    cell(calc, QStringLiteral("A1"))->SetCellBackColor(kFoundColor);
    calc.CloseDocument();
    TOOCalc again;
    again.SetConnected(true);
    again.LoadDocument(path, {loHidden}, 0);
    cell(again, QStringLiteral("A2"))->SetCellBackColor(kFoundColor);
    again.ApplyPendingColors();
    EXPECT_EQ(cell(again, QStringLiteral("A1"))->CellObject.get(QStringLiteral("CellBackColor")).toInt(), -1);
    EXPECT_EQ(cell(again, QStringLiteral("A2"))->CellObject.get(QStringLiteral("CellBackColor")).toInt(),
              kFoundColorInOffice);
    again.CloseDocument();
}

TEST_P(ReadSnapshot, AColourReadThroughTheCellSeesAColourQueuedBeforeIt) {
    cell(calc, QStringLiteral("C3"))->SetCellBackColor(kFoundColor);
    EXPECT_EQ(cell(calc, QStringLiteral("C3"))->CellObject.get(QStringLiteral("CellBackColor")).toInt(),
              kFoundColorInOffice);
}

INSTANTIATE_TEST_SUITE_P(Formats, ReadSnapshot,
                         ::testing::Values(QStringLiteral(".xls"), QStringLiteral(".ods")),
                         [](const auto& info) { return info.param.mid(1).toStdString(); });

TEST(ReadSnapshotOff, EveryReadAndColourIsAnOfficeCallChain) {
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("kinds.ods"));
    createKindsTable(path);
    TOOCalc calc;
    calc.SetReadSnapshot(false);
    calc.SetConnected(true);
    calc.LoadDocument(path, {loHidden}, 0);
    cell(calc, QStringLiteral("A1"))->GetString(); // names resolved once
    cell(calc, QStringLiteral("A1"))->SetCellBackColor(kFoundColor);
    const uint64_t before = office::roundTrips();
    EXPECT_EQ(cell(calc, QStringLiteral("A2"))->GetString(), QStringLiteral("3,14159"));
    cell(calc, QStringLiteral("A2"))->SetCellBackColor(kFoundColor);
    EXPECT_EQ(office::roundTrips() - before, 8u);
    EXPECT_EQ(calc.SnapshotFetches(), 0);
    calc.CloseDocument();
}

// The range notation of the office doubles an apostrophe inside a quoted sheet name; a name it can't
// parse would leave every cell to be read by its own office calls.
TEST(ReadSnapshotSheetNames, AFirstSheetOfAnyNameIsReadInOneGo) {
    const char* const names[] = {"Счёт 'на' оплату", "д'Артаньян", "Прайс (опт.) № 5", "Лист1"};
    constexpr int kRows = 60;
    for (const char* extension : {".xls", ".ods"}) {
        for (const char* name : names) {
            const QString sheetName = QString::fromUtf8(name);
            SCOPED_TRACE(sheetName.toStdString() + extension);
            TempFolder folder;
            const QString path = folder.file(QStringLiteral("счёт") + QString::fromLatin1(extension));
            {
                TOOCalc calc;
                calc.SetConnected(true);
                calc.LoadDocument(QString(), {loHidden}, 0);
                const OleVariant sheet = calc.Sheets()->Sheet(0)->SheetObject;
                sheet.call(QStringLiteral("SetName"), {sheetName});
                for (int row = 1; row <= kRows; ++row) {
                    sheet.call(QStringLiteral("GetCellRangeByName"), {QStringLiteral("A%1").arg(row)})
                        .call(QStringLiteral("SetString"), {QStringLiteral("46070%1").arg(row)});
                    sheet.call(QStringLiteral("GetCellRangeByName"), {QStringLiteral("B%1").arg(row)})
                        .call(QStringLiteral("SetString"), {QStringLiteral("Товар '%1'").arg(row)});
                    sheet.call(QStringLiteral("GetCellRangeByName"), {QStringLiteral("C%1").arg(row)})
                        .call(QStringLiteral("SetValue"), {row + 0.5});
                }
                calc.SaveDocumentAs(path, QString());
                calc.CloseDocument();
            }
            TOOCalc calc;
            calc.SetConnected(true);
            calc.LoadDocument(path, {loHidden}, 0);
            ASSERT_EQ(calc.Sheets()->Sheet(0)->SheetObject.call(QStringLiteral("GetName")).toString(),
                      sheetName);
            QStringList texts;
            const uint64_t before = office::roundTrips();
            for (int row = 1; row <= kRows; ++row)
                for (const char* column : {"A", "B", "C"})
                    texts << cell(calc, QStringLiteral("%1%2").arg(QLatin1String(column)).arg(row))
                                 ->GetString();
            const uint64_t trips = office::roundTrips() - before;
            EXPECT_LT(trips, 40u) << "read cell by cell: the snapshot was not fetched";
            EXPECT_EQ(calc.SnapshotFetches(), 1);
            // The same texts straight from the office.
            const OleVariant sheet = calc.Sheets()->Sheet(0)->SheetObject;
            int i = 0;
            for (int row = 1; row <= kRows; ++row)
                for (const char* column : {"A", "B", "C"}) {
                    const QString name = QStringLiteral("%1%2").arg(QLatin1String(column)).arg(row);
                    EXPECT_EQ(texts[i++], sheet.call(QStringLiteral("GetCellRangeByName"), {name})
                                              .call(QStringLiteral("GetString"))
                                              .toString())
                        << qPrintable(name);
                }
            EXPECT_EQ(texts[1], QStringLiteral("Товар '1'"));
            EXPECT_EQ(texts.last(), QStringLiteral("60,5"));
            calc.CloseDocument();
        }
    }
}

} // namespace
