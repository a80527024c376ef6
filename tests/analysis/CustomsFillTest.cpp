// The customs declaration fill: a customs file written through the real office, the lines of the last
// imported document (DocNumber) updated in mt35, and what a failure leaves.
#include "AnalysisFixture.h"
#include "OfficeCells.h"
#include "engine/data/SelectionValues.h"
#include "gui/analysis/FmAnalisU.h"
#include "gui/formats/FmSelectU.h"
#include "gui/shell/FmMainU.h"
#include "platform/automation/uno/OfficeServer.h"
#include "platform/database/DataSet.h"
#include "platform/database/Query.h"
#include "platform/database/SqlValue.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

constexpr int kOtherDocument = 900000;
constexpr int kLastDocument = 900001;

// Reads the whole file for the before/after comparison; a file that cannot be opened gives an
// empty array.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Inserts one mt35 line with UID and NPP both set to uid and TD and COUNTRY empty, so only the
// fill can set them. The name goes through sql::sqlText because names such as "О'Нил сок" contain
// a quote that would otherwise end the SQL literal.
void addLine(int document, int uid, const QString& name) {
    Engine::execute(
        Store::Accounting,
        QStringLiteral("insert into mt35 (NUMBER, UID, NPP, NAME, TOVAR, KOLVO, PRICE, PR_WO, SUMMA, "
                       "SUMMA_WO, VSEGONDS, EDINIZA, TD, COUNTRY, NDS, SUM_NDS, CALC, FLAGNDS) values "
                       "(%1, %2, %2, '%3', 1, 1, 1, 1, 1, 1, 1, 'шт', '', '', 20, 0, 3, 0)")
            .arg(document)
            .arg(uid)
            .arg(sql::sqlText(name)));
}

// "NUMBER/UID NAME|TD|COUNTRY" of the test's documents.
QStringList documentLines() {
    // Reads only the two test documents, so other rows in mt35 cannot change the compared list.
    TQuery q(QStringLiteral("lines"), Store::Accounting);
    // Ordering by NUMBER then UID makes the list comparable with QStringList equality; an unfilled
    // line reads like "900001/2 Молоко 3,2%||".
    q.OpenStatement(QStringLiteral("select NUMBER, UID, NAME, TD, COUNTRY from mt35 where NUMBER in (%1, %2) "
                                   "order by NUMBER, UID")
                        .arg(kOtherDocument)
                        .arg(kLastDocument));
    QStringList lines;
    for (q.First(); !q.Eof(); q.Next())
        lines << QStringLiteral("%1/%2 %3|%4|%5")
                     .arg(q.FieldByName("NUMBER").AsString(), q.FieldByName("UID").AsString(),
                          q.FieldByName("NAME").AsString(), q.FieldByName("TD").AsString(),
                          q.FieldByName("COUNTRY").AsString());
    return lines;
}

// The sheet's second row. With FRowF at 3 it lies above the data and is never matched.
const QStringList kHeader = {"№", "Наименование", "ГТД", "Страна"};

// Builds two documents whose line names overlap, points DocNumber at the later one and opens the
// analysis window with the customs format in use. Each test then writes a sheet and clicks btnTD
// through fill().
class CustomsFill : public AnalysisFixture {
protected:
    // Destroyed in TearDown before DocNumber is reset and the fixture is torn down.
    std::unique_ptr<TFmAnalis> window;
    // Defaults to an .ods file in the fixture folder; the format test overrides the extension.
    QString customsFile;

