// "Импортировать" through the analysis window on real SQLite files: the document's column values, its
// numbers, the total, and that every failure or stop leaves the document tables exactly as they were.
#include "engine/import/DocumentImport.h"
#include "AnalysisFixture.h"
#include "OfficeCells.h"
#include "RoadEngine.h"
#include "engine/analysis/HtmlTableReader.h"
#include "engine/data/DM1U.h"
#include "engine/data/SelectionValues.h"
#include "engine/readers/uOpenOffice.h"
#include "gui/analysis/FmAnalisU.h"
#include "gui/shell/FmMainU.h"
#include "gui/widgets/StringGrid.h"
#include "platform/database/EngineInternal.h"
#include "support/UnwritableFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>
#include <functional>
#include <sqlite3.h>

namespace {

// Throws instead of returning null, so a renamed or missing control fails the test with its name
// rather than crashing on a null pointer.
template <class W> W* control(QWidget* window, const char* name) {
    W* w = window->findChild<W*>(QString::fromLatin1(name));
    if (!w)
        throw std::runtime_error(std::string("no control ") + name);
    return w;
}

// Rows of a statement, each as its values' texts joined by "|".
QStringList rowsOf(const QString& statement) {
    // Each value's text comes from AsString, so numbers read as the engine formats them, such as
    // "1,5" with a decimal comma in the expectations below.
    TQuery q(QStringLiteral("rows"), Store::Accounting);
    q.SQL.Add(statement);
    q.Open();
    QStringList rows;
    for (; !q.Eof(); q.Next()) {
        QStringList values;
        for (int i = 0; i < q.FieldCount(); ++i)
            values << TField(&q, i).AsString();
        rows << values.join(u'|');
    }
    return rows;
}

// Both document tables exactly: every value with its stored type.
QStringList documentTables() {
    QStringList dump;
    // mt35 holds many rows per NUMBER, so its rows are also ordered by UID to keep the dump
    // stable. mt34 is ordered by NUMBER alone.
    for (const char* table : {"mt34", "mt35"}) {
        TQuery q(QStringLiteral("dump"), Store::Accounting);
        q.SQL.Add(QStringLiteral("select * from %1 order by NUMBER%2")
                      .arg(QLatin1String(table), qstrcmp(table, "mt35") == 0 ? ", UID" : ""));
        q.Open();
        for (; !q.Eof(); q.Next()) {
            QStringList values{QLatin1String(table)};
            for (int i = 0; i < q.FieldCount(); ++i) {
                const QVariant v = TField(&q, i).AsVariant();
                // The type name precedes each value, so a value stored as text and the same value
                // stored as a number dump differently.
                values << QString::fromLatin1(v.typeName()) + u':' + v.toString();
            }
            dump << values.join(u'|');
        }
    }
    return dump;
}

// The counterparty's format becomes one that identifies goods by barcode (columns A to G from row 2).
void useBarcodeFormat() {
    // The format is saved under the current KontrID, so KontrID must be set before this is called.
    ImportFormat f = AnalysisFixture::invoiceFormat(false, false);
    f.FKontrID = KontrID;
    formats::saveFormat(f);
    MatchField = QStringLiteral("SCOD");
}

class ImportWindow : public AnalysisFixture {
protected:
    std::unique_ptr<TFmAnalis> window;

    void SetUp() override {
        AnalysisFixture::SetUp();
        addGoods(900001, QStringLiteral("АРТ 1"), QStringLiteral("Молоко"), QStringLiteral("4607001234567"));
        addGoods(900002, QStringLiteral("Д'Арт 2"), QStringLiteral("Сыр «Д'Артаньян»"),
                 QStringLiteral("4607001234574"));
        // Goods 900002 gets unit code 2 and rate 10. The column test therefore expects кг and NDS
        // 10 on its line, where Молоко keeps шт and 20.
        Engine::execute(Store::Accounting,
                        QStringLiteral("update mt37 set ED=2, NDS=10 where NUMBER=900002"));
        useFormat(invoiceFormat(true, false));
        EnterpriseID = QStringLiteral("9");
        OperatorID = QStringLiteral("2");
        // The incoming radio button on the main form sets the direction; the stored header shows
        // it as ACTIONX 2, and rbRASHOD gives 1.
        control<QRadioButton>(MainFm, "rbPOSTUPL")->setChecked(true);
        // DocNumber 0 means nothing was imported yet, and the fault tests check it stays 0.
        DocNumber = 0;
        // The window is built last, after every setting above is in place.
        window = std::make_unique<TFmAnalis>();
    }
    void TearDown() override {
        // The window is destroyed before the fixture's teardown, mirroring its creation after the
        // fixture's setup.
        window.reset();
        AnalysisFixture::TearDown();
    }

