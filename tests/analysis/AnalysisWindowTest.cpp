// The analysis window end to end: invoices made through the real office, read, matched, coloured and
// saved; HTML table files; what a failure or a stop leaves behind.
#include "AnalysisFixture.h"
#include "TempFolder.h"
#include "engine/analysis/HtmlTableReader.h"
#include "engine/data/SelectionValues.h"
#include "engine/readers/uOpenOffice.h"
#include "gui/analysis/FmAnalisU.h"
#include "gui/shell/FmMainU.h"
#include "gui/widgets/StringGrid.h"
#include "platform/automation/uno/OfficeServer.h"
#include "platform/errors/ErrorMessages.h"
#include "support/OfficeTestProfile.h"
#include "support/UnwritableFile.h"
#include "support/WindowLayout.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QSet>
#include <QStyleOptionHeader>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <variant>

namespace {

// The colour a found name cell gets, in the office's integer form with red in the high byte: 166 *
// 65536 + 202 * 256 + 240 = 10930928. The tests compare the CellBackColor they read back with this
// value.
constexpr int32_t kFoundColorInOffice = 166 * 65536 + 202 * 256 + 240;

// Registering at static initialisation makes gtest set up the temporary office profile before the
// first test and tear it down after the last; gtest owns the object, and the returned pointer is
// kept only so the call runs.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TemporaryOfficeProfile);

// Throwing when no child of type W has that object name makes a renamed control fail the test with
// its name, instead of crashing on a null pointer.
template <class W> W* control(QWidget* window, const char* name) {
    W* w = window->findChild<W*>(QString::fromLatin1(name));
    if (!w)
        throw std::runtime_error(std::string("no control ") + name);
    return w;
}

using Cell = std::variant<QString, double>;
using Row = QList<Cell>;

TOOCalcCell* cell(TOOCalc& calc, const QString& name) {
    // Cells are addressed by name, such as "B2", and only on the first sheet.
    return calc.Sheets()->Sheet(0)->Cell(name);
}

// Writes an invoice through the office: rows from sheet row 1, columns from A; numbers as values.
void writeInvoice(const QString& path, const QList<Row>& rows) {
    TOOCalc calc;
    calc.SetConnected(true);
    // An ASSERT in a void helper returns from the helper only, so the calling test goes on without
    // the file and fails at its own checks.
    ASSERT_TRUE(calc.Desktop.isDispatch()) << "the office did not start";
    // The path is empty, so nothing is read from disk: the hidden document that opens is the one
    // the rows fill and the one saved as path.
    calc.LoadDocument(QString(), {loHidden}, 0);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            // The column letter comes from the index and the row from r + 1: rows[0][4] lands in
            // "E1", so kHeader fills row 1 and the first data row fills row 2.
            const QString name = QChar(u'A' + c) + QString::number(r + 1);
            // Text cells go through SetString, so strings such as "2 000" or "4 607 001 234 567'"
            // stay as typed. Double cells go through SetValue, so the sheet holds a real number,
            // as the sums do.
            if (const auto* text = std::get_if<QString>(&rows[r][c]))
                cell(calc, name)->SetString(*text);
            else
                cell(calc, name)->CellObject.call(QStringLiteral("SetValue"), {std::get<double>(rows[r][c])});
        }
    // The extension of path is the only thing the parameterised cases vary (.xls, .ods, .xlsx).
    // The second argument is left empty.
    calc.SaveDocumentAs(path, QString());
    // Closing the document and then disconnecting leaves no document open in the office, so the
    // pass under test starts from a closed file.
    calc.CloseDocument();
    calc.SetConnected(false);
}

// The background colours of the name cells B2..B(n+1), read back from the stored file.
QList<int> nameColours(const QString& path, int lines) {
    TOOCalc calc;
    calc.SetConnected(true);
    // Opening read-only and hidden means reading the colours back cannot change the stored file or
    // leave it open.
    calc.LoadDocument(path, {loHidden, loReadOnly}, 0);
    QList<int> colours;
    // Row 1 holds the header, so reading starts at row 2. With lines = 3, the loop reads B2, B3
    // and B4, one colour per data line, in sheet order.
    for (int r = 2; r < 2 + lines; ++r)
        colours << cell(calc, QStringLiteral("B%1").arg(r))
                       ->CellObject.get(QStringLiteral("CellBackColor"))
                       .toInt();
    calc.CloseDocument();
    calc.SetConnected(false);
    return colours;
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    // An unopenable path gives an empty array, so a file that is gone compares as empty instead of
    // failing inside the helper.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList lockFiles(const TempFolder& folder) {
    // QDir::Hidden is needed because office lock file names begin with a dot; without it the list
    // would stay empty even with a lock file present.
    return QDir(folder.path()).entryList({QStringLiteral(".~lock.*")}, QDir::Hidden | QDir::Files);
}

// The header row lands in sheet row 1. Its seven columns match the A..G layout of invoiceFormat,
// whose first row is 2, so the header is never read as a line.
const Row kHeader = {QStringLiteral("Код"),   QStringLiteral("Товар"), QStringLiteral("Ед"),
                     QStringLiteral("Кол"),   QStringLiteral("Сумма"), QStringLiteral("ГТД"),
                     QStringLiteral("Страна")};

// Adds a real analysis window and short readers of its grids, status line and main command to the
// fixture.
class AnalysisWindow : public AnalysisFixture {
protected:
    // Held by unique_ptr, so a test can replace it with a fresh window in the middle of a case.
    std::unique_ptr<TFmAnalis> window;

    void SetUp() override {
        AnalysisFixture::SetUp();
        // Two goods of the test's own whose barcodes the invoices below use: 900001 "Молоко" and
        // 900002 "Кефир".
        addGoods(900001, QStringLiteral("АРТ 1"), QStringLiteral("Молоко"), QStringLiteral("4607001234567"));
        addGoods(900002, QStringLiteral("АРТ 2"), QStringLiteral("Кефир"), QStringLiteral("4607001234574"));
        // Made only after the fixture's SetUp, so the database and the scripted desktop the window
        // works with already exist.
        window = std::make_unique<TFmAnalis>();
    }
    void TearDown() override {
        // The window goes before the fixture's TearDown, while the database and the desktop it may
        // touch still exist.
        window.reset();
        AnalysisFixture::TearDown();
    }
    // The tests read the grids as soon as this returns, so the whole pass, including any messages,
    // runs inside the click.
    void analyse() { control<QPushButton>(window.get(), "btnAnalis")->click(); }
    // sg1 holds the found lines and sg2 the lines not found. Each line reads: line number | our ID
    // | counterparty ID | name | unit | quantity | price | sum, followed by customs and country in
    // sg1.
    QStringList found() const { return gridLines(window->sg1()); }
    QStringList notFound() const { return gridLines(window->sg2()); }
    QString status() const { return control<QLabel>(window.get(), "statlb")->text(); }
};

// The parameter is the invoice file's extension, so the same cases run once for each spreadsheet
// format.
class SpreadsheetAnalysis : public AnalysisWindow, public ::testing::WithParamInterface<QString> {};

