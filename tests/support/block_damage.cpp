#include "support/block_damage.h"

#include <fstream>

#include "support/temp_dir.h"

namespace testing_support {
namespace {

int32_t I32(const std::string& bytes, int64_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

}  // namespace

std::vector<StoredBlock> StoredBlocks(const std::string& bytes) {
    // Blocks tile the file: header (record number at 4, group at 8, free flag at
    // 16, block size at 20, data size at 24), then the block's data.
    std::vector<StoredBlock> blocks;
    for (int64_t at = kFirstBlock; at + kBlockHeader <= static_cast<int64_t>(bytes.size());) {
        const int32_t blksize = I32(bytes, at + 20);
        if (blksize < 0) break;
        blocks.push_back({at, I32(bytes, at + 4), I32(bytes, at + 8), blksize, I32(bytes, at + 24), bytes[at + 16] != 0});
        at += kBlockHeader + blksize;
    }
    return blocks;
}

bool MarkRecordFree(const std::filesystem::path& document, int32_t recNum) {
    for (const StoredBlock& block : StoredBlocks(ReadFileBytes(document))) {
        if (block.recnum != recNum || block.free) continue;
        std::fstream file(document, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(block.at + 16);
        file.put('\x01');
        return static_cast<bool>(file.flush());
    }
    return false;
}

}  // namespace testing_support
