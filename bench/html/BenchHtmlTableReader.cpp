// Reads a generated HTML invoice table (by default 100,000 rows of 7 cells, about 20 MB) into a grid, as the
// analysis window does (its texts, then the buffer grid),
// and prints the time and the process's peak memory. Usage: bench-html [rows]
#include "../BenchFigures.h"
#include "engine/analysis/HtmlTableReader.h"
#include "gui/widgets/StringGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

namespace {

// One invoice line in Windows-1251 with capital tags; 100,000 of them make about 20 MB.
QByteArray invoiceRow(int i) {
    const QByteArray quantity = QByteArray::number(1 + i % 50);
    const QByteArray cells[] = {QByteArray::number(4600000000000LL + i),
                                "\xCC\xEE\xEB\xEE\xEA\xEE 3,2% &amp; \xCF\xC0\xD1\xD2 " +
                                    QByteArray::number(i % 997),
                                "\xF8\xF2",
                                quantity,
                                "0",
                                quantity + "5,50",
                                "RU"};
    QByteArray row = "<TR>";
    for (const QByteArray& cell : cells)
        row += "<TD><FONT>" + cell + "</FONT></TD>";
    return row + "</TR>\r\n";
}

QString writeTable(const QTemporaryDir& dir, int rows) {
    const QString path = dir.filePath("invoice.htm");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write("<HTML><BODY>\r\n<TABLE BORDER=1 CELLSPACING=0>\r\n");
    for (int i = 0; i < rows; ++i)
        file.write(invoiceRow(i));
    file.write("</TABLE>\r\n</BODY></HTML>\r\n");
    return path;
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void print(const char* name, double value, const char* unit) {
    printFigure(name, value, unit);
}

void printCount(const char* name, long long value, const char* unit) {
    std::printf("%s: %lld %s\n", name, value, unit);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const QString path = writeTable(dir, rows);
    const double fileMegabytes = double(QFile(path).size()) / (1024.0 * 1024.0);
    const double baseline = peakMegabytes();

    QElapsedTimer timer;
    timer.start();
    const std::size_t elements = [&] {
        const TParser table(readJoinedLines(path));
        return std::size_t(table.FirstChild->chainLength());
    }();
    const double parseSeconds = timer.nsecsElapsed() / 1e9;
    const double parsePeak = peakMegabytes();

    // As the analysis window reads it: the table's texts, then its buffer grid.
    QTableWidget grid(5, 5);
    timer.restart();
    double textSeconds = 0;
    {
        TextGrid text(5, 5);
        ReadHtmlTable(path, text);
        textSeconds = timer.nsecsElapsed() / 1e9;
        stringgrid::writeText(&grid, text);
    }
    const double readSeconds = timer.nsecsElapsed() / 1e9;
    const double readPeak = peakMegabytes();

    print("file_size", fileMegabytes, "MB");
    printCount("table_rows", (long long)elements, "rows");
    printCount("grid_rows", grid.rowCount(), "rows");
    print("parse_time", parseSeconds, "s");
    print("parse_peak_memory_above_start", parsePeak - baseline, "MB");
    print("read_into_text_grid_time", textSeconds, "s");
    print("read_into_grid_time", readSeconds, "s");
    print("read_into_grid_peak_memory", readPeak, "MB");
    print("read_into_grid_peak_memory_above_start", readPeak - baseline, "MB");
    return 0;
}
