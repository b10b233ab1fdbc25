#pragma once
// The main of a benchmark program that makes widgets: offscreen unless a platform
// is asked for, with the application object living through every benchmark, and
// the program's own start-up choice of how memory comes from the system.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <functional>

#include "platform/core/memory.h"

// With atEnd, for a program whose shown windows live to its end: atEnd runs after
// the benchmarks, then the process ends without taking the windows down.
inline int RunGuiBenchmarks(int argc, char** argv, const std::function<void()>& atEnd = nullptr) {
    platform::ReturnLargeBlocksToSystem();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (atEnd) {
        atEnd();
        std::_Exit(0);
    }
    return 0;
}
