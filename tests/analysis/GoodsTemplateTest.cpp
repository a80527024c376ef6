// "Создать файл загрузки": the not-found lines written through the real office into a copy of the
// shipped template, stored as Tovar.ods in a home folder of the test's own.
#include "engine/goodstemplate/GoodsTemplate.h"
#include "AnalysisFixture.h"
#include "OfficeCells.h"
#include "TempFolder.h"
#include "engine/data/SelectionValues.h"
#include "engine/readers/uOpenOffice.h"
#include "gui/analysis/FmAnalisU.h"
#include "gui/widgets/StringGrid.h"
#include "platform/automation/uno/OfficeServer.h"
#include "platform/desktop/Reaction.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <functional>

namespace {

// The one message a successful export leaves; tests compare the whole messages list to exactly
// this, so any extra message fails them.
const QString kCreated = QStringLiteral("Шаблон успешно создан!");

// Gives an empty array when the file cannot be opened, so a missing file and an empty one compare
// equal; used to prove the template and an earlier output are left byte for byte.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Letters in the order goodsTemplateColumns gives them; readSheetTexts reads each row's cells in
// this order, which is the order every expected row below is written in.
QStringList columnLetters() {
    QStringList letters;
    for (const GoodsTemplateColumn& column : goodsTemplateColumns())
        letters << column.letter;
    return letters;
}

// The template's first row as readSheetTexts reports it: the headings joined with bars, in column
// order.
QString headingRow() {
    QStringList headings;
    for (const GoodsTemplateColumn& column : goodsTemplateColumns())
        headings << column.heading;
    return headings.join(u'|');
}

// A row whose every cell reads empty: one bar fewer than there are columns, so the eight-field
// expected rows below pair with seven bars.
const QString kEmptyRow = QString(goodsTemplateColumns().size() - 1, u'|');

// A Progress that never asks to stop and drops status text; its one use is onRow, which lets a
// failure case change the files while the rows are being written.
class NoStop : public Progress {
public:
    std::function<void()> onRow;
    void status(const QString&) override {}
    // onRow is empty unless a case sets it, and calling an empty std::function would throw, hence
    // the check.
    void betweenLines() override {
        if (onRow)
            onRow();
    }
    bool stopRequested() override { return false; }
};

// Each test gets its own HOME pointing at a fresh TempFolder, so Tovar.ods and the office's own
// folders land where the test can list them.
class GoodsTemplateExport : public AnalysisFixture {
protected:
    TempFolder home;
    QByteArray savedHome;
    std::unique_ptr<TFmAnalis> window;

    void SetUp() override {
        AnalysisFixture::SetUp();
        savedHome = qgetenv("HOME");
        // HOME is changed before the window is made, so the window is built with the test's folder
        // already in place.
        qputenv("HOME", QFile::encodeName(home.path()));
        window = std::make_unique<TFmAnalis>();
    }
    void TearDown() override {
        // The window goes first, then HOME is restored, then the base fixture tears down: the
        // reverse of SetUp.
        window.reset();
        qputenv("HOME", savedHome);
        AnalysisFixture::TearDown();
    }
    // The path every export through the button is expected to write.
    QString stored() const { return home.file(QStringLiteral("Tovar.ods")); }
    // What the home folder holds, apart from the folders the office itself keeps in a home folder.
    QStringList homeFiles() const {
        // Compared against exact lists, so any file left behind fails the test.
        QStringList files = home.entries();
        files.removeAll(QStringLiteral(".cache"));
        files.removeAll(QStringLiteral(".config"));
        return files;
    }
    void edit(const char* name, const QString& text) {
        window->findChild<QLineEdit*>(QString::fromLatin1(name))->setText(text);
    }
    // Clicks the real button, so the export runs the user's path and its errors, messages and
    // desktop requests are collected by the fixture's ui.
    void create() { window->findChild<QPushButton*>(QStringLiteral("BtnCreateZagr"))->click(); }
};

// The message names no file: the status line says that the office starts, then where the file went.
TEST_F(GoodsTemplateExport, TheStatusLineTellsTheOfficeStartAndWhereTheFileWent) {
    // Only a shown, exposed window paints, and the recorder below sees nothing but paints.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QLabel* statlb = window->findChild<QLabel*>(QStringLiteral("statlb"));
    QStringList painted;
    // Records the label's text at each paint, since a text set and then replaced within one create
    // call never shows in the final text; returning false lets the paint go on.
    struct Recorder : QObject {
        QLabel* label;
        QStringList* texts;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (watched == label && event->type() == QEvent::Paint)
                *texts << label->text();
            return false;
        }
    } recorder;
    recorder.label = statlb;
    recorder.texts = &painted;
    statlb->installEventFilter(&recorder);
    // No office may run before the click, or the start message would have no reason to appear.
    ASSERT_EQ(office::processId(), -1);
    create();
    // Removed before the second create, so only the first export's paints are recorded.
    statlb->removeEventFilter(&recorder);
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    EXPECT_EQ((*ui)->messages, QStringList({kCreated}));
    EXPECT_TRUE(painted.contains(QStringLiteral("Запуск офисного пакета…")))
        << painted.join("\n").toStdString();
    // The final line names the stored path with native separators.
    EXPECT_EQ(statlb->text(),
              QStringLiteral("Файл загрузки сохранён: ") + QDir::toNativeSeparators(stored()));
    EXPECT_TRUE(QDir::isAbsolutePath(stored()));

