// The demonstration invoices of a demo working folder: written through the real office, matching the
// demo catalog and correspondences, with their formats; and what is made when the office is missing.
#include "DemoInvoices.h"
#include "DemoXlsxInvoice.h"
#include "SqliteFile.h"
#include "WorkingFolder.h"
#include "engine/analysis/HtmlTableReader.h"
#include "engine/readers/uOpenOffice.h"
#include "platform/automation/uno/OfficeServer.h"
#include "support/OfficeTestProfile.h"
#include "support/TempFolder.h"

#include <QFile>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Registering the environment in a static initializer makes it run around the whole test program;
// googletest takes ownership of the pointer.
const auto* const kProfile = ::testing::AddGlobalTestEnvironment(new TemporaryOfficeProfile);

QByteArray head(const QString& path, int bytes) {
    // An unreadable file gives an empty array, so comparisons fail instead of the test crashing.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(bytes) : QByteArray();
}

// The texts of the first sheet, rows 1..rows and columns A..columns, each row joined by "|".
QStringList sheetTexts(const QString& path, int rows, int columns) {
    // The office document is loaded hidden and read-only, and it is closed and disconnected before
    // returning, so no office is left running between calls.
    TOOCalc calc;
    calc.SetConnected(true);
    calc.LoadDocument(path, {loHidden, loReadOnly}, 0);
    QStringList lines;
    for (int r = 1; r <= rows; ++r) {
        QStringList cells;
        for (int c = 0; c < columns; ++c)
            cells << calc.Sheets()->Sheet(0)->Cell(QChar(u'A' + c) + QString::number(r))->GetString();
        // Every line carries columns - 1 separators even when cells are empty, so column() can
        // index any column up to columns - 1.
        lines << cells.join(u'|');
    }
    calc.CloseDocument();
    calc.SetConnected(false);
    return lines;
}

QString column(const QString& line, int index) {
    // The index must be below the number of fields the line was built with.
    return line.split(u'|')[index];
}

// One demo folder with invoices for the suite; the tests only read it.
class DemoInvoices : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new TempFolder;
        WorkingFolderOptions options;
        options.demo = true;
        options.invoices = true;
        // Notes are collected so a test can check that none were issued.
        options.note = [](const QString& text) { notes_ << text; };
        // created_ keeps the paths that createWorkingFolder reports as written.
        created_ = createWorkingFolder(folder_->path(), options);
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static QString file(const QString& name) { return folder_->file(name); }
    // Whether the demo catalog has a good with this barcode.
    static bool inCatalog(const QString& barcode) {
        SqliteFile db(file(kAccountingFileName));
        // The barcode goes into the query unquoted, so it must be digits only; exactly one match
        // counts as found.
        return db.value(QStringLiteral("select count(*) from mt37 where SCOD = %1").arg(barcode)).toInt() ==
               1;
    }

    static TempFolder* folder_;
    static QStringList created_;
    static QStringList notes_;
};

TempFolder* DemoInvoices::folder_ = nullptr;
QStringList DemoInvoices::created_;
QStringList DemoInvoices::notes_;

