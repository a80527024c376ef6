// Call sequences of the office wrappers against a recording automation server.
#include "RecordingServer.h"
#include "engine/readers/uOpenOffice.h"
#include "platform/automation/AutomationError.h"

#include <QDir>
#include <cmath>
#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << text.toStdString();
}
QT_END_NAMESPACE

namespace {

const QString kLoad = QStringLiteral("LoadComponentFromURL");

class OfficeCalls : public ::testing::Test {
protected:
    // A connected document with a loaded (recorded) document; the calls made so far are forgotten.
    void connectAndLoad(TOOCalc& calc) {
        calc.SetConnected(true);
        calc.LoadDocument(QStringLiteral("/data/in.xls"), {loHidden}, 0);
        server.calls.clear();
    }
    const RecordingServer::Call& lastCall(const QString& name) {
        for (auto it = server.calls.rbegin(); it != server.calls.rend(); ++it)
            if (it->name == name)
                return *it;
        throw std::runtime_error("no call " + name.toStdString());
    }
    RecordingServer server;
};

TEST_F(OfficeCalls, ConnectingCreatesTheDesktopThroughTheServer) {
    TOOCalc calc;
    EXPECT_TRUE(calc.ServiceManager.isEmpty());
    calc.SetConnected(true);
    ASSERT_EQ(server.callNames(), QStringList{"ServiceManager.CreateInstance"});
    EXPECT_EQ(server.calls[0].kind, CallKind::Method);
    EXPECT_EQ(server.calls[0].args, OleVariant::Array{QStringLiteral("com.sun.star.frame.Desktop")});
    EXPECT_EQ(RecordingServer::labelOf(calc.Desktop), "CreateInstance");
    EXPECT_EQ(RecordingServer::labelOf(calc.ServiceManager), "ServiceManager");

    calc.SetConnected(false);
    EXPECT_TRUE(calc.ServiceManager.isEmpty());
    EXPECT_TRUE(calc.Desktop.isEmpty());
    EXPECT_TRUE(calc.Document.isEmpty());
    EXPECT_EQ(server.calls.size(), 1u) << "disconnecting makes no call";
}

TEST_F(OfficeCalls, AFailedConnectIsQuietAndTheNextLoadRaisesInvalidVariantOperation) {
    for (bool failDesktop : {false, true}) {
        server.failToCreate = !failDesktop;
        if (failDesktop)
            server.failures.insert(QStringLiteral("CreateInstance"), QStringLiteral("no desktop"));
        TOOCalc calc;
        EXPECT_NO_THROW(calc.SetConnected(true));
        EXPECT_TRUE(calc.ServiceManager.isEmpty());
        EXPECT_TRUE(calc.Desktop.isEmpty());
        try {
            calc.LoadDocument(QStringLiteral("/data/in.xls"), {loHidden}, 0);
            FAIL() << "LoadDocument without a connection must raise";
        } catch (const VariantError& e) {
            EXPECT_EQ(e.text(), "Invalid variant operation");
        }
    }
}

TEST_F(OfficeCalls, LoadSendsOneRecordPerOptionInFixedOrderAndTheMacroModeLast) {
    struct Case {
        TLoadOptions options;
        uint8_t macroMode;
        QStringList records;
    };
    const Case cases[] = {
        {{}, 0, {"MacroExecutionMode=int:0"}},
        {{loHidden}, 0, {"Hidden=true", "MacroExecutionMode=int:0"}},
        {{loAsTemplate}, 0, {"AsTemplate=true", "MacroExecutionMode=int:0"}},
        {{loReadOnly, loHidden}, 0, {"Hidden=true", "ReadOnly=true", "MacroExecutionMode=int:0"}},
        {{loReadOnly, loAsTemplate, loHidden},
         4,
         {"Hidden=true", "AsTemplate=true", "ReadOnly=true", "MacroExecutionMode=int:4"}},
    };
    for (const Case& c : cases) {
        TOOCalc calc;
        calc.SetConnected(true);
        server.calls.clear();
        calc.LoadDocument(QStringLiteral("C:\\in dir\\a.xls"), c.options, c.macroMode);

        const auto& load = lastCall(kLoad);
        EXPECT_EQ(load.object, "CreateInstance");
        ASSERT_EQ(load.args.size(), 4);
        EXPECT_EQ(load.args[0], OleVariant(QStringLiteral("file://localhost/C:/in%20dir/a.xls")));
        EXPECT_EQ(load.args[1], OleVariant(QStringLiteral("_blank")));
        EXPECT_EQ(load.args[2], OleVariant(int32_t{0}));
        EXPECT_EQ(RecordingServer::propertyRecords(load.args[3]), c.records);
        EXPECT_EQ(RecordingServer::labelOf(calc.Document), kLoad);

        // Each record: a struct from the server, then its name, then its value.
        QStringList expected;
        for (int i = 0; i < c.records.size(); ++i)
            expected << "ServiceManager.Bridge_GetStruct"
                     << "Bridge_GetStruct.Name"
                     << "Bridge_GetStruct.Value";
        expected << "CreateInstance." + kLoad;
        EXPECT_EQ(server.callNames(), expected);
        EXPECT_EQ(server.calls[0].args,
                  OleVariant::Array{QStringLiteral("com.sun.star.beans.PropertyValue")});
        EXPECT_EQ(server.calls[1].kind, CallKind::PropertyPut);
    }
}

TEST_F(OfficeCalls, LoadWithoutFileNameOpensANewSpreadsheetUnconverted) {
    TOOCalc calc;
    calc.SetConnected(true);
    calc.LoadDocument(QString(), {}, 0);
    EXPECT_EQ(lastCall(kLoad).args[0], OleVariant(QStringLiteral("private:factory/scalc")));
}

TEST_F(OfficeCalls, AFailedLoadKeepsThePreviousDocument) {
    TOOCalc calc;
    connectAndLoad(calc);
    const OleVariant previous = calc.Document;
    server.failures.insert(kLoad, QStringLiteral("type detection failed"));
    try {
        calc.LoadDocument(QStringLiteral("/data/missing.xls"), {loHidden}, 0);
        FAIL();
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.text(), "type detection failed");
    }
    EXPECT_EQ(calc.Document, previous);
}

