#include "support/block_damage.h"

#include <fstream>

namespace testing_support {
namespace {

constexpr int64_t kFirstBlock = 1040;
constexpr int64_t kHeaderSize = 32;

int32_t I32(const unsigned char* p) {
    return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

}  // namespace

bool MarkRecordFree(const std::filesystem::path& document, int32_t recNum) {
    std::fstream file(document, std::ios::binary | std::ios::in | std::ios::out);
    const int64_t size = static_cast<int64_t>(std::filesystem::file_size(document));
    // Blocks tile the file: header (record number at 4, free flag at 16, block size
    // at 20), then the block's data.
    for (int64_t offset = kFirstBlock; offset + kHeaderSize <= size;) {
        unsigned char header[kHeaderSize];
        file.seekg(offset);
        if (!file.read(reinterpret_cast<char*>(header), kHeaderSize)) return false;
        const int32_t blksize = I32(header + 20);
        if (blksize < 0) return false;
        if (I32(header + 4) == recNum && header[16] == 0) {
            file.seekp(offset + 16);
            file.put('\x01');
            return static_cast<bool>(file.flush());
        }
        offset += kHeaderSize + blksize;
    }
    return false;
}

}  // namespace testing_support