    // A found line: identifier, name, unit, quantity, price; customs and country optional.
    void addLine(const QString& ourId, const QString& name, const QString& unit, const QString& quantity,
                 const QString& price, const QString& customs = {}, const QString& country = {}) {
        // Fields in grid order: line number, our identifier, their code made from ours with the
        // "К-" prefix, name, unit, quantity, price, a fixed "0", customs declaration and country.
        QTableWidget* grid = window->sg1();
        stringgrid::appendLine(grid,
                               {QString::number(grid->rowCount() - 1), ourId, QStringLiteral("К-") + ourId,
                                name, unit, quantity, price, QStringLiteral("0"), customs, country});
    }
    // Молоко is catalog goods АРТ 1 with unit шт. Quantity and price default to 1, so the line
    // sums to 1.
    void addMilk(const QString& quantity = QStringLiteral("1"), const QString& price = QStringLiteral("1")) {
        addLine(QStringLiteral("АРТ 1"), QStringLiteral("Молоко"), QStringLiteral("шт"), quantity, price);
    }
    // The click returns only when the import has finished; anything during the run is observed
    // through the ui stub's onProcessMessages hook.
    void importLines() { control<QPushButton>(window.get(), "Button2")->click(); }
    QString status() const { return control<QLabel>(window.get(), "statlb")->text(); }
    QPushButton* btnTD() const { return control<QPushButton>(window.get(), "btnTD"); }
    // Expects exactly one error but still returns the first, or an empty string, so the checks
    // after it keep running.
    QString onlyError() const {
        EXPECT_EQ((*ui)->errors.size(), 1) << (*ui)->errors.join("\n").toStdString();
        return (*ui)->errors.value(0);
    }
};

// ---- what a document holds

class ImportColumns : public ImportWindow, public ::testing::WithParamInterface<bool> {};

TEST_P(ImportColumns, HeaderAndLinesCarryTheSelectionsTheCatalogAndTheGrid) {
    // true takes names and units from the grid, that is from the file; false takes them from the
    // catalog.
    const bool namesFromFile = GetParam();
    // 130 characters is longer than the stored NAME keeps. The expected first line holds 120, and
    // the unit "штук" is stored cut to "шту".
    const QString longName = QString(130, u'Ж');
    addLine(QStringLiteral("АРТ 1"), longName, QStringLiteral("штук"), QStringLiteral("2"),
            QStringLiteral("1,5"), QStringLiteral("10702010/010101/0000001"), QStringLiteral("Россия"));
    // "2 000" carries a group space and "0,25" a decimal comma. They are stored as KOLVO 2000 and
    // SUMMA 500, which is 2000 × 0,25.
    addLine(QStringLiteral("Д'Арт 2"), QStringLiteral("Сыр Д'Артаньян"), QStringLiteral("кг"),
            QStringLiteral("2 000"), QStringLiteral("0,25"));
    control<QCheckBox>(window.get(), "naim")->setChecked(namesFromFile);
    importLines();

    ASSERT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    EXPECT_EQ((*ui)->messages, QStringList({"Готово! :) Импортировано 2 записей"}));
    EXPECT_EQ(status(), QStringLiteral("ГОТОВО!"));
    EXPECT_EQ(DocNumber, 1);
    // After a successful import the btnTD command is shown, enabled and given a tooltip.
    EXPECT_FALSE(btnTD()->isHidden());
    EXPECT_TRUE(btnTD()->isEnabled());
    EXPECT_FALSE(btnTD()->toolTip().isEmpty());

    // A date column of the server reads as a date, SQLite keeps the text it was given.
    const QString today = roadEngine() == TestEngine::Sqlite ? QDate::currentDate().toString(Qt::ISODate)
                                                             : QDate::currentDate().toString("dd.MM.yyyy");
    // The header expects: NUMBER, NOMER and NOMER_N 1 for the first document; PAY 9 from
    // EnterpriseID; L4 2 from OperatorID; ACTIONX 2 for the incoming direction; S1 503, the total
    // 3 + 500.
    EXPECT_EQ(
        rowsOf("select NUMBER,NOMER,NOMER_N,DATEX,DATE_N,DATE_F,PAY,L4,POTREB,ACTIONX,COLOR,LOGO,DOPOLN,"
               "YEAR,S1 from mt34"),
        QStringList({QStringLiteral("1|1|1|%1|%1|%1|9|2|3|2|1|1|%2|%3|503")
                         .arg(today, kDocumentNote)
                         .arg(QDate::currentDate().year())}));
    const QString fileName = QString(120, u'Ж');
    const QString line1 = namesFromFile ? fileName + "|900001|шту" : QStringLiteral("Молоко|900001|шт");
    const QString line2 = namesFromFile ? QStringLiteral("Сыр Д'Артаньян|900002|кг")
                                        : QStringLiteral("Сыр «Д'Артаньян»|900002|кг");
    // The first line is 2 × 1,5 = 3 with NDS 20 and its customs and country. The second is 2000 ×
    // 0,25 = 500 with NDS 10 from the SetUp update, and no customs or country.
    EXPECT_EQ(rowsOf("select NUMBER,UID,NPP,NAME,TOVAR,EDINIZA,KOLVO,PRICE,PR_WO,SUMMA_WO,SUM_NDS,FLAGNDS,"
                     "VSEGONDS,NDS,SUMMA,CALC,TD,COUNTRY from mt35 order by UID"),
              QStringList({"1|1|1|" + line1 + "|2|1,5|1,5|3|0|0|3|20|3|3|10702010/010101/0000001|Россия",
                           "1|2|2|" + line2 + "|2000|0,25|0,25|500|0|0|500|10|500|3||"}));
}

INSTANTIATE_TEST_SUITE_P(Naim, ImportColumns, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "NamesFromFile" : "NamesFromCatalog"; });

// The import's button keeps the focus. Disabled while the import runs, it would hand the focus to
// "Закрыть", where the clerk's next Space or Enter (the one that closes the message, say) would close the
// window.
TEST_F(ImportWindow, TheFocusNeverPassesToClosingDuringOrAfterTheImport) {
    // The callback records the focused widget's object name every time the import lets the program
    // process events.
    addMilk();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QPushButton* importButton = control<QPushButton>(window.get(), "Button2");
    importButton->setFocus();
    QStringList focusDuring;
    (*ui)->onProcessMessages = [&] {
        focusDuring << (window->focusWidget() ? window->focusWidget()->objectName() : QStringLiteral("none"));
    };
    // Space on the focused import button starts the import the way a clerk's keyboard would.
    QTest::keyClick(importButton, Qt::Key_Space);
    ASSERT_EQ((*ui)->messages, QStringList({"Готово! :) Импортировано 1 записей"}));
    ASSERT_FALSE(focusDuring.isEmpty());
    EXPECT_FALSE(focusDuring.contains(QStringLiteral("Button3"))) << focusDuring.join(' ').toStdString();
    EXPECT_EQ(window->focusWidget(), importButton);

    // The clerk's next Space asks about importing again instead of closing the window.
    QTest::keyClick(window->focusWidget(), Qt::Key_Space);
    // The window stays open and the second Space produces the question about importing the same
    // lines again.
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ((*ui)->questions.size(), 1);
}