TEST_F(OfficeCalls, SaveChoosesFilterAndFileNameFromExtensionAndFormatName) {
    struct Case {
        QString formatName;
        QString fileName;
        QString filter;
        QString written;
    };
    const Case cases[] = {
        {"", "C:\\d\\a.xls", "MS Excel 97", "C:/d/a.xls"},
        {"", "C:\\d\\a.XLS", "MS Excel 97", "C:/d/a.XLS"},
        {"", "C:\\d\\a.ods", "calc8", "C:/d/a.ods"},
        {"", "C:\\d\\a.Ods", "calc8", "C:/d/a.Ods"},
        {"", "C:\\d\\a.txt", "calc8", "C:/d/a.txt.ods"},
        {"", "C:\\d\\a", "calc8", "C:/d/a.ods"},
        {"", "C:\\d.x\\a", "calc8", "C:/d.x/a.ods"},
        {"other", "C:\\d\\a.xls", "MS Excel 97", "C:/d/a.xls"},
        {"excel97", "C:\\d\\a.txt", "calc8", "C:/d/a.txt.ods"},
        {"Excel97", "C:\\d\\a.xls", "MS Excel 97", "C:/d/a.xls"},
        {"Excel97", "C:\\d\\a.ods", "calc8", "C:/d/a.ods"},
        {"Excel97", "C:\\d\\a.txt", "MS Excel 97", "C:/d/a.txt.xls"},
        {"Excel97", "C:\\d\\a", "MS Excel 97", "C:/d/a.xls"},
        {"Calc", "C:\\d\\a.xls", "calc8", "C:/d/a.xls.ods"},
        {"Calc", "C:\\d\\a.ods", "calc8", "C:/d/a.ods"},
        {"Calc", "C:\\d\\a.txt", "calc8", "C:/d/a.txt.ods"},
        {"Calc", "C:\\d\\a", "calc8", "C:/d/a.ods"},
        {"", "C:\\d\\a.xlsx", "Calc MS Excel 2007 XML", "C:/d/a.xlsx"},
        {"", "C:\\d\\a.XLSX", "Calc MS Excel 2007 XML", "C:/d/a.XLSX"},
        {"other", "C:\\d\\a.xlsx", "Calc MS Excel 2007 XML", "C:/d/a.xlsx"},
        {"", "C:\\d\\a.xlsm", "calc8", "C:/d/a.xlsm.ods"},
        {"Excel97", "C:\\d\\a.xlsx", "MS Excel 97", "C:/d/a.xlsx.xls"},
        {"Calc", "C:\\d\\a.xlsx", "calc8", "C:/d/a.xlsx.ods"},
    };
    TOOCalc calc;
    connectAndLoad(calc);
    for (const Case& c : cases) {
        server.calls.clear();
        calc.SaveDocumentAs(c.fileName, c.formatName);
        const auto& store = lastCall(QStringLiteral("StoreAsURL"));
        EXPECT_EQ(store.object, kLoad);
        ASSERT_EQ(store.args.size(), 2);
        EXPECT_EQ(store.args[0], OleVariant("file://localhost/" + c.written)) << qPrintable(c.fileName);
        EXPECT_EQ(RecordingServer::propertyRecords(store.args[1]),
                  QStringList({"FilterName='" + c.filter + "'", "Overwrite=true"}))
            << qPrintable(c.formatName + " " + c.fileName);
    }
}