    void SetUp() override {
        AnalysisFixture::SetUp();
        // The other document shares names with the last one, so a match by name alone would
        // wrongly fill it too.
        addLine(kOtherDocument, 1, QStringLiteral("Молоко"));
        addLine(kOtherDocument, 2, QStringLiteral("Кефир"));
        // The names test the match: a longer name, a different case, a quote, a duplicate, and a
        // name the sheet lists only after its end.
        const QStringList names = {"Молоко", "Молоко 3,2%", "молоко", "О'Нил сок",
                                   "Кефир",  "Кефир",       "Ряженка"};
        for (int i = 0; i < names.size(); ++i)
            addLine(kLastDocument, i + 1, names[i]);
        // The fill writes only lines whose NUMBER equals DocNumber.
        DocNumber = kLastDocument;
        useFormat(customsFormat());
        window = std::make_unique<TFmAnalis>();
        button()->setEnabled(true); // as the import leaves it
        button()->show();
        customsFile = folder.file(QStringLiteral("гтд.ods"));
    }
    void TearDown() override {
        window.reset();
        DocNumber = 0;
        AnalysisFixture::TearDown();
    }
    // Rows from 3: the progress column A ends the file, the name to compare is in B.
    static ImportFormat customsFormat() {
        // Starts from the invoice format and sets only the columns the fill reads: data from row
        // 3, with the customs number in C and the country in D.
        ImportFormat f = invoiceFormat(false, false);
        f.FRowF = QStringLiteral("3");
        f.FNameF = QStringLiteral("A");
        f.Fname = QStringLiteral("B");
        f.FTD = QStringLiteral("C");
        f.FCountry = QStringLiteral("D");
        return f;
    }
    // Taken by value so callers' copies stay unchanged; setting FKontrID ties the saved format to
    // the current KontrID.
    static void changeFormat(ImportFormat f) {
        f.FKontrID = KontrID;
        formats::saveFormat(f);
    }
    QPushButton* button() const { return window->findChild<QPushButton*>(QStringLiteral("btnTD")); }
    // The answer is queued before the click because the click asks for the file and takes the
    // queued answer.
    void fill() {
        (*ui)->fileAnswers << customsFile;
        button()->click();
    }
    // The office keeps a hidden ".~lock.*" file beside an open document, so an empty list shows
    // the document was closed.
    QStringList lockFiles() const {
        return QDir(folder.path()).entryList({QStringLiteral(".~lock.*")}, QDir::Hidden | QDir::Files);
    }
};

// Customs files come in the spreadsheet formats invoices come in.
class CustomsFileFormat : public CustomsFill, public ::testing::WithParamInterface<QString> {};

// Trace: row 3 "Молоко" fills only 900001/1, not "молоко" (case differs) nor 900000/1 (other
// document). "Молоко 3,2" misses "Молоко 3,2%" because the whole name must match. "Кефир" fills
// both UID 5 and 6. The empty progress cell in row 7 ends the file, so "Ряженка" stays empty.
TEST_P(CustomsFileFormat, WritesOnlyTheLastDocumentsLinesWhoseWholeNameIsInTheFile) {
    customsFile = folder.file(QStringLiteral("гтд") + GetParam());
    writeSheetTexts(customsFile, {{"Декларации"},
                                  kHeader,
                                  {"1", "Молоко", "10702010/010120/0000001", "Россия"},
                                  {"2", "О'Нил сок", "10702010/010120/0000002", "Ирландия"},
                                  {"3", "Кефир", "ГТД-3", "Беларусь"},
                                  {"4", "Молоко 3,2", "ГТД-4", "Китай"},
                                  {"", "Ряженка", "ГТД-5", "Польша"}});
    const QByteArray fileBefore = bytesOf(customsFile);
    fill();
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    EXPECT_EQ((*ui)->messages, QStringList({"ГТД занесены!"}));
    EXPECT_EQ(documentLines(),
              QStringList({"900000/1 Молоко||", "900000/2 Кефир||",
                           "900001/1 Молоко|10702010/010120/0000001|Россия", "900001/2 Молоко 3,2%||",
                           "900001/3 молоко||", "900001/4 О'Нил сок|10702010/010120/0000002|Ирландия",
                           "900001/5 Кефир|ГТД-3|Беларусь", "900001/6 Кефир|ГТД-3|Беларусь",
                           "900001/7 Ряженка||"}));
    // The button is switched off only when the fill reaches the end of the file.
    EXPECT_FALSE(button()->isEnabled()) << "off after the whole file";
    EXPECT_EQ(bytesOf(customsFile), fileBefore) << "the customs file is only read";
    EXPECT_TRUE(lockFiles().isEmpty());
    EXPECT_EQ(office::runningOffices(), 0);
}

// Names the instances "ods", "xls" and "xlsx" by dropping the leading dot.
INSTANTIATE_TEST_SUITE_P(Formats, CustomsFileFormat,
                         ::testing::Values(QStringLiteral(".ods"), QStringLiteral(".xls"),
                                           QStringLiteral(".xlsx")),
                         [](const auto& info) { return info.param.mid(1).toStdString(); });