TEST_F(ImportWindow, NumbersFollowTheHighestOfTheDirection) {
    // Rows come back in NUMBER order, so the last one returned does not hold the highest NOMER; the other
    // direction's numbers and a stray line row (NUMBER 40) must not be reused either.
    Engine::execute(
        Store::Accounting,
        "insert into mt34 (NUMBER, PAY, POTREB, ACTIONX, NOMER, NOMER_N, S1, YEAR) values "
        "(10, 9, 3, 1, 70, 70, 0, 2024), (11, 9, 3, 2, 7, 7, 0, 2024), (12, 9, 3, 2, 3, 3, 0, 2024)");
    Engine::execute(Store::Accounting,
                    "insert into mt35 (NUMBER, UID, NPP, NAME, TOVAR, KOLVO, PRICE, PR_WO, SUMMA, SUMMA_WO, "
                    "VSEGONDS, EDINIZA, TD, COUNTRY, NDS, SUM_NDS, CALC, FLAGNDS) values "
                    "(40, 1, 1, 'x', 1, 1, 1, 1, 1, 1, 1, 'шт', '', '', 0, 0, 3, 0)");
    // Incoming NOMERs are 7 (document 11) and 3 (document 12), so the next is 8. NUMBER goes past
    // the highest in both tables, 40 from the stray mt35 row, so it is 41. S1 is 2 × 3 = 6.
    addMilk(QStringLiteral("2"), QStringLiteral("3"));
    importLines();
    ASSERT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    EXPECT_EQ((*ui)->messages, QStringList({"Готово! :) Импортировано 1 записей"}));
    EXPECT_EQ(DocNumber, 41);
    EXPECT_EQ(rowsOf("select NOMER, NOMER_N, ACTIONX, S1 from mt34 where NUMBER=41"),
              QStringList({"8|8|2|6"}));
    EXPECT_EQ(rowsOf("select UID from mt35 where NUMBER=41"), QStringList({"1"}));

    // The expense direction's highest NOMER is 70, so this document gets 71 and the next NUMBER,
    // 42.
    control<QRadioButton>(MainFm, "rbRASHOD")->setChecked(true);
    stringgrid::removeLines(window->sg1());
    addMilk();
    importLines();
    EXPECT_EQ(DocNumber, 42);
    EXPECT_EQ(rowsOf("select NOMER, ACTIONX from mt34 where NUMBER=42"), QStringList({"71|1"}));
}

TEST_F(ImportWindow, TheFirstDocumentOfADirectionIsNumberOne) {
    Engine::execute(Store::Accounting,
                    "insert into mt34 (NUMBER, PAY, POTREB, ACTIONX, NOMER, NOMER_N, S1, YEAR) "
                    "values (5, 9, 3, 1, 12, 12, 0, 2024)");
    // Only an expense document with NOMER 12 exists, so the incoming one starts at NOMER 1 while
    // NUMBER continues after 5 as 6.
    addMilk();
    importLines();
    EXPECT_EQ(rowsOf("select NUMBER, NOMER, NOMER_N from mt34 where ACTIONX=2"), QStringList({"6|1|1"}));
}

TEST_F(ImportWindow, TheTotalPassesThroughTheTextFormAtEveryStep) {
    // 0,1 + 0,2 is 0,30000000000000004 in binary; through the 15-digit text form it is 0,3.
    addMilk(QStringLiteral("1"), QStringLiteral("0,1"));
    addMilk(QStringLiteral("1"), QStringLiteral("0,2"));
    importLines();
    ASSERT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    // The first column compares S1 with 0.3 exactly, the second with the binary sum. "1|0" shows
    // the total was rounded through its text form.
    EXPECT_EQ(rowsOf("select case when S1 = cast(0.3 as double precision) then 1 else 0 end, "
                     "case when S1 = cast(0.1 as double precision) + cast(0.2 as double precision) then 1 "
                     "else 0 end from mt34"),
              QStringList({"1|0"}));
}

TEST_F(ImportWindow, TheSameLinesAgainAreImportedOnlyWhenTheClerkSaysSo) {
    // A document of the other direction first, so that NUMBER and NOMER of the new one differ.
    Engine::execute(Store::Accounting,
                    "insert into mt34 (NUMBER, PAY, POTREB, ACTIONX, NOMER, NOMER_N, S1, YEAR) "
                    "values (5, 9, 3, 1, 12, 12, 0, 2024)");
    addMilk(QStringLiteral("2"), QStringLiteral("3"));
    importLines();
    ASSERT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    // The first import becomes NUMBER 6 with NOMER 1, so the question must name NUMBER, not NOMER.
    ASSERT_EQ(rowsOf("select NUMBER, NOMER from mt34 where NUMBER > 5"), QStringList({"6|1"}));
    EXPECT_TRUE((*ui)->questions.isEmpty()) << "the first import asks nothing";
    (*ui)->messages.clear();

    // "Нет": nothing is written.
    const QStringList once = documentTables();
    // With no answer queued, the question is answered no: the tables stay unchanged and DocNumber
    // stays 6.
    importLines();
    EXPECT_EQ((*ui)->questions,
              QStringList({"Эти строки уже импортированы документом № 6. Импортировать ещё раз?"}));
    EXPECT_EQ(documentTables(), once);
    EXPECT_TRUE((*ui)->messages.isEmpty());
    EXPECT_EQ(DocNumber, 6);

    // "Да": each press makes a document, and the next question names the newest one.
    for (int doc : {7, 8}) {
        (*ui)->confirmAnswers.push_back(true);
        // Each queued true answers one question with yes. Each yes makes a new document, so the
        // following question names the one just made.
        importLines();
        EXPECT_EQ((*ui)->questions.last(),
                  QStringLiteral("Эти строки уже импортированы документом № %1. Импортировать ещё раз?")
                      .arg(doc - 1));
        EXPECT_EQ(DocNumber, doc);
    }
    EXPECT_EQ(rowsOf("select NUMBER, count(*) from mt35 group by NUMBER order by NUMBER"),
              QStringList({"6|1", "7|1", "8|1"}));

    // The same invoice analysed again in a new window gives the same lines.
    (*ui)->questions.clear();
    // A fresh window with the same line still gets the question naming 8, so the check works
    // against stored documents, not the window's memory.
    window = std::make_unique<TFmAnalis>();
    addMilk(QStringLiteral("2"), QStringLiteral("3"));
    const QStringList thrice = documentTables();
    importLines();
    EXPECT_EQ((*ui)->questions,
              QStringList({"Эти строки уже импортированы документом № 8. Импортировать ещё раз?"}));
    EXPECT_EQ(documentTables(), thrice);

    // Other lines are imported without a question.
    addMilk();
    // The grid now holds the 2 × 3 line plus a 1 × 1 line. This set of lines was never imported,
    // so no new question is asked and it becomes document 9.
    importLines();
    EXPECT_EQ((*ui)->questions.size(), 1);
    EXPECT_EQ(DocNumber, 9);
}