TEST_F(OfficeCalls, ADocumentThatIsNotASpreadsheetIsRefusedAndStaysLoadedForTheCallerToClose) {
    TOOCalc calc;
    connectAndLoad(calc);
    for (bool spreadsheet : {true, false}) {
        server.answers.insert(QStringLiteral("SupportsService"), spreadsheet);
        server.calls.clear();
        if (spreadsheet) {
            EXPECT_NO_THROW(calc.RequireDocument(QStringLiteral("/data/in.xls")));
        } else {
            try {
                calc.RequireDocument(QStringLiteral("/data/in.xls"));
                FAIL();
            } catch (const AppError& e) {
                EXPECT_EQ(e.kind(), ErrorKind::DocumentUnreadable);
                EXPECT_EQ(e.text(), "Файл «/data/in.xls» не удалось открыть: это не электронная таблица.");
            }
        }
        EXPECT_EQ(server.callNames(), QStringList{kLoad + ".SupportsService"});
        EXPECT_EQ(server.calls[0].args,
                  OleVariant::Array{QStringLiteral("com.sun.star.sheet.SpreadsheetDocument")});
        EXPECT_TRUE(calc.Document.isDispatch());
    }
}

TEST_F(OfficeCalls, SaveOnAPlainConnectionIsAnAbstractCall) {
    TOpenOffice office;
    office.SetConnected(true);
    EXPECT_THROW(office.SaveDocumentAs(QStringLiteral("/data/a.ods"), QString()), AbstractError);
}

TEST_F(OfficeCalls, PdfExportAppendsTheExtensionUnlessPresentInAnyCase) {
    const std::pair<QString, QString> cases[] = {
        {"C:\\r\\report.Pdf", "file://localhost/C:/r/report.Pdf"},
        {"C:\\r\\report.xls", "file://localhost/C:/r/report.xls.pdf"},
        {"C:\\r\\report", "file://localhost/C:/r/report.pdf"},
    };
    TOOCalc calc;
    connectAndLoad(calc);
    const OleVariant document = calc.Document;
    for (const auto& [fileName, url] : cases) {
        calc.ExportToPDF(fileName);
        const auto& store = lastCall(QStringLiteral("StoreToURL"));
        EXPECT_EQ(store.args[0], OleVariant(url));
        EXPECT_EQ(RecordingServer::propertyRecords(store.args[1]),
                  QStringList({"FilterName='calc_pdf_Export'", "Overwrite=true"}));
    }
    EXPECT_EQ(calc.Document, document);
}

TEST_F(OfficeCalls, CloseTerminatesTheOfficeOnlyWhenNoFrameIsLeft) {
    for (int frames : {0, 1}) {
        server.answers.insert(QStringLiteral("Count"), int32_t(frames));
        TOOCalc calc;
        connectAndLoad(calc);
        calc.CloseDocument();
        QStringList expected{kLoad + ".Close", "CreateInstance.Frames", "Frames.Count"};
        if (frames == 0)
            expected << "CreateInstance.Terminate";
        EXPECT_EQ(server.callNames(), expected);
        EXPECT_EQ(server.calls[0].args, OleVariant::Array{true});
        EXPECT_TRUE(server.calls[1].args.isEmpty());
        EXPECT_TRUE(calc.Document.isEmpty());
        EXPECT_EQ(calc.Desktop.isEmpty(), frames == 0);
        EXPECT_EQ(calc.ServiceManager.isEmpty(), frames == 0);
    }
}