TEST_F(DemoInvoices, AreCreatedAsRealSpreadsheetsAndATableWithoutNotes) {
    // With a working office, generation must issue no notes.
    EXPECT_TRUE(notes_.isEmpty()) << notes_.join(u'\n').toStdString();
    for (const QString& name :
         {kDemoXlsInvoice, kDemoOdsInvoice, kDemoHtmlInvoice, kDemoCustomsFile, kDemoXlsxInvoice})
        EXPECT_TRUE(created_.contains(file(name))) << name.toStdString();
    for (const QString& name : {kDemoXlsInvoice, kDemoCustomsFile})
        EXPECT_EQ(head(file(name), 4), QByteArray("\xD0\xCF\x11\xE0")) << "an OLE2 (.xls) file";
    EXPECT_EQ(head(file(kDemoXlsxInvoice), 4), QByteArray("PK\x03\x04")) << "a zip package (.xlsx)";
    // The first 100000 bytes are searched for the name of the workbook part inside the package.
    EXPECT_TRUE(head(file(kDemoXlsxInvoice), 100000).contains("xl/workbook.xml"));
    // In a ZIP file the first entry's name starts right after the 30-byte local header, so an ODS
    // file shows "mimetype" at offset 30.
    EXPECT_EQ(head(file(kDemoOdsInvoice), 80).mid(30, 8), QByteArray("mimetype"));
    EXPECT_TRUE(head(file(kDemoOdsInvoice), 90).contains("application/vnd.oasis.opendocument.spreadsheet"));
    // Lock files left by the office would mean a document was not closed.
    EXPECT_EQ(folder_->entries().filter(QStringLiteral(".~lock")), QStringList());
    EXPECT_EQ(office::runningOffices(), 0);
}

TEST_F(DemoInvoices, XlsLinesAreTheCatalogsGoodsByBarcodeButTwo) {
    // Ten rows are the header, eight lines and one empty row that shows the invoice has ended.
    const QStringList lines = sheetTexts(file(kDemoXlsInvoice), 10, 7);
    EXPECT_EQ(lines[0], QStringLiteral("Штрих-код|Наименование|Ед.|Кол-во|Сумма|ГТД|Страна"));
    EXPECT_EQ(lines[9], QStringLiteral("||||||")) << "the invoice ends after eight lines";
    QStringList notFound;
    bool spacedBarcode = false;
    for (int i = 1; i <= 8; ++i) {
        const QString id = column(lines[i], 0);
        spacedBarcode = spacedBarcode || id.contains(u' ');
        // A copy is trimmed because id is const; spaces are removed before the catalog look-up, so
        // a spaced barcode still counts as found.
        if (!inCatalog(QString(id).remove(u' ')))
            notFound << column(lines[i], 1);
        // Column E, the sum, must be filled on every line.
        EXPECT_FALSE(column(lines[i], 4).isEmpty()) << lines[i].toStdString();
    }
    EXPECT_EQ(notFound.size(), 2) << notFound.join(u',').toStdString();
    EXPECT_TRUE(spacedBarcode) << "one barcode as some suppliers print it, with spaces";
    // The sum uses a no-break space as the thousands separator and a comma before the decimals.
    EXPECT_TRUE(lines.join(u'\n').contains(QStringLiteral("|42\u00A0000,00|"))) << "a grouped text sum";
    EXPECT_TRUE(lines.join(u'\n').contains(QStringLiteral("3/4''"))) << "a name with apostrophes";
}

TEST_F(DemoInvoices, CustomsFileNamesTheDairyLinesAsTheInvoiceDoes) {
    const QStringList invoice = sheetTexts(file(kDemoXlsInvoice), 9, 7);
    const QStringList customs = sheetTexts(file(kDemoCustomsFile), 10, 7);
    EXPECT_EQ(customs[9], QStringLiteral("||||||")) << "the file ends after eight lines";
    int declared = 0;
    for (int i = 1; i <= 8; ++i) {
        EXPECT_EQ(column(customs[i], 1), column(invoice[i], 1));
        // Column G holds the country; a line counts as imported when the country is not Russia.
        const bool imported = column(customs[i], 6) != QStringLiteral("Россия");
        // The customs column F must be filled exactly when the line is imported.
        EXPECT_EQ(column(customs[i], 5).isEmpty(), !imported) << customs[i].toStdString();
        // The bool adds 0 or 1.
        declared += imported;
    }
    EXPECT_EQ(declared, 3);
}