// ---- nothing or everything

struct Fault {
    const char* name;
    std::function<void(QTableWidget* sg1)> prepare; // after four good lines are in the grid
    QStringList named;                              // what the message must name
};

class ImportFaults : public ImportWindow, public ::testing::WithParamInterface<Fault> {};

TEST_P(ImportFaults, LeaveTheDocumentTablesAsTheyWereAndNameTheLine) {
    // An incoming document with NUMBER 5 and NOMER 12 exists, so a successful import must become
    // NUMBER 6, NOMER 13; this is checked after the fault is removed.
    Engine::execute(Store::Accounting,
                    "insert into mt34 (NUMBER, PAY, POTREB, ACTIONX, NOMER, NOMER_N, S1, YEAR) "
                    "values (5, 9, 3, 2, 12, 12, 0, 2024)");
    for (int i = 0; i < 4; ++i)
        addMilk();
    // prepare runs after the four good lines, so it can change them or add a fifth.
    GetParam().prepare(window->sg1());
    const QStringList before = documentTables();
    importLines();

    const QString error = onlyError();
    EXPECT_TRUE(
        error.startsWith(QStringLiteral("Документ не импортирован, в базе данных ничего не изменилось.")))
        << error.toStdString();
    for (const QString& part : GetParam().named)
        EXPECT_TRUE(error.contains(part)) << part.toStdString() << " not in: " << error.toStdString();
    EXPECT_EQ(documentTables(), before);
    EXPECT_TRUE((*ui)->messages.isEmpty());
    EXPECT_EQ(DocNumber, 0);
    // After the failure btnTD is off and the import button is on again, so the clerk can retry.
    EXPECT_FALSE(btnTD()->isEnabled());
    EXPECT_TRUE(control<QPushButton>(window.get(), "Button2")->isEnabled());

    // Nothing was advanced: with the fault gone the same numbers are given.
    dropTrigger("refuse_line", "mt35");
    EnterpriseID = QStringLiteral("9");
    OperatorID = QStringLiteral("2");
    (*ui)->errors.clear();
    stringgrid::removeLines(window->sg1());
    // The barcode case switched matching to SCOD, so the retry line must then carry Молоко's
    // barcode instead of АРТ 1.
    addLine(MatchField == "SCOD" ? QStringLiteral("4607001234567") : QStringLiteral("АРТ 1"),
            QStringLiteral("Молоко"), QStringLiteral("шт"), QStringLiteral("1"), QStringLiteral("1"));
    importLines();
    ASSERT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    // NUMBER 6 and NOMER 13 follow document 5 directly, so the failed attempt used up no number.
    EXPECT_EQ(rowsOf("select NUMBER, NOMER from mt34 where NUMBER > 5"), QStringList({"6|13"}));
    EXPECT_EQ(rowsOf("select count(*) from mt35"), QStringList({"1"}));
}