TEST_F(OfficeCalls, CallsOnAnEmptyDocumentFailBeforeAnyChange) {
    TOOCalc calc;
    calc.SetConnected(true);
    server.calls.clear();
    EXPECT_THROW(calc.CloseDocument(), VariantError);
    EXPECT_THROW(calc.Sheets()->Sheet(0), VariantError);
    EXPECT_FALSE(calc.Desktop.isEmpty());
    // The records of a save are built before the store call, which then fails on the empty document.
    EXPECT_THROW(calc.SaveDocumentAs(QStringLiteral("/d/a.ods"), QString()), VariantError);
    EXPECT_FALSE(server.callNames().contains("CreateInstance.StoreAsURL"));
}

TEST_F(OfficeCalls, CloseWithoutADesktopClosesTheDocumentThenFails) {
    TOOCalc calc;
    connectAndLoad(calc);
    calc.Desktop.clear();
    EXPECT_THROW(calc.CloseDocument(), VariantError);
    EXPECT_EQ(server.callNames(), QStringList{kLoad + ".Close"});
    EXPECT_TRUE(calc.Document.isEmpty());
}

TEST_F(OfficeCalls, NothingWorksWithoutAConnection) {
    TOOCalc calc;
    EXPECT_THROW(calc.LoadDocument(QString(), {}, 0), VariantError);
    EXPECT_THROW(calc.Sheets()->Sheet(0)->Cell(QStringLiteral("A1"))->GetString(), VariantError);
    EXPECT_THROW(calc.Sheets()->Sheet(0)->Cell(QStringLiteral("A1")), VariantError);
    EXPECT_TRUE(server.calls.empty());
}

TEST_F(OfficeCalls, WithoutTheSnapshotTheChainReachesACellWithThreeCallsThroughReusedWrappers) {
    server.answers.insert(QStringLiteral("GetString"), QStringLiteral("Молоко"));
    server.answers.insert(QStringLiteral("GetValue"), 2.5);
    TOOCalc calc;
    calc.SetReadSnapshot(false);
    connectAndLoad(calc);
    TOOCalcSheets* sheets = calc.Sheets();
    TOOCalcSheet* sheet = sheets->Sheet(0);
    TOOCalcCell* cell = sheet->Cell(QStringLiteral("B5"));
    EXPECT_EQ(cell->GetString(), "Молоко");
    EXPECT_EQ(cell->GetValue(), 2.5);
    cell->SetString(QStringLiteral("Кефир"));
    EXPECT_EQ(server.callNames(),
              QStringList({kLoad + ".GetSheets", "GetSheets.GetByIndex", "GetByIndex.GetCellRangeByName",
                           "GetCellRangeByName.GetString", "GetCellRangeByName.GetValue",
                           "GetCellRangeByName.SetString"}));
    EXPECT_EQ(server.calls[1].args, OleVariant::Array{int32_t{0}});
    EXPECT_EQ(server.calls[2].args, OleVariant::Array{QStringLiteral("B5")});
    EXPECT_EQ(server.calls[5].args, OleVariant::Array{QStringLiteral("Кефир")});
    EXPECT_EQ(cell->SheetObject, sheet->SheetObject);
    EXPECT_EQ(cell->Document, calc.Document);

    // The same wrappers come back, re-pointed.
    const OleVariant firstCell = cell->CellObject;
    EXPECT_EQ(calc.Sheets(), sheets);
    EXPECT_EQ(sheets->Sheet(0), sheet);
    EXPECT_EQ(sheet->Cell(QStringLiteral("B6")), cell);
    EXPECT_NE(cell->CellObject, firstCell);
    EXPECT_EQ(server.calls.back().args, OleVariant::Array{QStringLiteral("B6")});
}

