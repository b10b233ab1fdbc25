#pragma once
// Damage done to a closed document file the way a failing disk or a stray write
// does it, for the tests of the roads that report or survive it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// Where the first block of a document file starts, and its header's size.
inline constexpr int64_t kFirstBlock = 1040;
inline constexpr int64_t kBlockHeader = 32;

// One block's header as it lies in the file.
struct StoredBlock {
    int64_t at;
    int32_t recnum;
    int32_t group;
    int32_t blksize;
    int32_t datasize;
    bool free;
};

// The blocks that tile a document's bytes, in file order, up to the first whose
// size cannot be followed.
std::vector<StoredBlock> StoredBlocks(const std::string& bytes);

// Marks the block that holds the record as free (its header's free flag set), so
// reading the record fails with "Header error: isFree". False when no block holds it.
bool MarkRecordFree(const std::filesystem::path& document, int32_t recNum);

}  // namespace testing_support