const Fault kFaults[] = {
    {"GoodsRemovedSinceTheAnalysis",
     [](QTableWidget* sg1) {
         // A fifth line for goods 900002. Its catalog row is then deleted, so only the import
         // itself can notice it is missing.
         stringgrid::appendLine(sg1, {"5", "Д'Арт 2", "К-5", "Сыр", "кг", "1", "1", "1"});
         Engine::execute(Store::Accounting, "delete from mt37 where NUMBER=900002");
     },
     {"строка 5 (Наш ID «Д'Арт 2»)", "нет в каталоге"}},
    {"UnitNotInTheUnitTable",
     [](QTableWidget* sg1) {
         stringgrid::appendLine(sg1, {"5", "Д'Арт 2", "К-5", "Сыр", "кг", "1", "1", "1"});
         // The unit table has no row for code 99, and the message must name that code.
         Engine::execute(Store::Accounting, "update mt37 set ED=99 where NUMBER=900002");
     },
     {"строка 5 (Наш ID «Д'Арт 2»)", "кодом 99"}},
    {"QuantityNotANumber",
     [](QTableWidget* sg1) { stringgrid::setCell(sg1, 3, 5, QStringLiteral("два")); },
     {"строка 3 (Наш ID «АРТ 1»)", "«два»"}},
    {"QuantityTimesPriceOverflows",
     [](QTableWidget* sg1) {
         // Each 1E300 is a finite double, but their product 1E600 is beyond the double range, so
         // the line's sum overflows.
         stringgrid::setCell(sg1, 3, 5, QStringLiteral("1E300"));
         stringgrid::setCell(sg1, 3, 6, QStringLiteral("1E300"));
     },
     {"строка 3 (Наш ID «АРТ 1»)", "слишком велика"}},
    {"SeveralBadLinesAreAllNamed",
     [](QTableWidget* sg1) {
         stringgrid::setCell(sg1, 2, 6, QStringLiteral("1.5"));
         stringgrid::setCell(sg1, 4, 1, QStringLiteral("НЕТ-ТАКОГО"));
     },
     {"строка 2 (Наш ID «АРТ 1»)", "«1.5»", "строка 4 (Наш ID «НЕТ-ТАКОГО»)"}},
    {"BarcodeThatIsNotANumber",
     [](QTableWidget* sg1) {
         // An HTML table's line: its identifier is the file's barcode, never looked up by the analysis.
         useBarcodeFormat();
         for (int r = 1; r <= 4; ++r)
             stringgrid::setCell(sg1, r, 1, QStringLiteral("4607001234567"));
         stringgrid::setCell(sg1, 2, 1, QStringLiteral("1 OR 1=1"));
     },
     {"строка 2 (Наш ID «1 OR 1=1»)", "не является числом"}},
    {"CorrespondenceWithoutGoods",
     [](QTableWidget* sg1) { stringgrid::setCell(sg1, 4, 1, QString()); },
     {"строка 4 (Наш ID «»)"}},
    {"EngineRefusesALine",
     [](QTableWidget*) {
         // The trigger refuses the mt35 insert with UID 3, the third line, after two lines were
         // already inserted; those two must be undone as well.
         AnalysisFixture::addRefusingTrigger("refuse_line", "insert", "mt35", "NEW.UID = 3",
                                             "строка отклонена");
     },
     {"строка 3 (Наш ID «АРТ 1»)", "строка отклонена"}},
    {"NoEnterpriseChosen", [](QTableWidget*) { EnterpriseID.clear(); }, {"Не выбрано предприятие"}},
    {"AnOperatorTypedThatNoRowHas",
     [](QTableWidget*) {
         // The typed text matches no operator row, so no operator can be chosen from it.
         control<QComboBox>(MainFm, "operator")->setEditText(QStringLiteral("Иванова М.П.а"));
     },
     {"Оператор не выбран или не найден"}},
    // After a failed analysis, or for a file without lines: no header that uses up a number.
    {"NoLinesAtAll", [](QTableWidget* sg1) { stringgrid::removeLines(sg1); }, {"нет ни одной строки"}},
};

// Each case is named by its Fault::name.
INSTANTIATE_TEST_SUITE_P(Cases, ImportFaults, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// Another program holding a write lock beside the import: the import locks only the accounting file,
// shows that it waits and for which file, and can be stopped while it waits.
TEST_F(ImportWindow, AnotherProgramsWriteLockIsWaitedForVisiblyAndOnlyTheAccountingFileMatters) {
    // What the callback does once the wait has been shown three times.
    enum class Then { KeepIt, ReleaseIt, CloseTheWindow };
    const struct {
        const char* name;
        QString file;
        Then then;
        bool imported;
    } cases[] = {
        {"accounting file held throughout", Engine::kDefaultDatabaseFile, Then::KeepIt, false},
        {"accounting file released while waiting", Engine::kDefaultDatabaseFile, Then::ReleaseIt, true},
        {"clerk closes the window while waiting", Engine::kDefaultDatabaseFile, Then::CloseTheWindow, false},
        {"correspondence file held: not in the way", Engine::kAnalogFile, Then::KeepIt, true},
        {"formats file held: not in the way", Engine::kFormatsFile, Then::KeepIt, true},
    };
    // The quantity grows each case, so every case's line differs from the last and no re-import
    // question interrupts it.
    int quantity = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window = std::make_unique<TFmAnalis>();
        addMilk(QString::number(++quantity)); // other lines each time: none was imported before
        const QStringList before = documentTables();
        (*ui)->messages.clear();
        (*ui)->errors.clear();
        QStringList waits;
        {
            // A separate QSQLITE connection on one of the folder's files. BEGIN IMMEDIATE takes
            // SQLite's write lock and holds it until ROLLBACK.
            QSqlDatabase other =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(folder.file(c.file));
            ASSERT_TRUE(other.open());
            QSqlQuery lock(other);
            ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN IMMEDIATE")))
                << lock.lastError().text().toStdString();
            (*ui)->onProcessMessages = [&] {
                // Only status texts starting with "Ожидание" count as waits; other event
                // processing during the import is ignored.
                const QString shown = status();
                if (!shown.startsWith(QStringLiteral("Ожидание")))
                    return;
                waits << shown;
                // On the third wait the lock is released so the import can go on, or the window is
                // closed to stop it.
                if (c.then == Then::ReleaseIt && waits.size() == 3)
                    lock.exec(QStringLiteral("ROLLBACK"));
                if (c.then == Then::CloseTheWindow && waits.size() == 3)
                    control<QPushButton>(window.get(), "Button3")->click();
            };
            window->show();
            importLines();
            (*ui)->onProcessMessages = nullptr;
            // The lock is ended on every path before the connection closes.
            lock.exec(QStringLiteral("ROLLBACK"));
            other.close();
        }
        // removeDatabase is called only after the inner scope has destroyed the QSqlDatabase and
        // QSqlQuery that used the connection.
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        // The messages show the path with native separators, so the expected text is built the
        // same way.
        const QString accountingFile = QDir::toNativeSeparators(folder.file(Engine::kDefaultDatabaseFile));
        if (c.file == Engine::kDefaultDatabaseFile) {
            ASSERT_FALSE(waits.isEmpty()) << "the wait is shown";
            EXPECT_TRUE(waits.first().contains(accountingFile)) << waits.first().toStdString();
        } else {
            EXPECT_TRUE(waits.isEmpty()) << waits.value(0).toStdString();
        }
        if (c.imported) {
            EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
            EXPECT_EQ((*ui)->messages, QStringList({"Готово! :) Импортировано 1 записей"}));
        } else {
            EXPECT_EQ(documentTables(), before);
            if (c.then == Then::CloseTheWindow) {
                // Fewer than ten waits shows that closing the window ended the wait, not the wait
                // running on.
                EXPECT_LT(waits.size(), 10) << "the wait ended when the clerk closed the window";
            }
            const QString error = onlyError();
            EXPECT_TRUE(error.startsWith(QStringLiteral("Документ не импортирован"))) << error.toStdString();
            EXPECT_TRUE(error.contains(
                QStringLiteral("Файл базы данных %1 занят другой программой").arg(accountingFile)))
                << error.toStdString();
        }
        stringgrid::removeLines(window->sg1());
    }
}