// A recorded document whose first sheet "Лист 1" has the used area A1:B2: texts and values as the
// office's data provider gives them, column by column.
class SnapshotCalls : public OfficeCalls {
protected:
    void SetUp() override {
        server.answers.insert(QStringLiteral("EndColumn"), int32_t{1});
        server.answers.insert(QStringLiteral("EndRow"), int32_t{1});
        server.answers.insert(QStringLiteral("GetName"), QStringLiteral("Лист 1"));
        server.answers.insert(QStringLiteral("GetTextualData"),
                              OleVariant::array({QStringLiteral("Молоко"), QStringLiteral(""),
                                                 QStringLiteral("2,5"), QStringLiteral("x")}));
        server.answers.insert(QStringLiteral("GetNumericalData"),
                              OleVariant::array({std::nan(""), std::nan(""), 2.5, std::nan("")}));
        server.answers.insert(QStringLiteral("GetString"), QStringLiteral("из офиса"));
        server.answers.insert(QStringLiteral("GetValue"), 7.0);
        connectAndLoad(calc);
    }
    TOOCalcCell* cell(const QString& name) { return calc.Sheets()->Sheet(0)->Cell(name); }
    const QStringList kFetch{kLoad + ".GetSheets",
                             "GetSheets.GetByIndex",
                             "GetByIndex.CreateCursor",
                             "CreateCursor.GotoEndOfUsedArea",
                             "CreateCursor.GetRangeAddress",
                             "GetRangeAddress.EndColumn",
                             "GetRangeAddress.EndRow",
                             "GetByIndex.GetName",
                             kLoad + ".CreateInstance",
                             "CreateInstance.CreateDataSequenceByRangeRepresentation",
                             "CreateDataSequenceByRangeRepresentation.GetTextualData",
                             "CreateDataSequenceByRangeRepresentation.GetNumericalData"};
    TOOCalc calc;
};

TEST_F(SnapshotCalls, TheFirstReadFetchesTheUsedAreaAndLaterReadsMakeNoCall) {
    EXPECT_EQ(cell(QStringLiteral("A1"))->GetString(), "Молоко");
    EXPECT_EQ(server.callNames(), kFetch);
    EXPECT_EQ(lastCall(QStringLiteral("GotoEndOfUsedArea")).args, OleVariant::Array{false});
    EXPECT_EQ(lastCall(QStringLiteral("CreateInstance")).args,
              OleVariant::Array{QStringLiteral("com.sun.star.chart2.data.DataProvider")});
    EXPECT_EQ(lastCall(QStringLiteral("CreateDataSequenceByRangeRepresentation")).args,
              OleVariant::Array{QStringLiteral("$'Лист 1'.$A$1:$B$2")});

    server.calls.clear();
    const std::tuple<const char*, QString, double> cells[] = {
        {"A1", "Молоко", 0.0}, {"A2", "", 0.0}, {"B1", "2,5", 2.5}, {"b2", "x", 0.0}, {"$B$1", "2,5", 2.5}};
    for (const auto& [name, text, value] : cells) {
        EXPECT_EQ(cell(QString::fromLatin1(name))->GetString(), text) << name;
        EXPECT_EQ(cell(QString::fromLatin1(name))->GetValue(), value) << name << ": not-a-number reads 0";
    }
    EXPECT_TRUE(server.calls.empty()) << qPrintable(server.callNames().join(u' '));
}

TEST_F(SnapshotCalls, CellsOutsideTheAreaAndOtherNamesAskTheOffice) {
    cell(QStringLiteral("A1"))->GetString();
    server.calls.clear();
    EXPECT_EQ(cell(QStringLiteral("C1"))->GetString(), "из офиса");
    EXPECT_EQ(cell(QStringLiteral("A3"))->GetValue(), 7.0);
    EXPECT_EQ(cell(QStringLiteral("Итого"))->GetString(), "из офиса");
    EXPECT_EQ(server.callNames(),
              QStringList({"GetByIndex.GetCellRangeByName", "GetCellRangeByName.GetString",
                           "GetByIndex.GetCellRangeByName", "GetCellRangeByName.GetValue",
                           "GetByIndex.GetCellRangeByName", "GetCellRangeByName.GetString"}));
    EXPECT_EQ(server.calls[0].args, OleVariant::Array{QStringLiteral("C1")});
    EXPECT_EQ(server.calls[4].args, OleVariant::Array{QStringLiteral("Итого")});
}