    // A failed export leaves no such line standing.
    ASSERT_TRUE(QFile::remove(stored()) && QDir().mkdir(stored())); // nothing can replace a folder
    // The stored path is now a folder, so this export must fail.
    create();
    EXPECT_EQ((*ui)->errors.size(), 1);
    // After the failure the status line is cleared rather than left naming the earlier file.
    EXPECT_TRUE(statlb->text().isEmpty()) << statlb->text().toStdString();
}

TEST_F(GoodsTemplateExport, AnEmptyGridStoresTheTemplatesCopyAndAsksTheDesktopToOpenIt) {
    // Read before the export so the last check can prove the template file itself is unchanged.
    const QByteArray templateBefore = bytesOf(goodsTemplateFile());
    ASSERT_FALSE(templateBefore.isEmpty()) << "the build puts the template beside the executable";
    create();
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    EXPECT_EQ((*ui)->messages, QStringList({kCreated}));
    // The desktop is asked to open exactly the stored copy, once.
    EXPECT_EQ((*ui)->openedDocuments, QStringList({stored()}));
    EXPECT_EQ(homeFiles(), QStringList({"Tovar.ods"})) << "nothing else is left in the folder";
    // Row 1 holds the headings and row 2 is empty: an empty grid writes no data rows.
    EXPECT_EQ(readSheetTexts(stored(), columnLetters(), 1, 2), QStringList({headingRow(), kEmptyRow}));
    EXPECT_EQ(bytesOf(goodsTemplateFile()), templateBefore) << "the template itself is never stored";
    // The office started for the export is stopped again.
    EXPECT_EQ(office::runningOffices(), 0);
}

TEST_F(GoodsTemplateExport, LinesWithoutAKindOfIdentifierAreRefusedBeforeTheOfficeStarts) {
    // One line whose third field is the identifier.
    stringgrid::appendLine(window->sg2(), {"1", "", "А-1", "Сок", "шт", "1", "1", "1"});
    // roundTrips does not move unless the office is called; an unchanged count after the loop
    // shows every refusal came first.
    const uint64_t callsBefore = office::roundTrips();
    int refusals = 0;
    // Empty, a field name other than the two accepted ones, and a lower-case form of ARTICUL: each
    // must be refused, so the field name is matched case by case.
    for (const QString& matchField : {QString(), QStringLiteral("NAME"), QStringLiteral("articul")}) {
        MatchField = matchField;
        create();
        // Errors pile up across the loop, so each pass must add exactly one.
        ASSERT_EQ((*ui)->errors.size(), ++refusals) << matchField.toStdString();
        EXPECT_TRUE((*ui)->errors.last().contains(QStringLiteral("вид идентификатора")))
            << (*ui)->errors.last().toStdString();
    }
    EXPECT_TRUE((*ui)->messages.isEmpty());
    EXPECT_TRUE(homeFiles().isEmpty()) << "nothing stored without the identifiers";
    EXPECT_EQ(office::roundTrips(), callsBefore) << "the office was asked";
    EXPECT_EQ(office::runningOffices(), 0);
}