TEST_F(CustomsFill, AFormatWithoutACustomsColumnChangesNothing) {
    ImportFormat f = customsFormat();
    // With no customs column the fill stops before opening the file: no office runs, no line
    // changes, and the button stays on.
    f.FTD.clear();
    changeFormat(f);
    writeSheetTexts(customsFile, {{}, kHeader, {"1", "Молоко", "ГТД-1", "Россия"}});
    const QStringList before = documentLines();
    fill();
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    EXPECT_EQ((*ui)->messages, QStringList({"Укажите параметры поля с ГТД!"}));
    EXPECT_EQ(documentLines(), before);
    EXPECT_TRUE(button()->isEnabled());
    EXPECT_EQ(office::runningOffices(), 0);
}

TEST_F(CustomsFill, AnEmptyFirstProgressCellEndsAtOnce) {
    // Row 3 is already the end, so nothing is written, yet the fill still reports success and
    // switches the button off.
    writeSheetTexts(customsFile, {{}, kHeader, {"", "Молоко", "ГТД-1", "Россия"}});
    const QStringList before = documentLines();
    fill();
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    EXPECT_EQ((*ui)->messages, QStringList({"ГТД занесены!"}));
    EXPECT_EQ(documentLines(), before);
    EXPECT_FALSE(button()->isEnabled());
    EXPECT_EQ(office::runningOffices(), 0);
}

TEST_F(CustomsFill, ClosingTheWindowDuringTheFillStopsItWithNothingChanged) {
    writeSheetTexts(customsFile, {{},
                                  kHeader,
                                  {"1", "Молоко", "ГТД-1", "Россия"},
                                  {"2", "Кефир", "ГТД-2", "Беларусь"},
                                  {"3", "О'Нил сок", "ГТД-3", "Ирландия"}});
    const QStringList before = documentLines();
    // Counts calls of the progress hook and closes the window on the third one, inside the fill
    // loop.
    int rows = 0;
    (*ui)->onProcessMessages = [&] {
        if (++rows == 3)
            window->findChild<QPushButton*>(QStringLiteral("Button3"))->click(); // "Закрыть"
    };
    // Shown first so the test can check that the close took effect.
    window->show();
    fill();
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    EXPECT_TRUE((*ui)->messages.isEmpty());
    // The lines written before the close must be rolled back, not kept.
    EXPECT_EQ(documentLines(), before) << "the rows before the stop are not kept either";
    EXPECT_FALSE(window->isVisible()) << "closed once the fill stopped";
    EXPECT_EQ(office::runningOffices(), 0);
}

// A format made by the clerk on the settings tab, its customs columns typed there like the others,
// reaches the fill: stored with the format, loaded back into the fields, and read by the fill.
TEST_F(CustomsFill, AFormatMadeOnTheSettingsTabReachesTheFill) {
    // Clears the stored formats so the only one loaded is the one saved through the tab.
    Engine::execute(Store::Local, QStringLiteral("delete from mt_formats.db"));
    const auto chooseCounterpartyAgain = [] {
        // Closing the selection dialog without a pick loads the chosen counterparty's format again.
        QTimer::singleShot(0, [] { FmSelectK->reject(); });
        MainFm->findChild<QPushButton*>(QStringLiteral("btn2Select"))->click();
    };
    chooseCounterpartyAgain();
    // The fields can only be typed into once a counterparty is chosen, as the add button being
    // enabled shows.
    ASSERT_TRUE(MainFm->findChild<QPushButton*>(QStringLiteral("btnAddF"))->isEnabled());
    const struct {
        const char* field;
        const char* typed;
    } typed[] = {
        {"edFrow", "2"}, {"edFunic", "A"}, {"edFname", "B"},    {"edFed", "C"},   {"edFkolvo", "D"},
        {"edFsum", "E"}, {"edFTD", "C"},   {"edFCountry", "D"}, {"edNameF", "A"}, {"edRowF", "3"},
    };
    for (const auto& t : typed) {
        auto* field = MainFm->findChild<QLineEdit*>(QString::fromLatin1(t.field));
        ASSERT_TRUE(field) << t.field;
        // Cleared first so the typed text replaces any loaded value.
        field->clear();
        QTest::keyClicks(field, QString::fromLatin1(t.typed)); // a disabled field takes no keys
    }
    MainFm->findChild<QPushButton*>(QStringLiteral("btnAddF"))->click();
    ASSERT_TRUE((*ui)->messages.isEmpty()) << (*ui)->messages.join("\n").toStdString();

    // Cleared again so the check below passes only if the values come back from storage.
    for (const auto& t : typed)
        MainFm->findChild<QLineEdit*>(QString::fromLatin1(t.field))->clear();
    chooseCounterpartyAgain();
    for (const auto& t : typed)
        EXPECT_EQ(MainFm->findChild<QLineEdit*>(QString::fromLatin1(t.field))->text(), t.typed) << t.field;

    writeSheetTexts(customsFile, {{}, kHeader, {"1", "Ряженка", "ГТД-8", "Польша"}});
    fill();
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    EXPECT_EQ((*ui)->messages, QStringList({"ГТД занесены!"}));
    EXPECT_TRUE(documentLines().contains(QStringLiteral("900001/7 Ряженка|ГТД-8|Польша")))
        << documentLines().join("\n").toStdString();
}

