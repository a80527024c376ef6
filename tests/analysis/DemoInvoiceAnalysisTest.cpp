// The demonstration invoices of mtimport-init --demo analysed as the clerk does it: written by the
// working-folder tool's own code into the fixture's demo folder, with the demo formats and correspondences.
#include "AnalysisFixture.h"
#include "DemoInvoices.h"
#include "DemoXlsxInvoice.h"
#include "engine/data/SelectionValues.h"
#include "engine/readers/uOpenOffice.h"
#include "gui/analysis/FmAnalisU.h"
#include "platform/automation/uno/OfficeServer.h"

#include <QLabel>
#include <QPushButton>

namespace {

// Background colour the analysis is expected to leave on a found line's cell. The three factors
// put one byte-sized component each into a single integer, so it compares directly with the cell's
// CellBackColor value.
constexpr int32_t kFoundColorInOffice = 166 * 65536 + 202 * 256 + 240;

// Takes the row's first fifteen texts, in order, as the format's fields, so a format row must hold
// at least fifteen entries.
ImportFormat formatOf(const QStringList& row) {
    return {row[0], row[1], row[2],  row[3],  row[4],  row[5],  row[6], row[7],
            row[8], row[9], row[10], row[11], row[12], row[13], row[14]};
}

// One demo invoice. It holds pointers to its file-name and supplier constants, the function giving
// its sheet rows, and how many lines must land in the found grid (sg1) and in the not-found grid
// (sg2).
struct DemoCase {
    const QString* fileName;
    const QString* supplier;
    QList<SheetRow> (*rows)();
    int found;
    int notFound;
};

class DemoInvoiceAnalysis : public AnalysisFixture, public ::testing::WithParamInterface<DemoCase> {};

TEST_P(DemoInvoiceAnalysis, FindsTheCatalogsGoodsAndColoursThemInTheSavedFile) {
    const DemoCase& c = GetParam();
    // The supplier decides what applies: only correspondences and format rows whose counterparty
    // equals KontrID are added.
    KontrID = *c.supplier;
    for (const DemoAnalog& analog : demoAnalogs())
        if (analog.kontrId == KontrID)
            addAnalog(analog.theirCode, analog.shopId);
    QList<QStringList> formats = demoFormatRows();
    // The xlsx demo's format row comes from its own function, so it is appended here to pass
    // through the same filter.
    formats << demoXlsxFormatRow();
    for (const QStringList& row : formats)
        if (row[0] == KontrID)
            useFormat(formatOf(row));
    // The invoice is written before the window exists, so the analysis reads this freshly written
    // file.
    SourceFile = folder.file(*c.fileName);
    writeSpreadsheet(SourceFile, c.rows());

    TFmAnalis window;
    window.findChild<QPushButton*>(QStringLiteral("btnAnalis"))->click();

    EXPECT_TRUE((*ui)->errors.isEmpty()) << (*ui)->errors.join("\n").toStdString();
    const QStringList found = gridLines(window.sg1());
    EXPECT_EQ(found.size(), c.found) << found.join("\n").toStdString();
    EXPECT_EQ(gridLines(window.sg2()).size(), c.notFound);
    for (const QString& line : found)
        EXPECT_FALSE(line.split(u'|')[1].isEmpty()) << "the shop's identifier: " << line.toStdString();
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("statlb"))->text(), QStringLiteral("ГОТОВО!"));

    // The saved file is reopened hidden and read-only in the office to read the colours the
    // analysis left.
    TOOCalc calc;
    calc.SetConnected(true);
    calc.LoadDocument(SourceFile, {loHidden, loReadOnly}, 0);
    int coloured = 0;
    // Data starts below the header in row 2 and spans found plus not-found lines. For the xls case
    // that is 6 + 2, so B2..B9 are checked and exactly 6 must be coloured.
    for (int row = 2; row < 2 + c.found + c.notFound; ++row)
        coloured += calc.Sheets()
                        ->Sheet(0)
                        ->Cell(QStringLiteral("B%1").arg(row))
                        ->CellObject.get(QStringLiteral("CellBackColor")) == OleVariant(kFoundColorInOffice);
    calc.CloseDocument();
    calc.SetConnected(false);
    EXPECT_EQ(coloured, c.found);
    EXPECT_EQ(office::runningOffices(), 0);
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoInvoiceAnalysis,
                         ::testing::Values(DemoCase{&kDemoXlsInvoice, &kDemoXlsSupplier, demoXlsRows, 6, 2},
                                           DemoCase{&kDemoOdsInvoice, &kDemoOdsSupplier, demoOdsRows, 4, 2},
                                           DemoCase{&kDemoXlsxInvoice, &kDemoXlsxSupplier, demoXlsxRows, 4,
                                                    1}),
                         [](const auto& info) {
                             // Test names follow the index in the Values list: 0 is xls, 1 is ods,
                             // and any later index is named xlsx.
                             return std::string(info.index == 0 ? "xls" : info.index == 1 ? "ods" : "xlsx");
                         });

} // namespace
