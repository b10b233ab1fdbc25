#pragma once
// Counters several benchmark programs report.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>

// Fresh pages cost a fault each on first touch, which dominates on some machines:
// the count shows how much of a run goes to memory the process had not yet used.
inline long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The faults since `before`, per iteration.
inline void ReportFaults(benchmark::State& state, long before) {
    state.counters["faults_per_iter"] =
        static_cast<double>(MinorFaults() - before) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}