class GoodsTemplateByIdentifier : public GoodsTemplateExport,
                                  public ::testing::WithParamInterface<std::pair<QString, QStringList>> {};

TEST_P(GoodsTemplateByIdentifier, LinesFillRowsFromTwoWithTheEditFieldsAsTyped) {
    // The identifier goes to the first column for ARTICUL and to the second for SCOD, as the
    // expected rows of the instantiation below show.
    MatchField = GetParam().first;
    // Quotes, apostrophes and a long comma decimal are kept as typed: the seventh field lands
    // unchanged in the fourth column of the sheet.
    stringgrid::appendLine(window->sg2(),
                           {"1", "", "А-1", "Сок «Добрый» 1 л", "шт", "3", "33,3333333333333", "100"});
    stringgrid::appendLine(window->sg2(), {"2", "", "4607001234567", "О'Нил", "кг", "2", "1,5", "3"});
    stringgrid::appendLine(window->sg2(), {"3", "", "X'3", "Кефир", "шт", "1", "0,1", "0,1"});
    // The three edit fields fill their own columns on every row, as typed, with no number
    // conversion.
    edit("edkc", QStringLiteral("кат. 3"));
    edit("edBonus", QStringLiteral("40,5"));
    edit("edNAZ", QStringLiteral("10%"));
    QFile::copy(goodsTemplateFile(), stored()); // an earlier file is replaced
    create();
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    EXPECT_EQ((*ui)->messages, QStringList({kCreated}));
    // Columns in the order L, C, A, N, Z, AA, AD, O.
    EXPECT_EQ(readSheetTexts(stored(), columnLetters(), 1, 5),
              QStringList({headingRow()}) + GetParam().second + QStringList({kEmptyRow}));
    EXPECT_EQ(homeFiles(), QStringList({"Tovar.ods"}));
    EXPECT_EQ(office::runningOffices(), 0);
}

// Each pair gives MatchField and the expected rows; the test name is the field name.
INSTANTIATE_TEST_SUITE_P(
    MatchField, GoodsTemplateByIdentifier,
    ::testing::Values(
        std::pair<QString, QStringList>{"ARTICUL",
                                        {"А-1||Сок «Добрый» 1 л|33,3333333333333|кат. 3|40,5|10%|1",
                                         "4607001234567||О'Нил|1,5|кат. 3|40,5|10%|1",
                                         "X'3||Кефир|0,1|кат. 3|40,5|10%|1"}},
        std::pair<QString, QStringList>{"SCOD",
                                        {"|А-1|Сок «Добрый» 1 л|33,3333333333333|кат. 3|40,5|10%|1",
                                         "|4607001234567|О'Нил|1,5|кат. 3|40,5|10%|1",
                                         "|X'3|Кефир|0,1|кат. 3|40,5|10%|1"}}),
    [](const auto& info) { return info.param.first.toStdString(); });

// Each case prepares its files and gives the template and output paths (and may act while the rows are
// written, the office running); the error must name the template or the output.
struct FailureCase {
    // Used as the test's name.
    const char* name;
    std::function<void(const TempFolder& home, const TempFolder& other, QString& templ, QString& output)>
        prepare;
    // Which path, template or output, the first paragraph of the error must name.
    bool namesTemplate;
    // Runs between rows, while the office is running; left empty by cases that need nothing then.
    std::function<void(const TempFolder& home)> duringRows = nullptr;
};

// Prints only the name, so gtest output stays short.
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class GoodsTemplateFailure : public GoodsTemplateExport, public ::testing::WithParamInterface<FailureCase> {};