// A folder the program can't write (no journal can be made beside the database): the clerk reads that the
// file can't be written, not that it is missing.
TEST_F(ImportWindow, AFolderThatCannotBeWrittenIsNamedAsSuch) {
    addMilk();
    const QStringList before = documentTables();
    {
        // Skipped, with the reason, when the folder cannot be made unwritable here.
        UnwritableFile folderLocked(folder.path());
        if (!folderLocked.ok())
            GTEST_SKIP() << folderLocked.whyNot().toStdString();
        // The import runs inside the scope, so the folder is writable again for the checks and
        // teardown.
        importLines();
    }
    const QString error = onlyError();
    EXPECT_TRUE(error.contains(QStringLiteral("Файл базы данных %1 нельзя записать")
                                   .arg(QDir::toNativeSeparators(folder.file(Engine::kDefaultDatabaseFile)))))
        << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("не найден"))) << error.toStdString();
    EXPECT_EQ(documentTables(), before);
}

// ---- while it runs

TEST_F(ImportWindow, CommandsAreOffWhileItRunsAndACloseStopsItWithNothingWritten) {
    // Ten lines give the import enough steps between which the callback can act.
    for (int i = 0; i < 10; ++i)
        addMilk();
    const QStringList before = documentTables();
    int lines = 0;
    bool commandsOff = true;
    (*ui)->onProcessMessages = [&] {
        for (const char* name : {"Button2", "btnAnalis", "BtnCreateZagr"})
            commandsOff = commandsOff && !control<QPushButton>(window.get(), name)->isEnabled();
        window->Button2Click(); // a second start between lines does nothing
        if (++lines == 4)       // three lines are written by now
            control<QPushButton>(window.get(), "Button3")->click();
    };
    window->show();
    importLines();
    EXPECT_TRUE(commandsOff);
    EXPECT_EQ(lines, 4) << "stopped at the next line";
    // The close request takes effect only once the import has stopped.
    EXPECT_FALSE(window->isVisible()) << "closed once the import stopped";
    EXPECT_FALSE(window->busy());
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    EXPECT_EQ((*ui)->messages,
              QStringList({"Импорт остановлен: документ не записан, в базе данных ничего не изменилось."}));
    EXPECT_EQ(documentTables(), before);
    EXPECT_EQ(DocNumber, 0);

    (*ui)->onProcessMessages = nullptr;
    (*ui)->messages.clear();
    // Nothing was written by the stopped run, so the same ten lines import without a re-import
    // question, as one header.
    importLines();
    EXPECT_EQ((*ui)->messages, QStringList({"Готово! :) Импортировано 10 записей"}));
    EXPECT_EQ(rowsOf("select count(*) from mt34"), QStringList({"1"}));
}

// ---- the demo database's indexes

// What SQLite did for each statement run on the accounting connection meanwhile, from the statement's
// own counters as it finishes: rows stepped through in full scans, and sorts.
class StatementWork {
public:
    struct Work {
        QString statement;
        int scanned;
        int sorts;
    };
    // The Qt driver's handle holds the accounting connection's raw sqlite3 pointer. The profile
    // trace calls finished as each statement completes.
    StatementWork() {
        const QVariant handle = engine::connection(Store::Accounting).driver()->handle();
        db_ = *static_cast<sqlite3* const*>(handle.constData());
        sqlite3_trace_v2(db_, SQLITE_TRACE_PROFILE, &StatementWork::finished, this);
    }
    // Unregistered on destruction, since the callback holds this object's address.
    ~StatementWork() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
    QList<Work> done;

private:
    static int finished(unsigned, void* self, void* statement, void*) {
        auto* stmt = static_cast<sqlite3_stmt*>(statement);
        // The reset flag 1 zeroes each counter after reading, so a reused prepared statement is
        // measured per run.
        static_cast<StatementWork*>(self)->done.append(
            {QString::fromUtf8(sqlite3_sql(stmt)),
             sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_FULLSCAN_STEP, 1),
             sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_SORT, 1)});
        return 0;
    }
    sqlite3* db_ = nullptr;
};

// A shop's document tables are large: the import's statements on them and on the catalog must find
// their rows through the indexes, never by reading or sorting a whole table.
TEST_F(ImportWindow, OnTheDemoDatabaseTheImportReadsNoWholeTable) {
    // Document 500 with 5000 lines. UID runs from 5000 down to 1 while NPP runs up, so the rows
    // are not stored in UID order.
    Engine::execute(
        Store::Accounting,
        QStringLiteral("insert into mt34 (NUMBER, PAY, POTREB, ACTIONX, NOMER, NOMER_N, S1, YEAR) "
                       "values (500, 9, 3, 2, 1, 1, 0, 2024)"));
    Engine::execute(
        Store::Accounting,
        QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 5000) "
                       "insert into mt35 select 500, 5001 - i, i, 'x', 1, 1, 1, 1, 1, 1, 1, 'шт', '', "
                       "'', 20, 0, 3, 0 from n"));
    addMilk();
    addLine(QStringLiteral("Д'Арт 2"), QStringLiteral("Сыр"), QStringLiteral("кг"), QStringLiteral("2"),
            QStringLiteral("3"));
    StatementWork work;
    importLines();
    ASSERT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    EXPECT_EQ(rowsOf("select NUMBER, count(*) from mt35 where NUMBER=501 group by NUMBER"),
              QStringList({"501|2"}));
    // Only statements naming mt34, mt35, mt37 or mt13 are checked. Reading the 5000-line table in
    // full would far exceed 100 scan steps, and no sort is allowed.
    int checked = 0;
    for (const StatementWork::Work& w : work.done) {
        if (!w.statement.contains(QRegularExpression(QStringLiteral("\\bmt(34|35|37|13)\\b"))))
            continue;
        ++checked;
        EXPECT_LT(w.scanned, 100) << w.statement.toStdString();
        EXPECT_EQ(w.sorts, 0) << w.statement.toStdString();
    }
    // At least one statement must have been checked, so an inactive trace cannot pass the test.
    EXPECT_GT(checked, 0);
}