TEST_P(SpreadsheetAnalysis, DirectPassFillsTheGridsAndSavesTheFoundNamesColoured) {
    // SourceFile is the shared setting the window reads the invoice path from; every test sets it
    // before analysing.
    SourceFile = folder.file(QStringLiteral("накладная") + GetParam());
    writeInvoice(SourceFile,
                 {kHeader,
                  {QStringLiteral("4 607 001 234 567'"), QStringLiteral("Молоко 3,2%"), QStringLiteral("шт"),
                   QStringLiteral("2 000"), 3000.0, QStringLiteral("ГТД-1"), QStringLiteral("Россия")},
                  {QStringLiteral("4607009999999"), QStringLiteral("Неизвестный"), QStringLiteral("кг"),
                   QStringLiteral("3"), 150.0},
                  {QStringLiteral("4607001234574"), QStringLiteral("Кефир"), QStringLiteral("шт"),
                   QStringLiteral("4"), 10.0}});
    // Neither by article nor through correspondences: the identifier column is compared with the
    // catalog barcodes, as our IDs in the found lines show.
    useFormat(invoiceFormat(false, false));
    analyse();

    // The scripted desktop collects errors and messages instead of showing dialogs, so an empty
    // errors list means no dialog would have appeared.
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    // Worked numbers: "4 607 001 234 567'" matches barcode 4607001234567, yet keeps its typed form
    // in the counterparty column. "2 000" counts as 2000, so the price is 3000 / 2000 = 1,5. For
    // Кефир the price is 10 / 4 = 2,5, and its missing customs and country cells stay empty.
    EXPECT_EQ(found(),
              QStringList({"1|4607001234567|4 607 001 234 567'|Молоко 3,2%|шт|2 000|1,5|3000|ГТД-1|Россия",
                           "2|4607001234574|4607001234574|Кефир|шт|4|2,5|10||"}));
    // The unknown line has no ID of ours, and its price is 150 / 3 = 50.
    EXPECT_EQ(notFound(), QStringList({"1||4607009999999|Неизвестный|кг|3|50|150|"}));
    EXPECT_EQ(status(), QStringLiteral("ГОТОВО!"));
    EXPECT_EQ((*ui)->messages, QStringList({"ЗАвершено!"}));
    // Without keep-idle, no office may outlive the pass, and the invoice may keep no lock file.
    EXPECT_EQ(office::runningOffices(), 0);
    EXPECT_TRUE(lockFiles(folder).isEmpty());
    // Three data lines: B2 (found), B3 (not found) and B4 (found). Only the found names carry the
    // colour.
    const QList<int> colours = nameColours(SourceFile, 3);
    EXPECT_EQ(colours[0], kFoundColorInOffice);
    EXPECT_NE(colours[1], kFoundColorInOffice) << "a name not found keeps its colour";
    EXPECT_EQ(colours[2], kFoundColorInOffice);
}

TEST_P(SpreadsheetAnalysis, ThroughCorrespondencesFindsTheCounterpartysCodes) {
    // Maps the counterparty's code "К-001" to the shop's Кефир barcode. "К-002" gets no
    // correspondence, so it must land in the second grid.
    addAnalog(QStringLiteral("К-001"), QStringLiteral("4607001234574"));
    SourceFile = folder.file(QStringLiteral("коды") + GetParam());
    writeInvoice(SourceFile, {kHeader,
                              {QStringLiteral("К-001"), QStringLiteral("Кефир"), QStringLiteral("шт"),
                               QStringLiteral("2"), 5.0},
                              {QStringLiteral("К-002"), QStringLiteral("Ряженка"), QStringLiteral("шт"),
                               QStringLiteral("1"), 3.0}});
    useFormat(invoiceFormat(false, true));
    analyse();
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    // Found through the correspondence: our ID is the catalog barcode and the counterparty column
    // keeps "К-001". The price is 5 / 2 = 2,5.
    EXPECT_EQ(found(), QStringList({"1|4607001234574|К-001|Кефир|шт|2|2,5|5||"}));
    EXPECT_EQ(notFound(), QStringList({"1||К-002|Ряженка|шт|1|3|3|"}));
    // Only the first name, B2, is checked for the colour.
    EXPECT_EQ(nameColours(SourceFile, 2).first(), kFoundColorInOffice);
}

TEST_P(SpreadsheetAnalysis, AFailedPassLeavesTheFileByteForByteAndNoLinesToImport) {
    SourceFile = folder.file(QStringLiteral("плохая") + GetParam());
    writeInvoice(SourceFile, {kHeader,
                              {QStringLiteral("4607001234567"), QStringLiteral("Молоко"),
                               QStringLiteral("шт"), QStringLiteral("1"), 1.0},
                              {QStringLiteral("1/**/OR/**/1=1"), QStringLiteral("Взлом"),
                               QStringLiteral("шт"), QStringLiteral("1"), 1.0}});
    // Taken after the office wrote the file and before the pass, so any change the failed pass
    // made would show as a byte difference.
    const QByteArray before = bytesOf(SourceFile);
    useFormat(invoiceFormat(false, false));
    analyse();
    // Exactly one error, naming sheet row 3, which holds the second data line. The first line
    // could be matched, yet neither grid shows it: a failed pass shows no lines at all.
    ASSERT_EQ((*ui)->errors.size(), 1);
    EXPECT_TRUE((*ui)->errors[0].contains(QStringLiteral("Строка 3 листа")))
        << (*ui)->errors[0].toStdString();
    EXPECT_TRUE(found().isEmpty());
    EXPECT_TRUE(notFound().isEmpty());
    EXPECT_EQ(bytesOf(SourceFile), before);
    EXPECT_EQ(office::runningOffices(), 0);
    EXPECT_TRUE(lockFiles(folder).isEmpty());
    // The analysis command is enabled again after the failure, so the clerk can retry.
    EXPECT_TRUE(control<QPushButton>(window.get(), "btnAnalis")->isEnabled());

    // Nothing left to import: no header takes a document number.
    const QString documents = scalar(Store::Accounting, "select count(*) from mt34");
    // Button2 is pressed while both grids are empty after the failed pass.
    control<QPushButton>(window.get(), "Button2")->click();
    // The second error says there is not a single line.
    ASSERT_EQ((*ui)->errors.size(), 2);
    EXPECT_TRUE((*ui)->errors[1].contains(QStringLiteral("нет ни одной строки")))
        << (*ui)->errors[1].toStdString();
    // An unchanged count means no header row was added.
    EXPECT_EQ(scalar(Store::Accounting, "select count(*) from mt34"), documents);
}

TEST_P(SpreadsheetAnalysis, AnInvoiceThisProgramCannotWriteIsAnalysedAndLeftAsItWas) {
    SourceFile = folder.file(QStringLiteral("накладная") + GetParam());
    writeInvoice(SourceFile, {kHeader,
                              {QStringLiteral("4607001234567"), QStringLiteral("Молоко"),
                               QStringLiteral("шт"), QStringLiteral("2"), 100.0}});
    const QByteArray before = bytesOf(SourceFile);
    useFormat(invoiceFormat(false, false));
    {
        // The file is unwritable only inside this block. On a platform where that cannot be
        // arranged, the case is skipped and not failed.
        const UnwritableFile unwritable(SourceFile);
        if (!unwritable.ok())
            GTEST_SKIP() << unwritable.whyNot().toStdString();
        analyse();
    }
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    EXPECT_EQ(found(), QStringList({"1|4607001234567|4607001234567|Молоко|шт|2|50|100||"}));
    // Two messages: the completion message first, then the note that the found lines were not
    // coloured, giving the file and the reason.
    ASSERT_EQ((*ui)->messages.size(), 2) << (*ui)->messages.join("\n").toStdString();
    EXPECT_EQ((*ui)->messages[0], QStringLiteral("ЗАвершено!"));
    EXPECT_TRUE((*ui)->messages[1].startsWith(
        QStringLiteral("Найденные строки не отмечены цветом в файле %1: ").arg(SourceFile)))
        << (*ui)->messages[1].toStdString();
    EXPECT_TRUE((*ui)->messages[1].endsWith(QStringLiteral("Файл оставлен без изменений.")));
    EXPECT_EQ(bytesOf(SourceFile), before);
    EXPECT_TRUE(lockFiles(folder).isEmpty());
    EXPECT_EQ(office::runningOffices(), 0);
    // Once the guard is gone the file can be removed again, so the temporary folder can be
    // emptied.
    EXPECT_TRUE(QFile::remove(SourceFile)) << "the file is removable again";
}

// One instance per extension. The name drops the dot (".xlsx" gives "xlsx"), because gtest
// parameter names allow only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, SpreadsheetAnalysis,
                         ::testing::Values(QStringLiteral(".xls"), QStringLiteral(".ods"),
                                           QStringLiteral(".xlsx")),
                         [](const auto& info) { return info.param.mid(1).toStdString(); });