// Calls createGoodsTemplate directly rather than the button, so a case can point it at another
// template or output path.
TEST_P(GoodsTemplateFailure, SaysWhichFileAndLeavesNoOutputNoOfficeAndNoSuccess) {
    MatchField = QStringLiteral("ARTICUL");
    const QList<GoodsTemplateLine> lines{{"А-1", "Сок", "1"}};
    TempFolder other;
    QString templ = goodsTemplateFile();
    QString output = stored();
    // A case may rewrite either path and create files in either folder; the snapshots that follow
    // are taken afterwards, so only the export's own changes are compared.
    GetParam().prepare(home, other, templ, output);
    const QStringList entriesBefore = homeFiles();
    const QByteArray outputBefore = bytesOf(output);
    NoStop progress;
    if (GetParam().duringRows)
        progress.onRow = [&] { GetParam().duringRows(home); };
    runGuarded([&] {
        // The last three strings fill the three edit-field columns.
        createGoodsTemplate(*window->document(), lines, MatchField, {"3", "40", "10"}, progress, templ,
                            output);
    });
    ASSERT_EQ((*ui)->errors.size(), 1);
    const QString named = QDir::toNativeSeparators(GetParam().namesTemplate ? templ : output);
    // Only the text before the first blank line is searched for the path, with native separators
    // as the error shows it.
    EXPECT_TRUE((*ui)->errors[0].section(QStringLiteral("\n\n"), 0, 0).contains(named))
        << (*ui)->errors[0].toStdString();
    EXPECT_TRUE((*ui)->messages.isEmpty());
    EXPECT_TRUE((*ui)->openedDocuments.isEmpty());
    // The home listing and the output bytes must match their snapshots: for example the earlier
    // file of OutputOpenElsewhere must still hold its text.
    EXPECT_EQ(homeFiles(), entriesBefore);
    EXPECT_EQ(bytesOf(output), outputBefore);
    EXPECT_EQ(office::runningOffices(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GoodsTemplateFailure,
    ::testing::Values(FailureCase{"TemplateMissing",
                                  [](const TempFolder&, const TempFolder& other, QString& templ, QString&) {
                                      // A template path inside a folder that does not exist.
                                      templ = other.file(QStringLiteral("template/tovar.ods"));
                                  },
                                  true},
                      FailureCase{"TemplateNotASpreadsheet",
                                  [](const TempFolder&, const TempFolder& other, QString& templ, QString&) {
                                      // A file with the right name but 4096 bytes that are not a
                                      // spreadsheet.
                                      templ =
                                          other.write(QStringLiteral("tovar.ods"), QByteArray(4096, '\x01'));
                                  },
                                  true},
                      FailureCase{"OutputOpenElsewhere",
                                  [](const TempFolder& home, const TempFolder&, QString&, QString& output) {
                                      // An earlier output plus a lock file of the name the office
                                      // keeps beside a document it has open.
                                      home.write(QStringLiteral("Tovar.ods"), "the earlier file");
                                      home.write(QStringLiteral(".~lock.Tovar.ods#"),
                                                 "clerk,host,/home/clerk,12.12.2026 10:00,");
                                      output = home.file(QStringLiteral("Tovar.ods"));
                                  },
                                  false},
                      FailureCase{"OutputIsAFolder",
                                  [](const TempFolder& home, const TempFolder&, QString&, QString& output) {
                                      // A folder stands where the output should go.
                                      QDir(home.path()).mkdir(QStringLiteral("Tovar.ods"));
                                      output = home.file(QStringLiteral("Tovar.ods"));
                                  },
                                  false},
                      FailureCase{"OutputFolderMissing",
                                  [](const TempFolder& home, const TempFolder&, QString&, QString& output) {
                                      // The output's parent folder does not exist.
                                      output = home.file(QStringLiteral("нет такой папки/Tovar.ods"));
                                  },
                                  false},
                      FailureCase{"OutputFolderReplacedByAFileBeforeTheStore",
                                  [](const TempFolder& home, const TempFolder&, QString&, QString& output) {
                                      // The folder exists when the export starts; duringRows swaps
                                      // it for a file before the store.
                                      QDir(home.path()).mkdir(QStringLiteral("выгрузка"));
                                      output = home.file(QStringLiteral("выгрузка/Tovar.ods"));
                                  },
                                  false,
                                  [](const TempFolder& home) {
                                      // The office makes a missing folder itself; a file in its place it
                                      // cannot replace.
                                      QDir(home.file(QStringLiteral("выгрузка"))).removeRecursively();
                                      home.write(QStringLiteral("выгрузка"), "a file now");
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
