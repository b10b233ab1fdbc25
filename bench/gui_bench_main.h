#pragma once
// The main of a benchmark program that makes widgets: offscreen unless a platform
// is asked for, with the application object living through every benchmark, and
// the program's own start-up choice of how memory comes from the system.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include "platform/core/memory.h"

inline int RunGuiBenchmarks(int argc, char** argv) {
    platform::ReturnLargeBlocksToSystem();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