// The invoice can't be stored after a complete pass (another program has put a folder in its place): the
// lines found stay in the grids, and the clerk reads that the file was not coloured.
TEST_F(AnalysisWindow, AFailedSaveAfterACompletePassKeepsTheLines) {
    // The invoice has one line that will be found and one that will not, so both grids can be
    // checked after the failed save.
    SourceFile = folder.file(QStringLiteral("накладная.ods"));
    writeInvoice(SourceFile, {kHeader,
                              {QStringLiteral("4607001234567"), QStringLiteral("Молоко"),
                               QStringLiteral("шт"), QStringLiteral("2"), 100.0},
                              {QStringLiteral("4607009999999"), QStringLiteral("Нет такого"),
                               QStringLiteral("шт"), QStringLiteral("1"), 5.0}});
    useFormat(invoiceFormat(false, false));
    // The hook runs whenever the pass lets the desktop process messages. The flag makes the swap
    // happen once, on the first call that sees one found line.
    bool replaced = false;
    (*ui)->onProcessMessages = [&] {
        // Once the first line is shown the invoice is open in the office.
        if (!replaced && stringgrid::lineCount(window->sg1()) == 1) {
            // Removing the file and making a directory under the same path leaves the office's
            // open copy unaffected but makes the final save fail.
            replaced = QFile::remove(SourceFile) && QDir().mkdir(SourceFile);
        }
    };
    analyse();
    // If the hook never saw the first line, the save was never sabotaged and the rest of the case
    // would prove nothing.
    ASSERT_TRUE(replaced);
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    EXPECT_EQ(found(), QStringList({"1|4607001234567|4607001234567|Молоко|шт|2|50|100||"}));
    EXPECT_EQ(notFound(), QStringList({"1||4607009999999|Нет такого|шт|1|5|5|"}));
    ASSERT_EQ((*ui)->messages.size(), 2) << (*ui)->messages.join("\n").toStdString();
    EXPECT_EQ((*ui)->messages[0], QStringLiteral("ЗАвершено!"));
    // The reason for the failed save follows the opening parenthesis, so only the text up to it is
    // fixed.
    EXPECT_TRUE((*ui)->messages[1].startsWith(
        QStringLiteral("Найденные строки не отмечены цветом в файле %1: сохранить файл не удалось (")
            .arg(SourceFile)))
        << (*ui)->messages[1].toStdString();
    EXPECT_EQ(office::runningOffices(), 0);
    EXPECT_TRUE(lockFiles(folder).isEmpty());
    // The import command stays enabled, because the lines in the grids are still valid.
    EXPECT_TRUE(control<QPushButton>(window.get(), "Button2")->isEnabled());
}

TEST_F(AnalysisWindow, ACounterpartyWithoutAFormatIsToldToDescribeOne) {
    // The content is not an invoice. The check at the end proves the file was never opened.
    SourceFile = folder.write(QStringLiteral("любая.xls"), "not read");
    // A line already in sg1 shows that refusing the run leaves the grids as they were.
    stringgrid::appendLine(window->sg1(),
                           {"1", "4607001234567", "4607001234567", "Молоко", "шт", "1", "1", "1"});
    // Before any format was loaded, and after loading a counterparty that has none.
    for (bool loaded : {false, true}) {
        SCOPED_TRACE(loaded);
        if (loaded)
            formats::loadFormat(KontrID);
        (*ui)->messages.clear();
        analyse();
        EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
        ASSERT_EQ((*ui)->messages.size(), 1);
        EXPECT_TRUE(
            (*ui)->messages[0].startsWith(QStringLiteral("У выбранного контрагента нет формата импорта")))
            << (*ui)->messages[0].toStdString();
        EXPECT_TRUE((*ui)->messages[0].contains(QStringLiteral("«Контрагенты и форматы»")));
        EXPECT_EQ(found().size(), 1) << "the grids stay as they were";
        // An empty ServiceManager means the window never connected to an office.
        EXPECT_TRUE(window->document()->ServiceManager.isEmpty()) << "no office was started";
    }
    EXPECT_EQ(bytesOf(SourceFile), QByteArray("not read"));
}

// Enter in "Наценка", "Бонус" or "Категория Ц" presses no button; Esc still closes the window.
TEST_F(AnalysisWindow, EnterInTheTemplateFieldsRunsNoCommand) {
    useFormat(invoiceFormat(false, false));
    SourceFile = folder.write(QStringLiteral("любая.xls"), "not read");
    stringgrid::appendLine(window->sg1(),
                           {"1", "4607001234567", "4607001234567", "Молоко", "шт", "1", "1", "1"});
    // Key clicks reach the fields only once the window is shown and exposed.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    for (const char* name : {"edNAZ", "edBonus", "edkc"}) {
        SCOPED_TRACE(name);
        QLineEdit* field = control<QLineEdit>(window.get(), name);
        field->setFocus();
        // Both the main Return key and the keypad Enter are tried.
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Enter);
        // Still one line and no message or error means no command ran. A pass would have cleared
        // the grids or reported the unreadable file.
        EXPECT_EQ(found().size(), 1);
        EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
        EXPECT_TRUE((*ui)->messages.isEmpty()) << (*ui)->messages.join("\n").toStdString();
    }
    // A dialog presses its default or auto-default button on Enter, so no button may be either.
    for (QPushButton* button : window->findChildren<QPushButton*>())
        EXPECT_FALSE(button->isDefault() || button->autoDefault()) << button->objectName().toStdString();
    EXPECT_TRUE(window->isVisible());
    // Escape from a field still closes the window.
    QTest::keyClick(control<QLineEdit>(window.get(), "edkc"), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(bytesOf(SourceFile), QByteArray("not read"));
}

TEST_F(AnalysisWindow, AnHtmlFileNamedXlsIsAnalysedButNeverSavedOverTheSuppliersFile) {
    // HTML content under a spreadsheet extension. The pass reads it as an HTML table, so its one
    // line is found.
    SourceFile = folder.write(QStringLiteral("выгрузка.xls"),
                              "<html><body><table><tr><td>Код</td><td>Товар</td><td>Ед</td><td>Кол</td>"
                              "<td>Сумма</td></tr><tr><td>4607001234567</td><td>Молоко</td><td>шт</td>"
                              "<td>2</td><td>3</td></tr></table></body></html>");
    const QByteArray before = bytesOf(SourceFile);
    useFormat(invoiceFormat(false, false));
    analyse();
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    EXPECT_EQ(found().size(), 1);
    // The second message reports the lines as not coloured, because this file is never saved back.
    ASSERT_EQ((*ui)->messages.size(), 2);
    EXPECT_EQ((*ui)->messages[0], QStringLiteral("ЗАвершено!"));
    EXPECT_TRUE((*ui)->messages[1].contains(QStringLiteral("не отмечены цветом")))
        << (*ui)->messages[1].toStdString();
    EXPECT_EQ(bytesOf(SourceFile), before);
    EXPECT_EQ(office::runningOffices(), 0);
}

// Stores a spreadsheet protected by a password: the office opens it as no document without the password.
void writeProtectedInvoice(const QString& path) {
    TOOCalc calc;
    calc.SetConnected(true);
    calc.LoadDocument(QString(), {loHidden}, 0);
    // One cell is enough: the case only needs a file the office cannot open without its password.
    cell(calc, QStringLiteral("A2"))->SetString(QStringLiteral("4607001234567"));
    // storeToURL takes its options as an array of PropertyValue structs, built here one record at
    // a time.
    OleVariant properties = OleVariant::array();
    for (const auto& [name, value] :
         {std::pair<QString, QString>{QStringLiteral("FilterName"), QStringLiteral("calc8")},
          {QStringLiteral("Password"), QStringLiteral("secret")}}) {
        // The automation bridge makes the struct instances; each record gets a name and a value.
        OleVariant record = calc.ServiceManager.call(QStringLiteral("Bridge_GetStruct"),
                                                     {QStringLiteral("com.sun.star.beans.PropertyValue")});
        record.put(QStringLiteral("Name"), name);
        record.put(QStringLiteral("Value"), value);
        // Each pass grows the array by one and fills the new last slot, so FilterName comes first
        // and Password second.
        properties.redim(properties.highBound() + 1);
        properties.setElement(properties.highBound(), record);
    }
    // The path is turned into a file URL, which storeToURL needs.
    calc.Document.call(QStringLiteral("storeToURL"), {FileNameToURL(path), properties});
    calc.CloseDocument();
    calc.SetConnected(false);
}

