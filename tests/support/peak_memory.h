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

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSALY_TESTS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TESSALY_TESTS_SANITIZED 1
#endif
#endif

// The peak resident growth of one piece of work, or why there is no figure for it in
// this process; the work runs either way, so the test's other checks still hold.
struct Peak {
    int64_t bytes = -1;
    std::string whyNot;
    bool Measured() const { return bytes >= 0; }
};

template <typename Work>
Peak PeakGrowth(Work work) {
#ifdef TESSALY_TESTS_SANITIZED
    // The sanitizer's allocator pads every block and keeps freed ones in quarantine.
    work();
    return {-1, "a sanitizer build's resident size says nothing of the program's own"};
#else
    bool reset = false;
    {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";  // the peak starts again from what is resident now
        reset = static_cast<bool>(clear.flush());
    }
    const int64_t before = StatusBytes("VmRSS");
    if (!reset || before <= 0 || StatusBytes("VmHWM") >= before + 1024 * 1024) {
        work();
        return {-1, "the peak of resident memory cannot be reset here"};
    }
    work();
    return {StatusBytes("VmHWM") - before, {}};
#endif
}

}  // namespace testing_support
