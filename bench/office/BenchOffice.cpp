// Cost of reaching cells through the office wrappers, as the analysis does it: every cell through the
// full chain (Sheets, Sheet(0), Cell(name)) and one read or write. Prints `name: value unit` lines.
#include "platform/automation/uno/OfficeServer.h"
#include "readers/uOpenOffice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr int kCells = 10000;
constexpr int kCallsPerCell = 4; // GetSheets, GetByIndex, GetCellRangeByName, then the read or the write

void print(const char* name, double value, const char* unit) {
    std::printf("%s: %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

// A hidden new spreadsheet with kCells texts in column A, written in one call, stored as .xls.
void createInvoice(TOOCalc& calc, const QString& path) {
    calc.LoadDocument(QString(), {loHidden}, 0);
    OleVariant::Array rows;
    for (int row = 1; row <= kCells; ++row)
        rows << OleVariant::array({QStringLiteral("Товар %1").arg(row)});
    calc.Sheets()
        ->Sheet(0)
        ->SheetObject.call(QStringLiteral("GetCellRangeByName"), {QStringLiteral("A1:A%1").arg(kCells)})
        .call(QStringLiteral("SetDataArray"), {OleVariant::array(rows)});
    calc.SaveDocumentAs(path, QString());
    calc.Document.call(QStringLiteral("Close"), {true});
    calc.Document.clear();
}

template <typename Step> void measureCells(const char* name, const char* tripsName, Step step) {
    const uint64_t tripsBefore = office::roundTrips();
    QElapsedTimer timer;
    timer.start();
    for (int row = 1; row <= kCells; ++row)
        step(QStringLiteral("A%1").arg(row));
    const double micros = timer.nsecsElapsed() / 1000.0;
    print(name, micros / kCells, "us/cell");
    print(tripsName, double(office::roundTrips() - tripsBefore) / (kCells * kCallsPerCell),
          "round-trips/call");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    office::setProfileFolder(folder.filePath(QStringLiteral("profile")));
    const QString path = folder.filePath(QStringLiteral("накладная.xls"));

    TOOCalc calc;
    QElapsedTimer timer;
    timer.start();
    calc.SetConnected(true);
    if (!calc.Desktop.isDispatch()) {
        std::fprintf(stderr, "the office did not start\n");
        return 1;
    }
    print("office_start", timer.nsecsElapsed() / 1e6, "ms");

    createInvoice(calc, path);
    timer.restart();
    calc.LoadDocument(path, {loHidden}, 0);
    print("load_xls_10000_rows", timer.nsecsElapsed() / 1e6, "ms");

    int empty = 0;
    measureCells("read_cell", "read_round_trips", [&](const QString& name) {
        empty += calc.Sheets()->Sheet(0)->Cell(name)->GetString().isEmpty() ? 1 : 0;
    });
    if (empty != 0)
        std::fprintf(stderr, "%d cells read empty\n", empty);
    measureCells("write_colour", "write_round_trips", [&](const QString& name) {
        calc.Sheets()->Sheet(0)->Cell(name)->SetCellBackColor(15780518);
    });

    timer.restart();
    calc.SaveDocumentAs(path, QString());
    print("store_xls", timer.nsecsElapsed() / 1e6, "ms");
    timer.restart();
    calc.CloseDocument();
    print("close_and_terminate", timer.nsecsElapsed() / 1e6, "ms");
    print("offices_left", office::runningOffices(), "processes");
    return 0;
}