TEST_F(AnalysisWindow, AFileTheOfficeCannotOpenIsNamedInRussianAndLeftAsItWas) {
    SourceFile = folder.file(QStringLiteral("с паролем.ods"));
    writeProtectedInvoice(SourceFile);
    const QByteArray before = bytesOf(SourceFile);
    // An empty file would make the later byte comparison meaningless.
    ASSERT_FALSE(before.isEmpty());
    useFormat(invoiceFormat(false, false));
    analyse();
    // Exactly one error, starting with the explanation for an unreadable document and naming the
    // file.
    ASSERT_EQ((*ui)->errors.size(), 1) << (*ui)->messages.join("\n").toStdString();
    EXPECT_TRUE((*ui)->errors[0].contains(QStringLiteral("с паролем.ods"))) << (*ui)->errors[0].toStdString();
    EXPECT_TRUE((*ui)->errors[0].startsWith(kindExplanation(ErrorKind::DocumentUnreadable)))
        << (*ui)->errors[0].toStdString();
    EXPECT_EQ(bytesOf(SourceFile), before);
    EXPECT_TRUE(found().isEmpty());
    EXPECT_EQ(office::runningOffices(), 0);
    EXPECT_TRUE(lockFiles(folder).isEmpty());
}

// A lock file beside the invoice: another office's means the file is open there, so it is analysed but
// not coloured, and the clerk reads who has it; one this program's own office left behind (killed while
// saving) is removed and the analysis goes on as usual.
TEST_F(AnalysisWindow, ALockFileBesideTheInvoiceIsNamedOrIfItIsOurOwnLeftoverRemoved) {
    // Two lock files that differ only in the profile URL: one another office would write, and one
    // matching this program's own office profile.
    const struct {
        const char* name;
        QString profileUrl;
        // Decides which of the two branches below checks this case.
        bool ours; // left by this program's own office
    } cases[] = {
        {"another office's", QStringLiteral("file:///home/ivan/.config/libreoffice/4"), false},
        {"this program's own", QUrl::fromLocalFile(office::profileFolder()).toString(), true},
    };
    useFormat(invoiceFormat(false, false));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same invoice path for both cases; each case writes it afresh.
        SourceFile = folder.file(QStringLiteral("занят.xls"));
        writeInvoice(SourceFile, {kHeader,
                                  {QStringLiteral("4607001234567"), QStringLiteral("Молоко"),
                                   QStringLiteral("шт"), QStringLiteral("1"), 1.0}});
        // The lock file's name is the invoice's name between ".~lock." and "#", in the same
        // folder.
        const QString lockFile = folder.file(QStringLiteral(".~lock.занят.xls#"));
        {
            QFile lock(lockFile);
            ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
            // Comma-separated fields ending in a semicolon. The user, computer and time fields
            // come back in the message the other-office branch expects, and the profile URL at the
            // end tells the two cases apart.
            lock.write(QStringLiteral(",ivan,buh-2,13.12.2026 10:30,%1;").arg(c.profileUrl).toUtf8());
        }
        const QByteArray before = bytesOf(SourceFile);
        (*ui)->errors.clear();
        (*ui)->messages.clear();
        // A fresh window per case, so the second case does not start from the first case's grids.
        window = std::make_unique<TFmAnalis>();
        analyse();
        if (c.ours) {
            EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
            EXPECT_EQ(found().size(), 1);
            // A leftover of this program's own office is deleted, and the pass then goes on as
            // usual.
            EXPECT_FALSE(QFile::exists(lockFile)) << "our own leftover is gone";
        } else {
            // The office reads it read-only: the lines are there, the file is left as it is, and why.
            EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
            EXPECT_EQ(found().size(), 1);
            // The message names the user, the computer and the time from the lock file's fields.
            EXPECT_TRUE((*ui)->messages.join("\n").contains(
                QStringLiteral("файл открыт в другой программе (пользователь «ivan», компьютер «buh-2», "
                               "с 13.12.2026 10:30)")))
                << (*ui)->messages.join("\n").toStdString();
            EXPECT_EQ(bytesOf(SourceFile), before);
            EXPECT_TRUE(QFile::exists(lockFile)) << "another program's lock is left alone";
            // The test removes the other office's lock itself, so the folder holds only what the
            // next case writes.
            QFile::remove(lockFile);
        }
        EXPECT_EQ(office::runningOffices(), 0);
    }
}

// The coloured invoice replaces the supplier's file in one step and leaves nothing beside it; what a run
// killed while saving left is removed, unless its program still runs.
TEST_F(AnalysisWindow, TheSaveLeavesNothingBesideTheInvoiceAndOldLeftoversGo) {
    SourceFile = folder.file(QStringLiteral("чисто.xls"));
    writeInvoice(SourceFile, {kHeader,
                              {QStringLiteral("4607001234567"), QStringLiteral("Молоко"),
                               QStringLiteral("шт"), QStringLiteral("1"), 1.0}});
    // Owner read/write and group read. The pass must keep exactly these bits when it replaces the
    // file.
    const QFile::Permissions permissions =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(SourceFile, permissions));
    // The number in each name is a process ID. 999999999 stands for a run that no longer exists,
    // while process 1 runs on any system the test runs on.
    const QString deadLeftover = QStringLiteral(".~mtimport-999999999-чисто.xls");
    const QString liveLeftover = QStringLiteral(".~mtimport-1-чисто.xls"); // process 1 always runs
    folder.write(deadLeftover, "left by a killed run");
    folder.write(liveLeftover, "another program saving right now");
    useFormat(invoiceFormat(false, false));
    analyse();
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    EXPECT_EQ(found().size(), 1);
    // Every file in the folder, hidden ones included, since both leftovers and the office's lock
    // files start with a dot.
    QStringList entries = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    // The fixture's own database, formats and correspondence files live in the same folder and are
    // not part of what the save leaves behind.
    entries.removeAll(Engine::kDefaultDatabaseFile);
    entries.removeAll(Engine::kFormatsFile);
    entries.removeAll(Engine::kAnalogFile);
    entries.sort();
    // Only the live leftover and the invoice remain. The dead run's leftover is gone, and the save
    // left no temporary file of its own.
    EXPECT_EQ(entries, QStringList({liveLeftover, QStringLiteral("чисто.xls")}));
    // The mask 0x7077 keeps the owner, group and other bits and drops Qt's "user" bits, which
    // depend on the process running the test.
    EXPECT_EQ(QFile::permissions(SourceFile) & 0x7077, permissions) << "owner, group and others as before";
    EXPECT_EQ(nameColours(SourceFile, 1), QList<int>({kFoundColorInOffice}));
}

TEST_F(AnalysisWindow, WithoutTheOfficeSuiteTheClerkReadsWhatToInstall) {
    SourceFile = folder.write(QStringLiteral("любая.xls"), "not read");
    useFormat(invoiceFormat(false, false));
    const QString program = office::programPath();
    // A program path inside a folder that does not exist, so starting the office must fail.
    office::setProgramPath(folder.file(QStringLiteral("нет/soffice.bin")));
    analyse();
    // Restored before the assertions, so a failing check cannot leave later tests without their
    // office.
    office::setProgramPath(program);
    ASSERT_EQ((*ui)->errors.size(), 1);
    EXPECT_TRUE((*ui)->errors[0].startsWith(kindExplanation(ErrorKind::OfficeMissing)))
        << (*ui)->errors[0].toStdString();
    EXPECT_EQ(bytesOf(SourceFile), QByteArray("not read"));
}

