#pragma once
// The file that a fuzz target over a file format writes each input to: one per
// process, on tmpfs when there is one (rewriting a file on a journalled disk
// waits for the disk), removed when the process ends.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

inline const std::string& FuzzScratchPath() {
    static const std::string path = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    "/fuzz_scratch_" + std::to_string(::getpid()) + ".bin";
    return path;
}

struct FuzzRemoveScratch {
    FuzzRemoveScratch() { FuzzScratchPath(); }  // built first, so the path outlives this
    ~FuzzRemoveScratch() { ::unlink(FuzzScratchPath().c_str()); }
};

inline bool FuzzWriteScratch(const uint8_t* data, size_t size) {
    static FuzzRemoveScratch remove;
    FILE* f = std::fopen(FuzzScratchPath().c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}
