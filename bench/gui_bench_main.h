#pragma once
// The main of a benchmark program that makes widgets: offscreen unless a platform
// is asked for, with the application object living through every benchmark.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

inline int RunGuiBenchmarks(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