TEST_F(SnapshotCalls, AWriteThatCanChangeTextsDropsTheSnapshotAndAColourDoesNot) {
    cell(QStringLiteral("A1"))->GetString();
    server.calls.clear();
    cell(QStringLiteral("A1"))->SetCellBackColor(255);
    cell(QStringLiteral("B2"))->GetString();
    EXPECT_TRUE(server.calls.empty());

    const std::function<void(TOOCalcCell*)> writes[] = {
        [](TOOCalcCell* c) { c->SetString(QStringLiteral("Кефир")); },
        [](TOOCalcCell* c) { c->CellObject.call(QStringLiteral("SetValue"), {1.0}); },
        [](TOOCalcCell* c) { c->CellObject.call(QStringLiteral("SetFormula"), {QStringLiteral("=1")}); },
        [](TOOCalcCell* c) { c->CellObject.put(QStringLiteral("NumberFormat"), int32_t{4}); },
    };
    for (const auto& write : writes) {
        write(cell(QStringLiteral("B1")));
        server.calls.clear();
        cell(QStringLiteral("A1"))->GetString();
        EXPECT_TRUE(server.callNames().contains("CreateDataSequenceByRangeRepresentation.GetTextualData"))
            << qPrintable(server.callNames().join(u' '));
    }
}

TEST_F(SnapshotCalls, AFailedFetchFallsBackToTheOfficeAndIsNotRetriedForEveryCell) {
    server.failures.insert(QStringLiteral("CreateDataSequenceByRangeRepresentation"),
                           QStringLiteral("no provider"));
    EXPECT_EQ(cell(QStringLiteral("A1"))->GetString(), "из офиса");
    server.calls.clear();
    EXPECT_EQ(cell(QStringLiteral("A2"))->GetString(), "из офиса");
    EXPECT_EQ(server.callNames(),
              QStringList({"GetByIndex.GetCellRangeByName", "GetCellRangeByName.GetString"}));
}

TEST_F(SnapshotCalls, AnOfficeThatIsGoneIsReportedNotReadAround) {
    server.failures.insert(QStringLiteral("GetTextualData"), QStringLiteral("hung"));
    server.failureKinds.insert(QStringLiteral("GetTextualData"), ErrorKind::OfficeHung);
    try {
        cell(QStringLiteral("A1"))->GetString();
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::OfficeHung);
    }
}

TEST_F(SnapshotCalls, ColoursAreQueuedAndAppliedOneCallPerColourWithRunsJoined) {
    calc.Sheets()->Sheet(0);
    server.calls.clear();
    for (const char* name : {"A1", "A2", "A3", "C5", "A5"})
        cell(QString::fromLatin1(name))->SetCellBackColor(15780518);
    cell(QStringLiteral("B1"))->SetCellBackColor(15780518);
    cell(QStringLiteral("B1"))->SetCellBackColor(255); // the last colour of a cell wins
    EXPECT_TRUE(server.calls.empty()) << qPrintable(server.callNames().join(u' '));

    calc.SaveDocumentAs(QStringLiteral("/data/in.xls"), QString());
    QStringList names = server.callNames();
    names.removeAll("ServiceManager.Bridge_GetStruct");
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString& n) { return n.startsWith("Bridge_GetStruct."); }),
                names.end());
    EXPECT_EQ(names, QStringList({kLoad + ".CreateInstance", "CreateInstance.AddRangeAddresses",
                                  "CreateInstance.CellBackColor", kLoad + ".CreateInstance",
                                  "CreateInstance.AddRangeAddresses", "CreateInstance.CellBackColor",
                                  kLoad + ".StoreAsURL"}));

    // Colour 255 (red) goes to the office as 0xFF0000; the smaller office colour value comes first.
    std::vector<QStringList> ranges;
    std::vector<OleVariant> colours;
    for (const auto& call : server.calls) {
        if (call.name == "AddRangeAddresses") {
            EXPECT_EQ(call.args.value(1), OleVariant(false));
            QStringList text;
            for (const OleVariant& address : call.args[0].elements()) {
                auto* record = dynamic_cast<RecordingServer::Object*>(address.dispatch().get());
                const auto& p = record->properties;
                text << QStringLiteral("%1:%2,%3-%4,%5")
                            .arg(p.value("Sheet").toInt())
                            .arg(p.value("StartColumn").toInt())
                            .arg(p.value("StartRow").toInt())
                            .arg(p.value("EndColumn").toInt())
                            .arg(p.value("EndRow").toInt());
            }
            ranges.push_back(text);
        }
        if (call.name == "CellBackColor")
            colours.push_back(call.args.value(0));
        if (call.name == "CreateInstance" && call.object == kLoad) {
            EXPECT_EQ(call.args, OleVariant::Array{QStringLiteral("com.sun.star.sheet.SheetCellRanges")});
        }
    }
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(colours, std::vector<OleVariant>({int32_t{166 * 65536 + 202 * 256 + 240}, int32_t{0xFF0000}}));
    EXPECT_EQ(ranges[0], QStringList({"0:0,0-0,2", "0:0,4-0,4", "0:2,4-2,4"}));
    EXPECT_EQ(ranges[1], QStringList{"0:1,0-1,0"});

    server.calls.clear();
    calc.SaveDocumentAs(QStringLiteral("/data/in.xls"), QString());
    EXPECT_EQ(server.callNames().filter("CellBackColor"), QStringList()) << "applied once";
}