// ---- texts of the file

// The stored texts of the document's lines: NAME, EDINIZA, TD and COUNTRY, control characters other than
// tab shown as their codes.
QStringList storedTexts() {
    QStringList rows;
    for (const QString& row : rowsOf("select NAME, EDINIZA, TD, COUNTRY from mt35 order by NUMBER, UID")) {
        QString shown;
        // A BEL, for example, is shown as <7>, while a tab is kept as it is.
        for (QChar c : row)
            shown += c < u' ' && c != u'\t' ? QStringLiteral("<%1>").arg(c.unicode()) : QString(c);
        rows << shown;
    }
    return rows;
}

// A NUL of an HTML cell and the control characters and escape sequences of spreadsheet cells reach
// neither the grids nor the database; a tab stays, a line break becomes a blank.
TEST_F(ImportWindow, ControlCharactersOfTheFileAreNeitherShownNorStored) {
    control<QCheckBox>(window.get(), "naim")->setChecked(true); // names and units from the file

    ImportFormat html;
    html.FKontrID = KontrID;
    html.Frow = QStringLiteral("1");
    html.FDF = QStringLiteral("1");
    html.FKP = QStringLiteral("1");
    formats::saveFormat(html);
    auto td = [](const QByteArray& text) { return "<td><font size=2>" + text + "</font></td>"; };
    // A header row, one goods row and a footer row. The name holds a NUL and a tab, the unit a
    // BEL.
    QByteArray table = "<table><tr>" + td("h") + "</tr><tr>" + td("4607001234567") +
                       td("Мол" + QByteArray(1, '\0') + "око\t3,2%") + td("ш\x07т") + td("2") + td("x") +
                       td("6") + "</tr><tr>" + td("f") + "</tr></table>";
    // The table is stored in cp1251.
    SourceFile = folder.write(QStringLiteral("прайс.htm"), utf8ToCp1251(table));
    control<QPushButton>(window.get(), "btnAnalis")->click();
    ASSERT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    // The NUL and BEL are gone and the tab stays. The price 3 is the sum 6 divided by the quantity
    // 2.
    EXPECT_EQ(gridLines(window->sg1()),
              QStringList({"1|4607001234567|4607001234567|молоко\t3,2%|шт|2|3|6||"}));
    importLines();
    ASSERT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    EXPECT_EQ(storedTexts(), QStringList({"молоко\t3,2%|шт||"}));

    useBarcodeFormat();
    SourceFile = folder.file(QStringLiteral("выгрузка.xls"));
    // Escape sequences go entirely, the line break becomes a blank, and \x01, \x1f, \x7f and the
    // bare \x1b are removed.
    const QStringList line = {
        "4607001234574",     "Сыр\x1b[1m «Д'Артаньян»\x1b[0m\nмолодой", "к\x07г", "2", "5", "ГТД\x01-2",
        "Рос\x1f\x7f\x1bсия"};
    writeSheetTexts(SourceFile, {{"Код", "Товар", "Ед", "Кол", "Сумма", "ГТД", "Страна"}, line});
    // This confirms the file itself still holds the control characters, so removing them is the
    // reading's work.
    ASSERT_EQ(readSheetTexts(SourceFile, {"B", "C", "F", "G"}, 2, 2),
              QStringList({QStringList({line[1], line[2], line[5], line[6]}).join(u'|')}))
        << "the office keeps the control characters in the file";
    control<QPushButton>(window.get(), "btnAnalis")->click();
    ASSERT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    // The price 2,5 is the sum 5 divided by the quantity 2.
    EXPECT_EQ(
        gridLines(window->sg1()),
        QStringList({"1|4607001234574|4607001234574|Сыр «Д'Артаньян» молодой|кг|2|2,5|5|ГТД-2|Россия"}));
    importLines();
    ASSERT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    // The lines of both imported documents are listed; the HTML document's line is still there.
    EXPECT_EQ(storedTexts(), QStringList({"молоко\t3,2%|шт||", "Сыр «Д'Артаньян» молодой|кг|ГТД-2|Россия"}));
}

// ---- end to end

// A new sheet filled through the office and stored under that name.
void writeSheet(const QString& path, const std::function<void(TOOCalc&)>& fill) {
    // The empty URL makes a new document; it is filled, saved under path, closed, and the office
    // is disconnected.
    TOOCalc calc;
    calc.SetConnected(true);
    ASSERT_TRUE(calc.Desktop.isDispatch()) << "the office did not start";
    calc.LoadDocument(QString(), {loHidden}, 0);
    fill(calc);
    calc.SaveDocumentAs(path, QString());
    calc.CloseDocument();
    calc.SetConnected(false);
}

