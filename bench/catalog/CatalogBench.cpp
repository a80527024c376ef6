// Time to build a demo working folder with a large goods catalog. Usage: bench_catalog [goods count].
// Prints `name: value unit` lines.
#include "../BenchFigures.h"
#include "WorkingFolder.h"
#include "platform/errors/AppError.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int goodsCount = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1'000'000;
    QTemporaryDir folder;
    QElapsedTimer timer;
    timer.start();
    try {
        createWorkingFolder(folder.path(), {.demo = true, .goodsCount = goodsCount});
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", e.text().toLocal8Bit().constData());
        return 1;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    const qint64 bytes = QFileInfo(folder.filePath(kAccountingFileName)).size();
    std::printf("demo_catalog_goods: %d goods\n", goodsCount);
    printFigure("demo_catalog_build_time", seconds, "s", 2);
    printFigure("demo_catalog_rate", goodsCount / seconds, "goods/s", 0);
    printFigure("demo_catalog_file_size", bytes / 1e6, "MB", 1);
    return 0;
}