TEST_F(AnalysisWindow, ASecondAnalysisStartsFromEmptyGrids) {
    SourceFile = folder.file(QStringLiteral("дважды.ods"));
    writeInvoice(SourceFile, {kHeader,
                              {QStringLiteral("4607001234567"), QStringLiteral("Молоко"),
                               QStringLiteral("шт"), QStringLiteral("1"), 1.0},
                              {QStringLiteral("1"), QStringLiteral("Нет"), QStringLiteral("шт"),
                               QStringLiteral("1"), 1.0}});
    useFormat(invoiceFormat(false, false));
    // The second pass must start over rather than add to the first pass's lines.
    analyse();
    analyse();
    EXPECT_EQ(found().size(), 1);
    EXPECT_EQ(notFound().size(), 1);
    // Three rows: the header row 0, the one found line, and the trailing empty row the grid keeps
    // after its lines.
    EXPECT_EQ(window->sg1()->rowCount(), 3);
}

TEST_F(AnalysisWindow, ClosingDuringARunStopsItLeavesTheFileAndClosesAfter) {
    SourceFile = folder.file(QStringLiteral("длинная.ods"));
    QList<Row> rows = {kHeader};
    // Twenty lines, so the run is still going when the close arrives.
    for (int i = 0; i < 20; ++i)
        rows << Row{QStringLiteral("4607001234567"), QStringLiteral("Молоко"), QStringLiteral("шт"),
                    QStringLiteral("1"), 1.0};
    writeInvoice(SourceFile, rows);
    const QByteArray before = bytesOf(SourceFile);
    useFormat(invoiceFormat(false, false));
    int lines = 0;
    // Stays true only while every message-processing call sees all three commands disabled.
    bool commandsOffDuringRun = true;
    (*ui)->onProcessMessages = [&] {
        commandsOffDuringRun = commandsOffDuringRun &&
                               !control<QPushButton>(window.get(), "btnAnalis")->isEnabled() &&
                               !control<QPushButton>(window.get(), "Button2")->isEnabled() &&
                               !control<QPushButton>(window.get(), "BtnCreateZagr")->isEnabled();
        // The third call presses the close button in the middle of the run.
        if (++lines == 3)
            control<QPushButton>(window.get(), "Button3")->click(); // "Закрыть"
    };
    window->show();
    analyse();
    EXPECT_TRUE(commandsOffDuringRun);
    // At most four calls: the run notices the close at the next line and stops.
    EXPECT_LE(lines, 4) << "stopped at the next line";
    // The window closes only after the run has stopped, which is why it is already hidden once
    // analyse() returns.
    EXPECT_FALSE(window->isVisible()) << "closed once the run stopped";
    EXPECT_FALSE(window->busy());
    // A stopped run leaves no lines and leaves the file unchanged.
    EXPECT_TRUE(found().isEmpty());
    EXPECT_EQ(bytesOf(SourceFile), before);
    EXPECT_EQ(office::runningOffices(), 0);
    EXPECT_TRUE((*ui)->errors.isEmpty());
}

TEST_F(AnalysisWindow, AMistypedColumnIsReportedBeforeTheOfficeIsAsked) {
    SourceFile = folder.write(QStringLiteral("любая.xls"), "not read");
    ImportFormat f = invoiceFormat(false, false);
    // A Cyrillic letter where a column letter belongs. It must be reported by its field name
    // before any office is started.
    f.Fname = QStringLiteral("Б");
    useFormat(f);
    analyse();
    ASSERT_EQ((*ui)->errors.size(), 1);
    EXPECT_TRUE((*ui)->errors[0].contains(QStringLiteral("«Наименование»")))
        << (*ui)->errors[0].toStdString();
    EXPECT_TRUE(window->document()->ServiceManager.isEmpty()) << "no office was started";
    EXPECT_EQ(bytesOf(SourceFile), QByteArray("not read"));
}

// Settings the pass can't work with are refused before the office opens the invoice.
struct RefusedSetting {
    // One refused setting: a test name, the MatchField and first-row texts to try, and a fragment
    // the error must contain.
    const char* name;
    QString matchField;
    QString firstRow;
    QString fragment; // in the message
};

// Gives failure messages the case's name instead of raw bytes.
void PrintTo(const RefusedSetting& c, std::ostream* out) {
    *out << c.name;
}

class RefusedBeforeTheOffice : public AnalysisWindow, public ::testing::WithParamInterface<RefusedSetting> {};

TEST_P(RefusedBeforeTheOffice, TheInvoiceIsNeitherOpenedNorChanged) {
    const RefusedSetting& c = GetParam();
    SourceFile = folder.file(QStringLiteral("накладная.ods"));
    writeInvoice(SourceFile, {kHeader,
                              {QStringLiteral("4607001234567"), QStringLiteral("Молоко"),
                               QStringLiteral("шт"), 2.0, 100.0}});
    const QByteArray before = bytesOf(SourceFile);
    ImportFormat f = invoiceFormat(false, false);
    // Frow is the first-row text exactly as typed, blanks included.
    f.Frow = c.firstRow;
    useFormat(f);
    // MatchField is the shared setting naming the catalog column the pass matches on.
    MatchField = c.matchField;
    // The office round-trip counter, taken just before the pass. Being equal after it proves the
    // office was never called.
    const uint64_t callsBefore = office::roundTrips();
    analyse();
    ASSERT_EQ((*ui)->errors.size(), 1);
    EXPECT_TRUE((*ui)->errors[0].contains(c.fragment)) << (*ui)->errors[0].toStdString();
    // A raw English conversion message must not reach the clerk.
    EXPECT_FALSE((*ui)->errors[0].contains(QStringLiteral("valid"))) << "no English conversion error";
    EXPECT_EQ(office::roundTrips(), callsBefore) << "the office was asked: the invoice was loaded";
    EXPECT_TRUE(found().isEmpty());
    EXPECT_TRUE(notFound().isEmpty());
    EXPECT_EQ(bytesOf(SourceFile), before);
    EXPECT_TRUE(lockFiles(folder).isEmpty());
}

