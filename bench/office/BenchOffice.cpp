// Cost of the office through the document model, as the analysis uses it. Prints `name: value unit`.
// - the cost of one late-bound call, counted by the bridge and measured against a typed UNO call of the
//   same kind on the same office (the ratio is the late-bound call's cost in typed round trips);
// - reading 10,000 cells by name cell by cell through the full chain (Sheets, Sheet(0), Cell, GetString)
//   with every call going to the office, and the same through the read snapshot;
// - colouring 10,000 cells one call chain each, and queued and applied in one go.
#include "../BenchFigures.h"
#include "TypedCalls.h"
#include "engine/readers/uOpenOffice.h"
#include "platform/automation/uno/OfficeServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr int kRows = 10000;
constexpr int kColumns = 8;
constexpr int kCallsPerCell = 4; // GetSheets, GetByIndex, GetCellRangeByName, then the read or the write

void print(const char* name, double value, const char* unit) {
    printFigure(name, value, unit);
    std::fflush(stdout);
}

// A hidden new spreadsheet of kRows lines of kColumns cells (texts and numbers, as an invoice has),
// written in one call, stored as .xls.
void createInvoice(TOOCalc& calc, const QString& path) {
    calc.LoadDocument(QString(), {loHidden}, 0);
    OleVariant::Array rows;
    for (int row = 1; row <= kRows; ++row)
        rows << OleVariant::array({QStringLiteral("Товар %1").arg(row), double(row),
                                   QStringLiteral("46070012%1").arg(row, 5, 10, QChar(u'0')), 2.0,
                                   QStringLiteral("шт"), row * 1.5, QStringLiteral("Россия"),
                                   QStringLiteral("10005020/%1").arg(row)});
    calc.Sheets()
        ->Sheet(0)
        ->SheetObject.call(QStringLiteral("GetCellRangeByName"), {QStringLiteral("A1:H%1").arg(kRows)})
        .call(QStringLiteral("SetDataArray"), {OleVariant::array(rows)});
    calc.SaveDocumentAs(path, QString());
    calc.Document.call(QStringLiteral("Close"), {true});
    calc.Document.clear();
}

// Runs step for every row's cell of column A; returns microseconds per cell.
template <typename Step> double perCell(Step step) {
    QElapsedTimer timer;
    timer.start();
    for (int row = 1; row <= kRows; ++row)
        step(QStringLiteral("A%1").arg(row));
    return timer.nsecsElapsed() / 1000.0 / kRows;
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

    {
        // Resident memory of the office with no document open.
        QFile status(QStringLiteral("/proc/%1/status").arg(office::processId()));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("VmRSS:"))
                    print("office_idle_rss", line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0,
                          "MiB");
    }

    createInvoice(calc, path);
    timer.restart();
    calc.LoadDocument(path, {loHidden}, 0);
    print("load_xls_10000x8", timer.nsecsElapsed() / 1e6, "ms");

    // One late-bound call against one typed call of the same kind, on the same office and document.
    {
        const OleVariant sheet = calc.Sheets()->Sheet(0)->SheetObject;
        auto lateBound = [&](int rows) {
            double sum = 0;
            for (int row = 0; row < rows; ++row)
                sum += sheet.call(QStringLiteral("GetCellByPosition"), {int32_t{1}, int32_t(row)})
                           .call(QStringLiteral("GetValue"))
                           .toDouble();
            return sum;
        };
        lateBound(10); // names resolved once
        const uint64_t tripsBefore = office::roundTrips();
        timer.restart();
        lateBound(kRows);
        const double lateMicros = timer.nsecsElapsed() / 1000.0 / (2.0 * kRows);
        const double counted = double(office::roundTrips() - tripsBefore) / (2.0 * kRows);
        const double typedMicros = typedMicrosPerCall(office::connectionUrl(), kRows);
        print("late_bound_call", lateMicros, "us/call");
        print("typed_call", typedMicros, "us/call");
        print("late_bound_call_in_typed_calls", lateMicros / typedMicros, "typed-calls/call");
        print("late_bound_round_trips_counted", counted, "round-trips/call");
    }

    // Reading by name through the chain, every call to the office, then through the snapshot.
    calc.SetReadSnapshot(false);
    int empty = 0;
    auto readCell = [&](const QString& name) {
        empty += calc.Sheets()->Sheet(0)->Cell(name)->GetString().isEmpty() ? 1 : 0;
    };
    uint64_t tripsBefore = office::roundTrips();
    const double chain = perCell(readCell);
    print("read_cell_chain", chain, "us/cell");
    print("read_chain_round_trips", double(office::roundTrips() - tripsBefore) / (kRows * kCallsPerCell),
          "round-trips/call");
    calc.SetReadSnapshot(true);
    tripsBefore = office::roundTrips();
    timer.restart();
    readCell(QStringLiteral("A1"));
    print("snapshot_fetch_10000x8", timer.nsecsElapsed() / 1e6, "ms");
    calc.SetReadSnapshot(false);
    calc.SetReadSnapshot(true);
    const double snapshot = perCell(readCell);
    print("read_cell_snapshot", snapshot, "us/cell");
    print("read_snapshot_total", snapshot * kRows / 1000.0, "ms");
    print("read_snapshot_round_trips", double(office::roundTrips() - tripsBefore), "round-trips");
    print("read_chain_to_snapshot_ratio", chain / snapshot, "x");
    if (empty != 0)
        std::fprintf(stderr, "%d cells read empty\n", empty);

    // Colouring: one chain per cell, then queued and applied at once.
    calc.SetReadSnapshot(false);
    const double chainColour = perCell(
        [&](const QString& name) { calc.Sheets()->Sheet(0)->Cell(name)->SetCellBackColor(15780518); });
    print("write_colour_chain", chainColour, "us/cell");
    calc.SetReadSnapshot(true);
    timer.restart();
    for (int row = 1; row <= kRows; ++row)
        calc.Sheets()->Sheet(0)->Cell(QStringLiteral("A%1").arg(row))->SetCellBackColor(255);
    calc.ApplyPendingColors();
    const double queuedColour = timer.nsecsElapsed() / 1000.0 / kRows;
    print("write_colour_queued", queuedColour, "us/cell");
    print("write_chain_to_queued_ratio", chainColour / queuedColour, "x");

    timer.restart();
    calc.SaveDocumentAs(path, QString());
    print("store_xls", timer.nsecsElapsed() / 1e6, "ms");
    timer.restart();
    calc.CloseDocument();
    print("close_and_terminate", timer.nsecsElapsed() / 1e6, "ms");
    print("offices_left", office::runningOffices(), "processes");
    return 0;
}