TEST_F(SnapshotCalls, ClosingDropsPendingColoursAndPdfExportAppliesThem) {
    cell(QStringLiteral("A1"))->SetCellBackColor(255);
    calc.ExportToPDF(QStringLiteral("/data/out.pdf"));
    QStringList names = server.callNames();
    EXPECT_LT(names.indexOf("CreateInstance.CellBackColor"), names.indexOf(kLoad + ".StoreToURL"));

    cell(QStringLiteral("A2"))->SetCellBackColor(255);
    server.calls.clear();
    server.answers.insert(QStringLiteral("Count"), int32_t{1});
    calc.CloseDocument();
    EXPECT_EQ(server.callNames().filter("CellBackColor"), QStringList());
}

TEST_F(OfficeCalls, ARangeNameIsRefusedBeforeAnyCallAndTheCellKeepsItsBinding) {
    TOOCalc calc;
    connectAndLoad(calc);
    TOOCalcSheet* sheet = calc.Sheets()->Sheet(0);
    const OleVariant bound = sheet->Cell(QStringLiteral("A1"))->CellObject;
    server.calls.clear();
    try {
        sheet->Cell(QStringLiteral("A1:B2"));
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.text(), "Try to return CellRange, expect Cell.");
    }
    EXPECT_TRUE(server.calls.empty());
    EXPECT_EQ(sheet->CellItem->CellObject, bound);
}

TEST_F(OfficeCalls, BackColorSwapsRedAndBlue) {
    const std::pair<int32_t, int32_t> cases[] = {
        {15780518, 166 * 65536 + 202 * 256 + 240},
        {255, 255 * 65536},
        {0xFF0000, 0xFF},
        {0x00FF00, 0x00FF00},
        {0, 0},
    };
    TOOCalc calc;
    calc.SetReadSnapshot(false); // each colour goes to the office at once
    connectAndLoad(calc);
    TOOCalcCell* cell = calc.Sheets()->Sheet(0)->Cell(QStringLiteral("A1"));
    for (const auto& [windowsColor, sent] : cases) {
        cell->SetCellBackColor(windowsColor);
        const auto& put = server.calls.back();
        EXPECT_EQ(put.kind, CallKind::PropertyPut);
        EXPECT_EQ(put.name, "CellBackColor");
        EXPECT_EQ(put.args, OleVariant::Array{sent}) << windowsColor;
    }
}

TEST_F(OfficeCalls, TheDestructorNeverClosesTheDocument) {
    {
        TOOCalc calc;
        connectAndLoad(calc);
    }
    EXPECT_TRUE(server.calls.empty());
}

