#pragma once
// Counters several benchmark programs report.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>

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

// A size field of /proc/self/status ("VmRSS", "VmHWM") in MB; 0 where there is none.
inline double ProcStatusMB(const char* field) {
    const std::string key = std::string(field) + ":";
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size())) / 1024.0;
    return 0;
}

// The process's peak resident size is set back to what it holds now (Linux), so
// that the next reading covers only what runs in between.
inline bool ResetPeakResident() {
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5";
    refs.flush();
    return static_cast<bool>(refs);
}