// Two kinds of identifier setting are refused: an empty one, and "NAME". Two kinds of first row
// are refused: text that is no number ("2-й") and zero with blanks around it (" 0 ").
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedBeforeTheOffice,
    ::testing::Values(RefusedSetting{"NoKindOfIdentifier", "", "2", "вид идентификатора"},
                      RefusedSetting{"ANameThatIsNoCatalogColumn", "NAME", "2", "вид идентификатора"},
                      RefusedSetting{"AFirstRowThatIsNoNumber", "SCOD", "2-й", "«Первая строка»"},
                      RefusedSetting{"AFirstRowOfZero", "SCOD", " 0 ", "«Первая строка»"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnalysisWindow, AFirstRowTypedWithBlanksAroundIsTheNumber) {
    SourceFile = folder.file(QStringLiteral("накладная.xls"));
    writeInvoice(
        SourceFile,
        {kHeader,
         {QStringLiteral("4607001234567"), QStringLiteral("Молоко"), QStringLiteral("шт"), 2.0, 100.0},
         {QStringLiteral("4607009999999"), QStringLiteral("Нет такого"), QStringLiteral("шт"), 1.0, 5.0}});
    ImportFormat f = invoiceFormat(false, false);
    // The blanks are trimmed, so the first row is 3. Sheet row 2, Молоко, is skipped, and row 3
    // becomes the only line.
    f.Frow = QStringLiteral(" 3 ");
    useFormat(f);
    analyse();
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    EXPECT_TRUE(found().isEmpty()) << "row 2 lies above the first row";
    ASSERT_EQ(notFound().size(), 1);
    EXPECT_TRUE(notFound()[0].startsWith(QStringLiteral("1||4607009999999|Нет такого|")))
        << notFound()[0].toStdString();
}

// ---- HTML table files

QByteArray htmlTable(const QList<QStringList>& rows) {
    // Each row sits on its own CRLF-terminated line, and each cell is wrapped in a font tag, so
    // the reader has to look through markup inside cells.
    QByteArray html = "<html><body><table>\r\n";
    for (const QStringList& row : rows) {
        html += "<tr>";
        for (const QString& c : row)
            html += "<td><font size=2>" + c.toUtf8() + "</font></td>";
        html += "</tr>\r\n";
    }
    return html + "</table></body></html>\r\n";
}

QByteArray inCp1251(const QByteArray& utf8) {
    // Converts the UTF-8 text to cp1251, so a test can store a cp1251 file.
    return utf8ToCp1251(utf8);
}

class HtmlAnalysis : public AnalysisWindow {
protected:
    void SetUp() override {
        AnalysisWindow::SetUp();
        // A format with only Frow, FDF and FKP set, each to "1".
        ImportFormat f;
        f.Frow = QStringLiteral("1");
        f.FDF = QStringLiteral("1");
        f.FKP = QStringLiteral("1");
        useFormat(f);
        // MatchField starts as "ARTICUL". The first HTML test checks that the pass changes it.
        MatchField = QStringLiteral("ARTICUL");
    }
};

TEST_F(HtmlAnalysis, TheTablesInnerRowsBecomeFoundLinesByBarcode) {
    const QStringList header = {"Штрихкод", "Товар", "Ед", "Кол", "Цена", "Сумма"};
    SourceFile = folder.write(QStringLiteral("прайс.htm"),
                              inCp1251(htmlTable({header,
                                                  {"4607001234567", "Молоко «Домик»", "шт", "3", "x", "150"},
                                                  {"4607001234574", "Кефир", "шт", "2", "x", "5"},
                                                  {"123", "Нет в каталоге", "кг", "0,5", "x", "1,5"},
                                                  {"Итого", "", "", "", "", "156,5"}})));
    analyse();
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    // After the pass, MatchField is "SCOD", whatever it was before.
    EXPECT_EQ(MatchField, QStringLiteral("SCOD"));
    // The reader gives the table's text in lower case.
    EXPECT_EQ(found(), QStringList({"1|4607001234567|4607001234567|молоко «домик»|шт|3|50|150||",
                                    "2|4607001234574|4607001234574|кефир|шт|2|2,5|5||",
                                    "3|123|123|нет в каталоге|кг|0,5|3|1,5||"}));
    EXPECT_TRUE(notFound().isEmpty());
    // An HTML pass gives only "ГОТОВО!": no completion message and no note about colouring.
    EXPECT_EQ((*ui)->messages, QStringList({"ГОТОВО!"}));
    EXPECT_EQ(status(), QStringLiteral("ГОТОВО!"));
}

TEST_F(HtmlAnalysis, ShortTablesGiveNoLinesEvenAfterALongerOne) {
    // Seven rows: the first and the last are left out, so 5 lines remain.
    SourceFile = folder.write(QStringLiteral("длинная.htm"), htmlTable({{"h"},
                                                                        {"1", "a", "b", "1", "", "1"},
                                                                        {"2", "a", "b", "1", "", "1"},
                                                                        {"3", "a", "b", "1", "", "1"},
                                                                        {"4", "a", "b", "1", "", "1"},
                                                                        {"5", "a", "b", "1", "", "1"},
                                                                        {"f"}}));
    analyse();
    EXPECT_EQ(found().size(), 5);
    for (const QList<QStringList>& table :
         {QList<QStringList>{{"h"}, {"f"}}, QList<QStringList>{{"h"}},
          QList<QStringList>{{"h"}, {"1", "a", "b", "1", "", "1"}, {"f"}}}) {
        (*ui)->messages.clear();
        SourceFile = folder.write(QStringLiteral("короткая.htm"), htmlTable(table));
        analyse();
        EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
        // Lines are the rows less two, never below zero: 2 rows give 0, 1 row gives max(0, -1) =
        // 0, and 3 rows give 1. The longer table before leaves nothing behind.
        EXPECT_EQ(found().size(), std::max(0, int(table.size()) - 2));
        EXPECT_EQ((*ui)->messages, QStringList({"ГОТОВО!"}));
    }
}

TEST_F(HtmlAnalysis, Utf8FilesAreReadAsUtf8) {
    const QList<QStringList> table = {{"h"}, {"1", "Сыр «Российский»", "кг", "2", "", "10"}, {"f"}};
    // The same table four ways: with a byte order mark, with an http-equiv meta charset, with a
    // short meta charset, and in cp1251 without any mark.
    const QByteArray files[] = {
        "\xEF\xBB\xBF" + htmlTable(table),
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"></head>" +
            htmlTable(table),
        "<meta charset=\"utf-8\">" + htmlTable(table),
        inCp1251(htmlTable(table)),
    };
    for (const QByteArray& bytes : files) {
        SourceFile = folder.write(QStringLiteral("utf8.htm"), bytes);
        analyse();
        ASSERT_EQ(found().size(), 1);
        // Row 1 is the first line and column 3 the name. The text must be identical for every
        // encoding.
        EXPECT_EQ(stringgrid::cell(window->sg1(), 1, 3), QStringLiteral("сыр «российский»"))
            << "the reader gives the table's text in lower case";
    }
}

TEST_F(HtmlAnalysis, ALineThatIsNotANumberStopsWithItsRowAndLeavesNoLines) {
    // The quantity in table row 3 is not a number.
    SourceFile = folder.write(QStringLiteral("плохая.htm"), htmlTable({{"h"},
                                                                       {"1", "a", "b", "1", "", "1"},
                                                                       {"2", "a", "b", "два", "", "1"},
                                                                       {"3", "a", "b", "0", "", "1"},
                                                                       {"f"}}));
    analyse();
    ASSERT_EQ((*ui)->errors.size(), 1);
    // The error names table row 3 (the header is row 1), and the valid line before it is not kept
    // either.
    EXPECT_TRUE((*ui)->errors[0].startsWith(QStringLiteral("Строка 3 таблицы")))
        << (*ui)->errors[0].toStdString();
    EXPECT_TRUE(found().isEmpty());
}

// A file that is no HTML table (a spreadsheet chosen for an HTML format, a missing file) is named in
// Russian; the reader's own words follow as details.
TEST_F(HtmlAnalysis, AFileThatIsNoHtmlTableIsNamedInRussian) {
    const struct {
        QString file;
        // An empty content means the file is never written, so the path names a missing file.
        QByteArray content; // empty: no such file
        QString expected;
    } cases[] = {
        {QStringLiteral("накладная.xls"), QByteArray("\xD0\xCF\x11\xE0 not a table", 22),
         QStringLiteral("не похож на HTML-таблицу накладной")},
        {QStringLiteral("нет такого.htm"), QByteArray(), QStringLiteral("не удалось прочитать")},
    };
    for (const auto& c : cases) {
        // A missing file is only named; an existing one is written with its content.
        SourceFile = c.content.isEmpty() ? folder.file(c.file) : folder.write(c.file, c.content);
        (*ui)->errors.clear();
        analyse();
        ASSERT_EQ((*ui)->errors.size(), 1);
        // Only the first paragraph is checked. The reader's own details follow after the blank
        // line.
        const QString first = (*ui)->errors[0].section(QStringLiteral("\n\n"), 0, 0);
        // The message shows the path with native separators, between «».
        EXPECT_TRUE(first.startsWith(QStringLiteral("Файл «%1» ").arg(QDir::toNativeSeparators(SourceFile))))
            << first.toStdString();
        EXPECT_TRUE(first.contains(c.expected)) << first.toStdString();
        EXPECT_TRUE(found().isEmpty());
    }
}

// ---- the window itself

// The texts the header sections of a widget are painted with, as the clerk sees them.
class HeaderTexts : public QProxyStyle {
public:
    // Mutable because drawControl is const but must record what it paints.
    mutable QStringList painted;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        // Records each header section's text in the order it is painted.
        if (element == CE_Header)
            if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option))
                painted << header->text;
        // Painting still goes on as usual, so the grab looks as the clerk would see it.
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

