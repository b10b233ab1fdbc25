#pragma once
// How far a piece of work raises the process's peak resident size (Linux /proc).
#include <cstdint>
#include <fstream>
#include <string>

namespace testing_support {

// A size field of /proc/self/status ("VmRSS", "VmHWM") in bytes; -1 where there is none.
inline int64_t StatusBytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key + ":", 0) == 0) return std::stoll(line.substr(key.size() + 1)) * 1024;
    return -1;
}

// Runs `work` and answers how far the peak resident size rose above what was
// resident just before (bytes); -1, without running it, when the peak cannot be set
// back here.
template <typename Work>
int64_t PeakGrowth(Work work) {
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";  // the peak starts again from what is resident now
        if (!reset.flush()) return -1;
    }
    const int64_t before = StatusBytes("VmRSS");
    if (before <= 0 || StatusBytes("VmHWM") >= before + 1024 * 1024) return -1;
    work();
    return StatusBytes("VmHWM") - before;
}

}  // namespace testing_support
