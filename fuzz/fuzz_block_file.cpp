// Opens a block file made of the input bytes, walks every chain, reads every
// record it lists and then changes a few records, so damaged headers, chains and
// free lists meet every path of the block file. Bits of the last byte choose a
// help document (1), a protected one (2), reads of single chains before the
// listing (4) and changes before it (8).
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz_scratch_file.h"
#include "store/block_file.h"

namespace {

template <class Op>
void Try(Op op) {
    try {
        op();
    } catch (const platform::Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!FuzzWriteScratch(data, size)) return 0;
    store::TBlockFile file(FuzzScratchPath(), 257);
    file.SetHelpDocument(size > 0 && (data[size - 1] & 1));
    file.SetProtected(size > 0 && (data[size - 1] & 2));
    try {
        file.Open(256);
    } catch (const platform::Exception&) {
        return 0;
    }
    const uint8_t mode = size > 0 ? data[size - 1] : 0;
    const std::vector<uint8_t> small(10, 0x5A), large(300, 0xA5);
    if (mode & 4) {
        // Chains met one by one before any listing; the third starts the pass
        // over the whole file.
        for (int32_t r : {500, 501, 300, 757}) {
            Try([&] { file.ReadRecord(r); });
            Try([&] { file.RecordExists(r + 256); });
        }
    }
    if (mode & 8) {
        Try([&] { file.UpdateRecord(502, large); });
        Try([&] { file.AddRecord(3, small); });
    }
    std::vector<int32_t> seen;
    for (int32_t group = 0; group <= 8; ++group) {
        Try([&] {
            int fill = 0;
            store::KWListPtr list = file.EnumerateGroup(group, fill);
            for (int i = 0; i < list->Count(); ++i) seen.push_back(list->Get(i));
        });
    }
    for (int32_t r : seen) {
        Try([&] { file.ReadRecord(r); });
        uint8_t stamp[8];
        file.ReadPart(r, 0, stamp);
    }
    for (size_t i = 0; i < seen.size() && i < 4; ++i) {
        Try([&] { file.UpdateRecord(seen[i], i % 2 ? small : large); });
        if (seen[i] <= 0x7FFFFFFF - 256) Try([&] { file.DeleteRecord(seen[i] + 256); });  // same chain
    }
    Try([&] { file.AddRecord(1, small); });
    Try([&] { file.PutRecord(4, 300, large); });
    if (!seen.empty()) Try([&] { file.DeleteRecord(seen.front()); });
    Try([&] { file.AddRecord(2, large); });
    Try([&] { file.RecordExists(500); });
    return 0;
}
