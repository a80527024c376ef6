// The spreadsheet document model against the real headless office, in a temporary profile.
#include "engine/readers/uOpenOffice.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/uno/OfficeServer.h"
#include "support/OfficeTestProfile.h"
#include "support/TempFolder.h"

#include <QFile>
#include <gtest/gtest.h>

// Test parameters as readable text in test names and messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << text.toStdString();
}
QT_END_NAMESPACE

namespace {

constexpr int32_t kFoundColor = 15780518; // a light sky blue as the desktop writes it (red lowest)
constexpr int32_t kFoundColorInOffice = 166 * 65536 + 202 * 256 + 240;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TemporaryOfficeProfile);

TOOCalcCell* cell(TOOCalc& calc, const QString& name) {
    return calc.Sheets()->Sheet(0)->Cell(name);
}

// Creates a spreadsheet: A1 a Cyrillic text, B1 the number 1.5, C1 a text; stores it under `path`.
void createInvoice(const QString& path) {
    TOOCalc calc;
    calc.SetConnected(true);
    ASSERT_TRUE(calc.Desktop.isDispatch()) << "the office did not start";
    calc.LoadDocument(QString(), {loHidden}, 0);
    cell(calc, QStringLiteral("A1"))->SetString(QStringLiteral("Молоко 3,2% «Домик»"));
    cell(calc, QStringLiteral("B1"))->CellObject.call(QStringLiteral("SetValue"), {1.5});
    cell(calc, QStringLiteral("C1"))->SetString(QStringLiteral("4607001234567"));
    calc.SaveDocumentAs(path, QString());
    calc.CloseDocument();
    calc.SetConnected(false);
}

class OfficeCalc : public ::testing::TestWithParam<QString> {
protected:
    TempFolder folder;
};

TEST_P(OfficeCalc, StoresReopensColoursInPlaceAndReadsTheColourBack) {
    const QString path = folder.file(QStringLiteral("Накладная №7") + GetParam());
    createInvoice(path);
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(office::runningOffices(), 0) << "closing the last document ends the office";

    TOOCalc calc;
    calc.SetConnected(true);
    calc.LoadDocument(path, {loHidden}, 0);
    ASSERT_TRUE(calc.Document.isDispatch());
    EXPECT_EQ(cell(calc, QStringLiteral("A1"))->GetString(), QStringLiteral("Молоко 3,2% «Домик»"));
    EXPECT_EQ(cell(calc, QStringLiteral("B1"))->GetString(), QStringLiteral("1,5"))
        << "Russian regional settings";
    EXPECT_EQ(cell(calc, QStringLiteral("B1"))->GetValue(), 1.5);
    EXPECT_EQ(cell(calc, QStringLiteral("C1"))->GetString(), QStringLiteral("4607001234567"));
    EXPECT_EQ(cell(calc, QStringLiteral("A2"))->GetString(), QString()) << "an empty cell ends the data";
    EXPECT_EQ(cell(calc, QStringLiteral("A2"))->GetValue(), 0.0);
    cell(calc, QStringLiteral("A1"))->SetCellBackColor(kFoundColor);
    calc.SaveDocumentAs(path, QString());
    calc.CloseDocument();
    EXPECT_TRUE(calc.ServiceManager.isEmpty());
    EXPECT_FALSE(QFile::exists(path + (GetParam() == ".xls" ? ".ods" : ".xls"))) << "saved in place";

    TOOCalc again;
    again.SetConnected(true);
    again.LoadDocument(path, {loHidden, loReadOnly}, 0);
    EXPECT_EQ(cell(again, QStringLiteral("A1"))->CellObject.get(QStringLiteral("CellBackColor")).toInt(),
              kFoundColorInOffice);
    EXPECT_EQ(cell(again, QStringLiteral("A1"))->GetString(), QStringLiteral("Молоко 3,2% «Домик»"));
    again.CloseDocument();
    EXPECT_EQ(office::runningOffices(), 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, OfficeCalc,
                         ::testing::Values(QStringLiteral(".xls"), QStringLiteral(".ods")),
                         [](const auto& info) { return info.param.mid(1).toStdString(); });

TEST(OfficeDocument, FileNamesWithCyrillicSpacesHashAndPercentOpen) {
    TempFolder folder;
    const QString names[] = {QStringLiteral("Счёт от поставщика.ods"), QStringLiteral("#12 накладная.ods"),
                             QStringLiteral("скидка 100%.ods"), QStringLiteral("a%20b.ods"),
                             QStringLiteral("вопрос?.ods")};
    TOOCalc calc;
    calc.SetConnected(true);
    for (const QString& name : names) {
        calc.LoadDocument(QString(), {loHidden}, 0);
        cell(calc, QStringLiteral("A1"))->SetString(name);
        calc.SaveDocumentAs(folder.file(name), QString());
        calc.Document.call(QStringLiteral("Close"), {true});
        ASSERT_TRUE(QFile::exists(folder.file(name))) << qPrintable(name);

        calc.LoadDocument(folder.file(name), {loHidden}, 0);
        EXPECT_EQ(cell(calc, QStringLiteral("A1"))->GetString(), name);
        calc.Document.call(QStringLiteral("Close"), {true});
    }
    calc.LoadDocument(QString(), {loHidden}, 0);
    calc.CloseDocument();
}

TEST(OfficeDocument, ATemplateOpensAsANewUntitledDocument) {
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("tovar.ods"));
    createInvoice(path);

    TOOCalc calc;
    calc.SetConnected(true);
    calc.LoadDocument(path, {loHidden, loAsTemplate}, 0);
    EXPECT_FALSE(calc.Document.call(QStringLiteral("HasLocation")).toBool());
    EXPECT_EQ(cell(calc, QStringLiteral("A1"))->GetString(), QStringLiteral("Молоко 3,2% «Домик»"));
    calc.CloseDocument();
}