// Scrolled to its last lines, each grid still shows its header row along the top and the line numbers
// down its side; the header row stays the grid's row 0 for every reader.
TEST_F(AnalysisWindow, TheGridsKeepTheirHeaderRowAndLineNumbersInViewWhenScrolled) {
    const struct {
        QTableWidget* grid;
        QStringList headers;
    } cases[] = {
        {window->sg1(),
         {"Наш ID", "ID Контрагента", "Наименование", "Ед", "Кол-во", "Цена", "Сумма", "ГТД", "Страна"}},
        {window->sg2(), {"Наш ID", "ID Контрагента", "Наименование", "Ед", "Кол-во", "Цена", "Сумма", "Вид"}},
    };
    for (const auto& c : cases) {
        QList<QStringList> lines;
        // 300 lines of four cells each: number, empty ID, counterparty code and name.
        for (int i = 1; i <= 300; ++i)
            lines << QStringList{QString::number(i), "", "К-" + QString::number(i),
                                 "Товар " + QString::number(i)};
        stringgrid::appendLines(c.grid, lines);
    }
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grid->objectName().toStdString());
        QTableWidget* grid = c.grid;
        grid->scrollToBottom();
        // A one-millisecond wait lets the scroll be processed before rowAt is asked.
        QTest::qWait(1);
        ASSERT_GT(grid->rowAt(0), 250) << "scrolled to the last lines";

        HeaderTexts top, side, corner;
        // The table's corner button is a direct QAbstractButton child of the view.
        QWidget* cornerCell = grid->findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_TRUE(cornerCell);
        // The recording styles are set only for the grab, which paints at once. They are reset to
        // nullptr before the stack styles are destroyed, so no widget is left holding a dead
        // style.
        grid->horizontalHeader()->setStyle(&top);
        grid->verticalHeader()->setStyle(&side);
        cornerCell->setStyle(&corner);
        grid->grab();
        grid->horizontalHeader()->setStyle(nullptr);
        grid->verticalHeader()->setStyle(nullptr);
        cornerCell->setStyle(nullptr);

        EXPECT_EQ(corner.painted, QStringList{"№"});
        EXPECT_EQ(top.painted, c.headers);
        ASSERT_FALSE(side.painted.isEmpty());
        // The last two side sections are "300" and the empty trailing row.
        EXPECT_EQ(side.painted.mid(side.painted.size() - 2), QStringList({"300", ""}))
            << "then the empty row";
        // Line n sits in row n, so the first side section painted carries the number of the top
        // visible row.
        EXPECT_EQ(side.painted.first(), QString::number(grid->rowAt(0)));
        // Along the top and down the side of the lines, as the header row and column stood.
        EXPECT_EQ(grid->horizontalHeader()->height(), 18);
        EXPECT_EQ(grid->verticalHeader()->width(), 25);
        EXPECT_EQ(grid->viewport()->mapTo(grid, QPoint(0, 0)),
                  QPoint(grid->frameWidth() + 25, grid->frameWidth() + 18));

        EXPECT_EQ(stringgrid::cell(grid, 0, 3), "Наименование");
        EXPECT_EQ(stringgrid::cell(grid, 300, 0), "300");
        EXPECT_EQ(stringgrid::lineCount(grid), 300);

        // A new analysis starts the grid over: the header row stays out of the lines.
        stringgrid::removeLines(grid);
        stringgrid::appendLine(grid, {"1", "", "К-1", "Товар 1"});
        // After removeLines and one new line, row 0 stays hidden and row 1 is shown, so the view's
        // top row is the first line.
        EXPECT_TRUE(grid->isRowHidden(0));
        EXPECT_FALSE(grid->isRowHidden(1));
        QTest::qWait(1);
        EXPECT_EQ(grid->rowAt(0), 1);
    }
}

// Tab from a grid goes on to the next control instead of through the grid's cells.
TEST_F(AnalysisWindow, TabLeavesEachGridForTheNextControl) {
    // Two lines, so the current cell can sit on a real cell.
    stringgrid::appendLines(window->sg1(), {{"1", "A", "B", "C"}, {"2", "D", "E", "F"}});
    window->show();
    // Keyboard focus is given only to a window that is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    for (QTableWidget* grid : {window->sg1(), window->sg2()}) {
        SCOPED_TRACE(grid->objectName().toStdString());
        grid->setFocus();
        grid->setCurrentCell(1, 1);
        ASSERT_TRUE(grid->hasFocus());
        QTest::keyClick(grid, Qt::Key_Tab);
        EXPECT_FALSE(grid->hasFocus());
        // Tab moved the focus but not the current cell.
        EXPECT_EQ(grid->currentColumn(), 1) << "the cursor stays in its cell";
    }
}

// The window laid out anew when the clerk resizes it: the grids take the room, nothing a clerk works
// with is cut at the smallest size, and at the laid-out size every control is where it was laid out.
TEST_F(AnalysisWindow, EnlargedTheGridsGrowShrunkNothingIsCutAndAtItsSizeNothingMoves) {
    // The geometries before the window is shown are the laid-out ones that every later comparison
    // uses.
    const QStringList laidOut = controlGeometries(window.get());
    const QSize size = window->size();
    ASSERT_EQ(size, QSize(1018, 637));
    const QSize sg1 = window->sg1()->size(), sg2 = window->sg2()->size();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(controlGeometries(window.get()), laidOut);

    const QSize more(400, 300);
    window->resize(size + more);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == size + more; }, 1000));
    // The full extra width goes to each grid, and the extra height is shared between them, at
    // least 100 each.
    EXPECT_EQ(window->sg1()->width(), sg1.width() + more.width());
    EXPECT_EQ(window->sg2()->width(), sg2.width() + more.width());
    EXPECT_EQ(window->sg1()->height() + window->sg2()->height(), sg1.height() + sg2.height() + more.height());
    EXPECT_GE(window->sg1()->height(), sg1.height() + 100);
    EXPECT_GE(window->sg2()->height(), sg2.height() + 100);
    EXPECT_EQ(controlsCut(window.get()), QStringList());

    // The request is smaller than allowed, so the window settles at its minimum size.
    window->resize(100, 100); // as small as the window lets itself be made
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == window->minimumSize(); }, 1000));
    EXPECT_EQ(controlsCut(window.get()), QStringList());
    for (QTableWidget* grid : {window->sg1(), window->sg2()})
        EXPECT_GE(grid->viewport()->height(), 3 * 18) << "room for a few lines";

    window->resize(size);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == size; }, 1000));
    // Back at the laid-out size, every control is exactly where it started.
    EXPECT_EQ(controlGeometries(window.get()), laidOut);
}

// What the status line shows as the window shows it.
class PaintedTexts : public QObject {
public:
    // Watches only the one label, and is installed on it when the watcher is made.
    explicit PaintedTexts(QLabel* label) : label_(label) { label->installEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A text is recorded when the label paints it, unless it repeats the last one recorded:
        // paints of "A", "A", "B" record "A", "B".
        if (watched == label_ && event->type() == QEvent::Paint &&
            (texts.isEmpty() || texts.last() != label_->text()))
            texts << label_->text();
        // Returning false lets the label paint as usual.
        return false;
    }

private:
    QLabel* label_;
};

