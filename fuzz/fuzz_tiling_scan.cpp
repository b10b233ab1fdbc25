// Reads the input as a block file's tiling twice, in one segment and in many
// small ones on several threads, and traps when any offset's answer differs.
// The first input byte picks the segment size.
#include <cstdint>
#include <limits>
#include <tuple>

#include "fuzz_scratch_file.h"
#include "store/block_index.h"

namespace {

auto Fields(const store::TTilingScan::TSlot& s) {
    return std::tie(s.offset, s.recnum, s.groupId, s.next, s.blksize, s.datasize, s.isFree);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || !FuzzWriteScratch(data, size)) return 0;
    store::TFileIo file;
    store::TFileOpenError error;
    if (!file.Open(FuzzScratchPath(), store::TFileAccess::ReadShared, error)) return 0;
    store::TTilingScan one(file, std::numeric_limits<int64_t>::max());
    store::TTilingScan cut(file, 32 + 7 * int64_t{data[0]});
    if (one.MaxRecnum() != cut.MaxRecnum()) __builtin_trap();
    for (int64_t at = 0; at <= static_cast<int64_t>(size); ++at) {
        const auto* a = one.At(at);
        const auto* b = cut.At(at);
        if ((a == nullptr) != (b == nullptr) || (a && Fields(*a) != Fields(*b))) __builtin_trap();
    }
    return 0;
}