TEST_F(DemoInvoices, OdsCodesHaveCorrespondencesToCatalogGoodsButTwo) {
    // Eight rows are the header, six lines and an empty row.
    const QStringList lines = sheetTexts(file(kDemoOdsInvoice), 8, 5);
    EXPECT_EQ(lines[7], QStringLiteral("||||"));
    SqliteFile analogs(file(kAnalogFileName));
    int matched = 0;
    for (int i = 1; i <= 6; ++i) {
        const QString code = column(lines[i], 0);
        // The supplier id and the supplier's own code select the shop's good; no match gives an
        // empty string.
        const QString shopId = analogs
                                   .value(QStringLiteral("select AidTOV from db where AkontrID = '%1' and "
                                                         "AidTOVkontr = '%2'")
                                              .arg(kDemoOdsSupplier, code))
                                   .toString();
        if (shopId.isEmpty())
            continue;
        ++matched;
        // The corresponded id is looked up as a barcode in the catalog.
        EXPECT_TRUE(inCatalog(shopId)) << code.toStdString();
    }
    EXPECT_EQ(matched, 4);
    // The correspondence table holds exactly the four pairs found above.
    EXPECT_EQ(analogs.value(QStringLiteral("select count(*) from db")).toInt(), 4);
}

TEST_F(DemoInvoices, XlsxLinesAreTheCatalogsGoodsByArticleButOne) {
    const QStringList lines = sheetTexts(file(kDemoXlsxInvoice), 7, 5);
    EXPECT_EQ(lines[0], QStringLiteral("Артикул|Товар|Ед. изм.|Кол-во|Сумма, руб."));
    EXPECT_EQ(lines[6], QStringLiteral("||||")) << "the invoice ends after five lines";
    SqliteFile db(file(kAccountingFileName));
    int known = 0;
    for (int i = 1; i <= 5; ++i) {
        const QStringList cells = lines[i].split(u'|');
        // An unknown article gives an empty name, and its line is skipped.
        const QString name =
            db.value(QStringLiteral("select NAME from mt37 where ARTICUL = '%1'").arg(cells[0])).toString();
        if (name.isEmpty())
            continue;
        ++known;
        EXPECT_EQ(cells[1], name) << "the catalog's own name";
    }
    EXPECT_EQ(known, 4);
}

// The reader lower-cases the table's text.
TEST_F(DemoInvoices, HtmlTableReadsAsThreeLinesWithCyrillicNames) {
    TextGrid grid(5, 5);
    // The reader fills the grid and returns the number of rows read.
    const int rows = ReadHtmlTable(file(kDemoHtmlInvoice), grid);
    ASSERT_EQ(rows, 5) << "header, three lines, total";
    SqliteFile db(file(kAccountingFileName));
    for (int r = 1; r <= 3; ++r) {
        const QString barcode = grid.cell(r, 0);
        // Names are compared in lower case because the reader lowers the table's text.
        EXPECT_EQ(grid.cell(r, 1),
                  db.value(QStringLiteral("select NAME from mt37 where SCOD = %1").arg(barcode))
                      .toString()
                      .toLower());
    }
    EXPECT_EQ(grid.cell(4, 1), QStringLiteral("итого"));
}

TEST_F(DemoInvoices, FormatsDescribeEachInvoiceForItsSupplier) {
    SqliteFile formats(file(kFormatsFileName));
    // Rows are ordered by FKontrID, so the expected order follows the supplier ids; every value is
    // compared as text, and the HTML format has no column letters.
    EXPECT_EQ(formats.rows(
                  QStringLiteral("select FKontrID, Frow, Funic, Fname, Fed, Fkolvo, Fsum, FTD, Fart, FWho, "
                                 "FKP, FCountry, FDF, FNameF, FRowF from db order by FKontrID")),
              (QList<QStringList>{
                  {kDemoXlsSupplier, "2", "A", "B", "C", "D", "E", "F", "", "0", "1", "G", "", "B", "2"},
                  {kDemoOdsSupplier, "2", "A", "B", "C", "D", "E", "", "", "0", "0", "", "", "", ""},
                  {kDemoXlsxSupplier, "2", "A", "B", "C", "D", "E", "", "", "1", "1", "", "", "", ""},
                  {kDemoHtmlSupplier, "1", "", "", "", "", "", "", "", "0", "1", "", "1", "", ""},
              }));
    // Each belongs to an ordinary supplier: not one of the shop's own enterprises, not blacklisted.
    SqliteFile db(file(kAccountingFileName));
    // Each supplier id is inserted unquoted and must select exactly one row with HOME and BLACKLIS
    // both 0.
    for (const QString& supplier : {kDemoXlsSupplier, kDemoOdsSupplier, kDemoHtmlSupplier, kDemoXlsxSupplier})
        EXPECT_EQ(db.rows(QStringLiteral("select HOME, BLACKLIS from mt07 where NUMBER = %1").arg(supplier)),
                  (QList<QStringList>{{"0", "0"}}))
            << supplier.toStdString();
}