// The status line says that the office is starting while it starts (the window can't paint meanwhile),
// then how far the lines are.
TEST_F(AnalysisWindow, TheStatusLineTellsTheOfficeIsStartingAndHowFarTheLinesAre) {
    SourceFile = folder.file(QStringLiteral("строки.ods"));
    writeInvoice(SourceFile, {kHeader,
                              {QStringLiteral("4607001234567"), QStringLiteral("Молоко"),
                               QStringLiteral("шт"), QStringLiteral("1"), 1.0},
                              {QStringLiteral("4607009999999"), QStringLiteral("Нет такого"),
                               QStringLiteral("шт"), QStringLiteral("1"), 1.0},
                              {QStringLiteral("4607001234574"), QStringLiteral("Кефир"), QStringLiteral("шт"),
                               QStringLiteral("1"), 1.0}});
    useFormat(invoiceFormat(false, false));
    // No office runs yet, so the first pass has to start one.
    ASSERT_EQ(office::processId(), -1);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Installed after the window is exposed, so the paints recorded are those of the pass.
    PaintedTexts painted(control<QLabel>(window.get(), "statlb"));
    QStringList betweenLines;
    (*ui)->onProcessMessages = [&] { betweenLines << status(); };
    analyse();
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    ASSERT_FALSE(painted.texts.isEmpty());
    // The starting text must have been painted before the office start blocked the window.
    EXPECT_EQ(painted.texts.first(), QStringLiteral("Запуск офисного пакета…"));
    // The first line is shown at once, with its sheet row of the four the sheet uses.
    EXPECT_TRUE(betweenLines.contains(QStringLiteral("Строка 2 из 4: Молоко")))
        << betweenLines.join("\n").toStdString();
    EXPECT_EQ(status(), QStringLiteral("ГОТОВО!"));

    // An office already running is not started again, and the status line does not say so.
    office::setKeepIdle(true);
    // The destructor ends the idle office and turns keep-idle off even when an assertion leaves
    // the test early.
    struct EndIdle {
        ~EndIdle() {
            office::endIdle();
            office::setKeepIdle(false);
        }
    } endIdle;
    // This pass starts the office and keeps it, and the next pass joins it.
    analyse();
    ASSERT_NE(office::processId(), -1);
    painted.texts.clear();
    analyse();
    EXPECT_FALSE(painted.texts.contains(QStringLiteral("Запуск офисного пакета…")))
        << painted.texts.join("\n").toStdString();
    EXPECT_EQ(status(), QStringLiteral("ГОТОВО!"));
}

TEST_F(HtmlAnalysis, TheStatusLineCountsTheTablesLines) {
    QList<QStringList> rows = {{"Штрихкод", "Товар", "Ед", "Кол", "Цена", "Сумма"}};
    for (int i = 1; i <= 5; ++i)
        rows << QStringList{
            "46070012345" + QString::number(60 + i), "Товар " + QString::number(i), "шт", "1", "x", "2"};
    rows << QStringList{"Итого", "", "", "", "", "10"};
    SourceFile = folder.write(QStringLiteral("строки.htm"), inCp1251(htmlTable(rows)));
    QStringList betweenLines;
    (*ui)->onProcessMessages = [&] { betweenLines << status(); };
    analyse();
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    EXPECT_EQ(found().size(), 5);
    // The count is the five inner rows; the header and "Итого" are left out. The name appears in
    // lower case, as the reader gives it.
    EXPECT_TRUE(betweenLines.contains(QStringLiteral("Строка 1 из 5: товар 1")))
        << betweenLines.join("\n").toStdString();
    EXPECT_EQ(status(), QStringLiteral("ГОТОВО!"));
}

// ---- from the main window

TEST_F(AnalysisWindow, ChoosingASpreadsheetStartsTheOfficeAheadAndTheAnalysisUsesIt) {
    SourceFile = folder.file(QStringLiteral("заранее.ods"));
    writeInvoice(SourceFile, {kHeader,
                              {QStringLiteral("4607001234567"), QStringLiteral("Молоко"),
                               QStringLiteral("шт"), QStringLiteral("1"), 1.0}});
    ASSERT_EQ(office::runningOffices(), 0);
    useFormat(invoiceFormat(false, false));
    (*ui)->fileAnswers << SourceFile;
    MainFm->findChild<QPushButton*>(QStringLiteral("Button2"))->click();
    // Read at once after the main window's choice: an office must already be starting in the
    // background.
    const qint64 warm = office::processId();
    EXPECT_NE(warm, -1) << "started at once, in the background";
    QList<qint64> during;
    (*ui)->onProcessMessages = [&] { during << office::processId(); };
    analyse();
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    EXPECT_EQ(found().size(), 1);
    ASSERT_FALSE(during.isEmpty());
    // The first process seen during the pass is the one started ahead.
    EXPECT_EQ(during.first(), warm) << "the analysis joined the office started ahead, not a second one";
    // With keep-idle off, the office started ahead ends with the pass.
    EXPECT_EQ(office::runningOffices(), 0);
}

// The program keeps its office once started: a new analysis of the same file, without choosing it
// again, finds the office running, and nothing of the file stays open in it.
TEST_F(AnalysisWindow, KeptIdleTheOfficeServesEveryCommandAfterTheFirst) {
    SourceFile = folder.file(QStringLiteral("снова.xls"));
    writeInvoice(SourceFile, {kHeader,
                              {QStringLiteral("4607001234567"), QStringLiteral("Молоко"),
                               QStringLiteral("шт"), QStringLiteral("1"), 1.0}});
    ASSERT_EQ(office::runningOffices(), 0);
    office::setKeepIdle(true);
    struct EndIdle {
        ~EndIdle() {
            office::endIdle();
            office::setKeepIdle(false);
        }
    } endIdle;
    useFormat(invoiceFormat(false, false));
    (*ui)->fileAnswers << SourceFile;
    MainFm->findChild<QPushButton*>(QStringLiteral("Button2"))->click();
    const qint64 warm = office::processId();
    ASSERT_NE(warm, -1);
    QList<qint64> during;
    (*ui)->onProcessMessages = [&] { during << office::processId(); };
    analyse();
    analyse();
    // A new window, as when the analysis is opened again from the start tab, must still find the
    // same office.
    window = std::make_unique<TFmAnalis>(); // "Анализ..." on the start tab again
    analyse();
    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    EXPECT_EQ(found().size(), 1);
    // Every process ID seen during the three passes is the one started ahead.
    EXPECT_EQ(QSet<qint64>(during.begin(), during.end()), QSet<qint64>{warm}) << "one office for all three";
    EXPECT_EQ(office::runningOffices(), 1) << "kept, idle";
    EXPECT_TRUE(lockFiles(folder).isEmpty()) << "the invoice is closed";

    // Ending the idle office leaves none running and clears the process ID.
    office::endIdle();
    EXPECT_EQ(office::runningOffices(), 0);
    EXPECT_EQ(office::processId(), -1);
}

TEST_F(AnalysisWindow, ChoosingAnHtmlTableStartsNoOffice) {
    ImportFormat f;
    f.Frow = QStringLiteral("1");
    f.FDF = QStringLiteral("1");
    useFormat(f);
    (*ui)->fileAnswers << folder.write(QStringLiteral("прайс.htm"), "<table></table>");
    MainFm->findChild<QPushButton*>(QStringLiteral("Button2"))->click();
    EXPECT_EQ(office::processId(), -1);
}

TEST_F(AnalysisFixture, AnalysisOpensAModalWindowThatIsReleasedWhenClosed) {
    auto* predpr = MainFm->findChild<QComboBox*>(QStringLiteral("predpr"));
    auto* oper = MainFm->findChild<QComboBox*>(QStringLiteral("operator"));
    // Both main-window combo boxes are enabled and given text before the analysis command is
    // pressed.
    predpr->setEnabled(true);
    oper->setEnabled(true);
    predpr->setEditText(QStringLiteral("x"));
    oper->setEditText(QStringLiteral("y"));
    QString caption;
    bool modal = false;
    // The click blocks in the modal window's event loop. The zero timer fires inside that loop,
    // checks the window, and closes it so the click returns. An ASSERT here returns from the
    // lambda only.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(FmAnalis);
        caption = FmAnalis->windowTitle();
        modal = FmAnalis->isModal() && FmAnalis->isVisible();
        control<QPushButton>(FmAnalis, "Button3")->click();
    });
    MainFm->findChild<QPushButton*>(QStringLiteral("btnAnalis"))->click();
    EXPECT_EQ(caption, QStringLiteral("Поиск соответствий"));
    EXPECT_TRUE(modal);
    // A null FmAnalis after closing shows that the window was released when it closed.
    EXPECT_EQ(FmAnalis, nullptr);
}

} // namespace