TEST_F(ImportWindow, TheFoundLinesOfAnAnalysedInvoiceBecomeOneDocument) {
    SourceFile = folder.file(QStringLiteral("накладная.ods"));
    // Three goods rows under a header; the second has a barcode absent from the catalog.
    writeSheet(SourceFile, [](TOOCalc& calc) {
        const QList<QStringList> rows = {{"Код", "Товар", "Ед", "Кол", "Сумма", "ГТД", "Страна"},
                                         {"4607001234567", "Молоко 3,2%", "шт", "2", "3", "ГТД-1", "Россия"},
                                         {"4607009999999", "Неизвестный", "кг", "3", "150"},
                                         {"4607001234574", "Сыр", "кг", "4", "10"}};
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c) {
                TOOCalcCell* cell = calc.Sheets()->Sheet(0)->Cell(QChar(u'A' + c) + QString::number(r + 1));
                // Sum cells are set as numeric values, while every other cell is set as a string.
                if (r > 0 && c == 4) // sums are numbers in the sheet
                    cell->CellObject.call(QStringLiteral("SetValue"), {rows[r][c].toDouble()});
                else
                    cell->SetString(rows[r][c]);
            }
    });
    useBarcodeFormat();
    control<QPushButton>(window.get(), "btnAnalis")->click();
    ASSERT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    // The unknown barcode goes to the not-found grid, leaving two found lines.
    ASSERT_EQ(stringgrid::lineCount(window->sg1()), 2);
    (*ui)->messages.clear();

    importLines();
    ASSERT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    EXPECT_EQ((*ui)->messages, QStringList({"Готово! :) Импортировано 2 записей"}));
    // S1 13 is 3 + 10. The prices 1,5 and 2,5 are 3 / 2 and 10 / 4, and the cheese's name comes
    // from the catalog.
    EXPECT_EQ(rowsOf("select NUMBER, S1 from mt34"), QStringList({"1|13"}));
    EXPECT_EQ(
        rowsOf(
            "select NUMBER,UID,NAME,TOVAR,EDINIZA,KOLVO,PRICE,SUMMA,NDS,TD,COUNTRY from mt35 order by UID"),
        QStringList({"1|1|Молоко|900001|шт|2|1,5|3|20|ГТД-1|Россия",
                     "1|2|Сыр «Д'Артаньян»|900002|кг|4|2,5|10|10||"}));
}

// An invoice as accounting programs export it: quantities and sums as texts grouped with no-break
// spaces and a decimal comma, and numbers whose grouped format the office shows as "1 500".
TEST_F(ImportWindow, AMessyInvoiceIsAnalysedAndImportedWithTheRightPrices) {
    SourceFile = folder.file(QStringLiteral("выгрузка.xls"));
    writeSheet(SourceFile, [](TOOCalc& calc) {
        auto at = [&](const QString& name) { return calc.Sheets()->Sheet(0)->Cell(name); };
        // The cheese row's quantity and sum stay empty here; they are set below as formatted
        // numbers.
        const QList<QStringList> texts = {{"Код", "Товар", "Ед", "Кол", "Сумма"},
                                          {"4607001234567", "Молоко", "шт", "14\u00A0300", "28\u00A0600,00"},
                                          {"4607001234574", "Сыр", "кг", "", ""},
                                          {"4607009999999", "Неизвестный", "шт", "2,5", "1 234,50"}};
        for (int r = 0; r < texts.size(); ++r)
            for (int c = 0; c < texts[r].size(); ++c)
                if (!texts[r][c].isEmpty())
                    at(QChar(u'A' + c) + QString::number(r + 1))->SetString(texts[r][c]);
        // Row 3: numbers shown grouped by their format.
        OleVariant locale = calc.ServiceManager.call(QStringLiteral("Bridge_GetStruct"),
                                                     {QStringLiteral("com.sun.star.lang.Locale")});
        // A ru-RU locale is used for the number-format lookups below.
        locale.put(QStringLiteral("Language"), QStringLiteral("ru"));
        locale.put(QStringLiteral("Country"), QStringLiteral("RU"));
        const OleVariant numberFormats = calc.Document.call(QStringLiteral("GetNumberFormats"));
        // QueryKey returns a negative key when the code is unknown for the locale, and AddNew then
        // registers it. Either way a usable key comes back.
        auto formatKey = [&](const QString& code) {
            int key = numberFormats.call(QStringLiteral("QueryKey"), {code, locale, false}).toInt();
            if (key < 0)
                key = numberFormats.call(QStringLiteral("AddNew"), {code, locale}).toInt();
            return key;
        };
        // 1500 shows as "1 500", and 3750,75 shows rounded as "3 751" under the same format.
        at(QStringLiteral("D3"))->CellObject.call(QStringLiteral("SetValue"), {1500.0});
        at(QStringLiteral("D3"))
            ->CellObject.put(QStringLiteral("NumberFormat"), formatKey(QStringLiteral("# ##0")));
        at(QStringLiteral("E3"))->CellObject.call(QStringLiteral("SetValue"), {3750.75});
        at(QStringLiteral("E3"))
            ->CellObject.put(QStringLiteral("NumberFormat"), formatKey(QStringLiteral("# ##0")));
    });
    useBarcodeFormat();
    control<QPushButton>(window.get(), "btnAnalis")->click();
    ASSERT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    // The grid shows the cells' texts; the price of a number cell comes from its value, not from
    // the rounded "3 751" it shows.
    EXPECT_EQ(gridLines(window->sg1()),
              QStringList({"1|4607001234567|4607001234567|Молоко|шт|14\u00A0300|2|28\u00A0600,00||",
                           "2|4607001234574|4607001234574|Сыр|кг|1\u00A0500|2,5005|3\u00A0751||"}));
    // Молоко's price 2 is 28 600 / 14 300 and the cheese's 2,5005 is 3750,75 / 1500. This unknown
    // line's 493,8 is 1 234,50 / 2,5.
    EXPECT_EQ(gridLines(window->sg2()), QStringList({"1||4607009999999|Неизвестный|шт|2,5|493,8|1 234,50|"}));

    importLines();
    ASSERT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    // The texts with no-break spaces and decimal commas are stored as plain numbers.
    EXPECT_EQ(rowsOf("select KOLVO, PRICE, SUMMA, SUMMA_WO, VSEGONDS from mt35 order by UID"),
              QStringList({"14300|2|28600|28600|28600", "1500|2,5005|3750,75|3750,75|3750,75"}));
    // S1 32350,75 is 28600 + 3750,75.
    EXPECT_EQ(rowsOf("select S1 from mt34"), QStringList({"32350,75"}));
}

} // namespace