TEST_F(CustomsFill, AFirstRowTypedWithBlanksAroundIsTheNumber) {
    ImportFormat f = customsFormat();
    // The blanks must be trimmed so that " 3 " reads as row 3; it is not a bad number.
    f.FRowF = QStringLiteral(" 3 ");
    changeFormat(f);
    writeSheetTexts(customsFile, {{}, kHeader, {"1", "Ряженка", "ГТД-7", "Польша"}});
    fill();
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    EXPECT_EQ((*ui)->messages, QStringList({"ГТД занесены!"}));
    EXPECT_TRUE(documentLines().contains(QStringLiteral("900001/7 Ряженка|ГТД-7|Польша")))
        << documentLines().join("\n").toStdString();
}

// One way for the fill to fail, with what the error must say.
struct FailureCase {
    const char* name;
    QString firstRow;      // FRowF
    QString failingTd;     // the engine refuses to store this TD (a trigger), or nothing
    QString errorFragment; // in the first paragraph of the error
};

// Lets gtest print a failing case by its name instead of its bytes.
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class CustomsFillFailure : public CustomsFill, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CustomsFillFailure, LeavesEveryLineAsBeforeAndSaysWhere) {
    const FailureCase& c = GetParam();
    ImportFormat f = customsFormat();
    f.FRowF = c.firstRow;
    changeFormat(f);
    // The trigger makes the engine refuse any mt35 update whose new TD equals failingTd; cases
    // with an empty failingTd add no trigger.
    if (!c.failingTd.isEmpty())
        addRefusingTrigger(QStringLiteral("refuse"), QStringLiteral("update"), QStringLiteral("mt35"),
                           QStringLiteral("new.TD = '%1'").arg(sql::sqlText(c.failingTd)),
                           QStringLiteral("refused"));
    writeSheetTexts(customsFile, {{},
                                  kHeader,
                                  {"1", "Молоко", "ГТД-1", "Россия"},
                                  {"2", "Кефир", "ГТД-2", "Беларусь"},
                                  {"3", "О'Нил сок", "ГТД-3", "Ирландия"}});
    // Taken after the trigger is added and before the fill, so the comparison covers every row the
    // fill would have written.
    const QStringList before = documentLines();
    fill();
    ASSERT_EQ((*ui)->errors.size(), 1);
    // Only the text before the first blank line is checked, so any detail after it can vary.
    EXPECT_TRUE((*ui)->errors[0].section(QStringLiteral("\n\n"), 0, 0).contains(c.errorFragment))
        << (*ui)->errors[0].toStdString();
    EXPECT_TRUE((*ui)->messages.isEmpty());
    // With "ГТД-3" refused, rows 3 and 4 are updated before row 5 fails, so this checks that those
    // two updates are undone as well.
    EXPECT_EQ(documentLines(), before);
    // A failed fill leaves the button on, unlike a completed one.
    EXPECT_TRUE(button()->isEnabled()) << "the fill can be run again";
    EXPECT_TRUE(lockFiles().isEmpty());
    EXPECT_EQ(office::runningOffices(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CustomsFillFailure,
    ::testing::Values(FailureCase{"EngineRefusesTheThirdRow", "3", "ГТД-3",
                                  "база данных не приняла изменения"},
                      FailureCase{"FirstRowNotANumber", "третья", "", "«Первая строка Ф»"},
                      FailureCase{"FirstRowWithALetterAfterIt", "3 ф", "", "«Первая строка Ф»"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