TEST_F(OfficeCalls, PageStyleWriteBackPicksThePartProperty) {
    const std::pair<int, QString> cases[] = {
        {0, ""},
        {1, "LeftPageHeaderContent"},
        {3, "LeftPageHeaderContent"},
        {4, "RightPageHeaderContent"},
        {6, "RightPageHeaderContent"},
        {7, "LeftPageFooterContent"},
        {10, "RightPageFooterContent"},
        {12, "RightPageFooterContent"},
        {13, ""},
        {255, ""},
    };
    auto style = std::make_shared<RecordingServer::Object>(server, QStringLiteral("PageStyle"));
    for (const auto& [part, property] : cases) {
        TOOCalcPageStyle pageStyle;
        pageStyle.PageStyleObject = OleVariant(style);
        pageStyle.HeaderFooterPart = static_cast<uint8_t>(part);
        pageStyle.Content = QStringLiteral("Стр. 1");
        server.calls.clear();
        // A change reported by the cursor's character properties reaches the page style.
        pageStyle.Cursor->CharProps->OnChange(pageStyle.Cursor->CharProps.get());
        if (property.isEmpty()) {
            EXPECT_TRUE(server.calls.empty()) << part;
            continue;
        }
        ASSERT_EQ(server.callNames(), QStringList{"PageStyle.SetPropertyValue"}) << part;
        EXPECT_EQ(server.calls[0].args, OleVariant::Array({property, QStringLiteral("Стр. 1")}));
    }
    TOOCalcPageStyle empty;
    empty.PageStyleObject = OleVariant(style);
    empty.HeaderFooterPart = 1;
    server.calls.clear();
    empty.Cursor->OnTextChange(empty.Cursor.get());
    EXPECT_TRUE(server.calls.empty()) << "empty content writes nothing";
}

TEST_F(OfficeCalls, TextCursorCollapsesAfterGotoEndOnlyWithoutExpand) {
    auto cursorObject =
        OleVariant(std::make_shared<RecordingServer::Object>(server, QStringLiteral("Cursor")));
    TOOTextCursor text;
    text.CursorObject = cursorObject;
    text.GotoEnd(true);
    EXPECT_EQ(server.callNames(), QStringList{"Cursor.GotoEnd"});
    EXPECT_EQ(server.calls[0].args, OleVariant::Array{true});
    server.calls.clear();
    text.GotoEnd(false);
    EXPECT_EQ(server.callNames(), QStringList({"Cursor.GotoEnd", "Cursor.CollapseToEnd"}));
    EXPECT_EQ(server.calls[0].args, OleVariant::Array{false});

    server.calls.clear();
    TOOBaseCursor base;
    base.CursorObject = cursorObject;
    base.GotoEnd(false);
    EXPECT_EQ(server.callNames(), QStringList{"Cursor.GotoEnd"});
}

TEST(ParaProperties, ChangesOfMarginAndBorderDistanceAreRaisedAgainWithItselfAsSender) {
    TOOParaProperties props;
    std::vector<std::pair<const void*, int>> seen;
    props.OnChange = [&](const void* sender, int value) { seen.emplace_back(sender, value); };
    props.Margin->OnChange(props.Margin.get(), 3);
    props.BorderDistance->OnChange(props.BorderDistance.get(), 7);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(static_cast<const void*>(&props), 3));
    EXPECT_EQ(seen[1], std::make_pair(static_cast<const void*>(&props), 7));
}

TEST(FileNameToURL, KeepsTheDriveLetterRuleAndEscapesOnlyWhatTheOfficeMisreads) {
    const std::pair<QString, QString> cases[] = {
        {"C:\\a b\\c d.ods", "file://localhost/C:/a%20b/c%20d.ods"},
        {"C:\\Data\\price list.xls", "file://localhost/C:/Data/price%20list.xls"},
        {"C:/Data/x.xls", "file://localhost/C:/Data/x.xls"},
        {"D:\\Накладные\\март.xls", "file://localhost/D:/Накладные/март.xls"},
        {"/home/clerk/a b.xls", "file://localhost/home/clerk/a%20b.xls"},
        {"/home/clerk/Счёт №5.ods", "file://localhost/home/clerk/Счёт%20№5.ods"},
        {"/tmp/100%.xls", "file://localhost/tmp/100%25.xls"},
        {"/tmp/a%20b.xls", "file://localhost/tmp/a%2520b.xls"},
        {"/tmp/#1.xls", "file://localhost/tmp/%231.xls"},
        {"C:\\x\\#1 100%.xls", "file://localhost/C:/x/%231%20100%25.xls"},
        {"/tmp/что?.ods", "file://localhost/tmp/что%3F.ods"},
    };
    for (const auto& [path, url] : cases)
        EXPECT_EQ(FileNameToURL(path), url) << qPrintable(path);
}

TEST(FileNameToURL, ARelativePathIsTakenFromTheWorkingFolder) {
    EXPECT_EQ(FileNameToURL(QStringLiteral("a.xls")),
              FileNameToURL(QDir::currentPath() + QStringLiteral("/a.xls")));
}

} // namespace