TEST(OfficeDocument, ExportsAPdfCopyAndKeepsTheDocument) {
    TempFolder folder;
    TOOCalc calc;
    calc.SetConnected(true);
    calc.LoadDocument(QString(), {loHidden}, 0);
    cell(calc, QStringLiteral("A1"))->SetString(QStringLiteral("Отчёт"));
    calc.ExportToPDF(folder.file(QStringLiteral("отчёт.xls")));
    QFile pdf(folder.file(QStringLiteral("отчёт.xls.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    EXPECT_EQ(cell(calc, QStringLiteral("A1"))->GetString(), QStringLiteral("Отчёт"));
    calc.CloseDocument();
}

TEST(OfficeDocument, AMissingFileRaisesTheOfficesMessageAndKeepsThePreviousDocument) {
    TempFolder folder;
    TOOCalc calc;
    calc.SetConnected(true);
    calc.LoadDocument(QString(), {loHidden}, 0);
    const OleVariant previous = calc.Document;
    try {
        calc.LoadDocument(folder.file(QStringLiteral("нет такого.xls")), {loHidden}, 0);
        FAIL() << "loading a missing file must raise";
    } catch (const AutomationError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("type detection failed"))) << qPrintable(e.text());
        EXPECT_TRUE(e.text().contains(QStringLiteral("%20"))) << "the URL the office was given";
    }
    EXPECT_EQ(calc.Document, previous);
    calc.CloseDocument();
}

TEST(OfficeDocument, ClosingKeepsTheOfficeWhileAnotherDocumentIsOpen) {
    TOOCalc first;
    TOOCalc second;
    first.SetConnected(true);
    second.SetConnected(true);
    first.LoadDocument(QString(), {loHidden}, 0);
    second.LoadDocument(QString(), {loHidden}, 0);
    EXPECT_EQ(office::runningOffices(), 1) << "both connect to one office";

    second.CloseDocument();
    EXPECT_TRUE(second.Desktop.isDispatch()) << "the other document keeps the connection up";
    EXPECT_EQ(office::runningOffices(), 1);
    cell(first, QStringLiteral("A1"))->SetString(QStringLiteral("ещё работает"));
    EXPECT_EQ(cell(first, QStringLiteral("A1"))->GetString(), QStringLiteral("ещё работает"));

    first.CloseDocument();
    EXPECT_TRUE(first.Desktop.isEmpty());
    EXPECT_EQ(office::runningOffices(), 0);
}

TEST(OfficeDocument, DisconnectingWithoutClosingLeavesNoOfficeAndNoLockOnceTheLastReferenceGoes) {
    TempFolder folder;
    {
        // As the goods template job does: save, then disconnect without closing.
        TOOCalc calc;
        calc.SetConnected(true);
        calc.LoadDocument(QString(), {loHidden}, 0);
        cell(calc, QStringLiteral("A1"))->SetString(QStringLiteral("шаблон"));
        calc.SaveDocumentAs(folder.file(QStringLiteral("Tovar.ods")), QString());
        calc.SetConnected(false);
        EXPECT_EQ(office::runningOffices(), 1)
            << "the sheet and cell wrappers still hold the office's objects";
        EXPECT_TRUE(folder.entries().contains(QStringLiteral(".~lock.Tovar.ods#"))) << "the document is open";
    }
    EXPECT_EQ(office::runningOffices(), 0);
    EXPECT_EQ(folder.entries(), QStringList{QStringLiteral("Tovar.ods")});
}

TEST(OfficeDocument, TheMacroModeReachesTheOfficeSoSupplierMacrosNeverRun) {
    // A supplier file carrying a Basic module.
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("с макросом.ods"));
    TOOCalc calc;
    calc.SetConnected(true);
    calc.LoadDocument(QString(), {loHidden}, 0);
    calc.Document.get(QStringLiteral("BasicLibraries"))
        .call(QStringLiteral("CreateLibrary"), {QStringLiteral("Supplier")})
        .call(QStringLiteral("InsertByName"),
              {QStringLiteral("Module1"), QStringLiteral("Sub Main\nEnd Sub\n")});
    calc.SaveDocumentAs(path, QString());
    calc.Document.call(QStringLiteral("Close"), {true});

    const std::pair<uint8_t, bool> cases[] = {{0, false}, {4, true}}; // never; always without warning
    for (const auto& [mode, allowed] : cases) {
        calc.LoadDocument(path, {loHidden}, mode);
        EXPECT_EQ(calc.Document.get(QStringLiteral("AllowMacroExecution")).toBool(), allowed) << int(mode);
        calc.Document.call(QStringLiteral("Close"), {true});
    }
    calc.LoadDocument(QString(), {loHidden}, 0);
    calc.CloseDocument();
}

TEST(OfficeDocument, WithoutTheOfficeConnectingIsQuietAndLoadingRaisesInvalidVariantOperation) {
    office::setProgramPath(QStringLiteral("/nonexistent/program/soffice.bin"));
    TOOCalc calc;
    EXPECT_NO_THROW(calc.SetConnected(true));
    office::setProgramPath(QString());
    EXPECT_TRUE(calc.ServiceManager.isEmpty());
    EXPECT_TRUE(calc.Desktop.isEmpty());
    EXPECT_THROW(calc.LoadDocument(QString(), {loHidden}, 0), VariantError);
}

} // namespace
