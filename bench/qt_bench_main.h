// The main of a benchmark that needs a QApplication: offscreen, so that it measures the
// program's own work, not a display server's.
#pragma once

#include <QApplication>

#include <benchmark/benchmark.h>

// Setting the platform has to come before the QApplication is built, as Qt picks its platform
// plugin in that constructor. Initialize takes the benchmark flags it knows out of argv, so
// whatever is left is a mistyped or foreign argument and ends the run with 1 before anything is
// measured. The application is a local of main, so it outlives the widgets that the benchmarks
// create and destroy.
#define TARVEX_QT_BENCHMARK_MAIN()                                                                 \
    int main(int argc, char** argv) {                                                              \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                   \
        QApplication app(argc, argv);                                                              \
        benchmark::Initialize(&argc, argv);                                                        \
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) {                                  \
            return 1;                                                                              \
        }                                                                                          \
        benchmark::RunSpecifiedBenchmarks();                                                       \
        benchmark::Shutdown();                                                                     \
        return 0;                                                                                  \
    }
