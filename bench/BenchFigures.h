#pragma once

// A benchmark figure as `name: value unit`, with a decimal point whatever the process locale: the
// benchmarks run in the clerk's locale, whose C library would print a decimal comma.
#include <QByteArray>
#include <cstdio>

inline void printFigure(const char* name, double value, const char* unit, int decimals = 3) {
    std::printf("%s: %s %s\n", name, QByteArray::number(value, 'f', decimals).constData(), unit);
    std::fflush(stdout);
}