// Restores the office program path after a test that points it elsewhere.
class MissingOffice : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = office::programPath();
        // The path points at a file under the temporary folder that does not exist.
        office::setProgramPath(folder.file(QStringLiteral("no-office/soffice.bin")));
    }
    // TearDown runs even after a failed assertion, so later tests get the real office path back.
    void TearDown() override { office::setProgramPath(saved_); }
    TempFolder folder;

private:
    QString saved_;
};

TEST_F(MissingOffice, LeavesOutTheSpreadsheetsWithANoteAndMakesTheRest) {
    QStringList notes;
    WorkingFolderOptions options;
    options.demo = true;
    options.goodsCount = 20;
    options.invoices = true;
    options.note = [&](const QString& text) { notes << text; };
    // A Cyrillic subfolder that does not yet exist is passed as the working folder.
    const QString work = folder.file(QStringLiteral("склад"));
    const QStringList created = createWorkingFolder(work, options);
    // Only the databases and the HTML invoice are created, in this order.
    EXPECT_EQ(created, (QStringList{work + "/mt_formats.db", work + "/mt_analog.db",
                                    work + "/tarmeko_mt_all.db", work + "/" + kDemoHtmlInvoice}));
    ASSERT_EQ(notes.size(), 1);
    // The single note must start by naming all four missing files.
    EXPECT_TRUE(
        notes[0].startsWith(QStringLiteral("Демонстрационные накладные %1, %2, %3 и файл ГТД %4 не созданы")
                                .arg(kDemoXlsInvoice, kDemoOdsInvoice, kDemoXlsxInvoice, kDemoCustomsFile)))
        << notes[0].toStdString();
    EXPECT_TRUE(notes[0].contains(QStringLiteral("libreoffice-calc-nogui")));
    // QDir::Hidden also lists hidden files such as lock files; entryList sorts by name.
    EXPECT_EQ(QDir(work).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"mt_analog.db", "mt_formats.db", "tarmeko_mt_all.db", kDemoHtmlInvoice}));
    SqliteFile formats(work + "/mt_formats.db");
    // All four formats are still written, even for invoices that were left out.
    EXPECT_EQ(formats.value(QStringLiteral("select count(*) from db")).toInt(), 4);
}

TEST(DemoInvoiceNames, AnExistingInvoiceFileRefusesTheWholeFolderBeforeTheOfficeIsAsked) {
    TempFolder folder;
    // The existing file gets recognizable content so that the test can see it was not overwritten.
    const QString existing = folder.write(kDemoHtmlInvoice, "мой файл");
    WorkingFolderOptions options;
    options.demo = true;
    options.invoices = true;
    try {
        createWorkingFolder(folder.path(), options);
        // Returning without an exception is itself a failure.
        ADD_FAILURE() << "no refusal";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.text().contains(kDemoHtmlInvoice)) << e.text().toStdString();
    }
    // The refusal must leave the folder exactly as it was: no databases, and only the user's file.
    EXPECT_EQ(folder.entries(), QStringList{kDemoHtmlInvoice});
    EXPECT_EQ(head(existing, 100), QByteArray("мой файл"));
    EXPECT_EQ(office::runningOffices(), 0);
}

} // namespace
