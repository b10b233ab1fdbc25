/*
 * Builds test data and reads or patches a block file's bytes directly, without TBlockFile. Load
 * pulls the whole file into memory and I32 decodes little-endian 32-bit values from it; PeekI32
 * and CheckLayout rest on both. CheckLayout first walks the blocks that tile the file from offset
 * 1040, then follows the 256 chain lists and the free list over them, and reports the first broken
 * rule in Layout::problem.
 */
#include "block_file_support.h"

#include "platform/core/exception.h"

#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace block_file_testing {
namespace {

std::vector<uint8_t> Load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Low byte first: bytes 10 04 00 00 give 1040. The top byte is widened before its shift so that
// bit 31 can be set without a signed overflow; b must hold at least at + 4 bytes.
int32_t I32(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24));
}

Layout Bad(std::string problem) {
    Layout out;
    out.problem = std::move(problem);
    return out;
}

}  // namespace

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> out(n);
    // The same n and seed always give the same bytes, so a test can rebuild the expected record.
    // Seed 0 starts the state at 1, since a zero state would stay zero through the shifts and
    // xors.
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return out;
}

int32_t PeekI32(const std::filesystem::path& file, int64_t offset) { return I32(Load(file), offset); }

void PokeI32(const std::filesystem::path& file, int64_t offset, int32_t value) {
    // Opening with in and out together keeps the file's length; out alone would truncate it.
    std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(offset);
    for (int i = 0; i < 4; ++i) f.put(static_cast<char>(static_cast<uint32_t>(value) >> (8 * i)));
}

void PokeU16(const std::filesystem::path& file, int64_t offset, uint16_t value) {
    std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(offset);
    f.put(static_cast<char>(value & 0xFF));
    f.put(static_cast<char>(value >> 8));
}

void Truncate(const std::filesystem::path& file, int64_t size) { std::filesystem::resize_file(file, size); }

Layout CheckLayout(const std::filesystem::path& file, bool allowOrphans, bool allowCutTail) {
    Layout out;
    const auto b = Load(file);
    if (b.size() < 1040) return Bad("short file");
    std::map<int64_t, std::pair<bool, int32_t>> tiles;  // offset -> (free, recnum)
    std::map<int64_t, int64_t> nexts;
    // Each block is a 32-byte header followed by blksize bytes, so a block at 1040 with blksize 64
    // puts the next one at 1136.
    for (size_t at = 1040; at < b.size();) {
        std::string problem;
        int32_t blksize = 0;
        if (at + 32 > b.size()) {
            problem = "partial header at " + std::to_string(at);
        } else if (b[at] != 0xFE || b[at + 1] != 0xFF || b[at + 28] != 0xFF || b[at + 29] != 0xFE) {
            problem = "bad marks at " + std::to_string(at);
        } else {
            blksize = I32(b, at + 20);
            const int32_t datasize = I32(b, at + 24);
            if (blksize < 0 || datasize < 0 || datasize > blksize) problem = "bad sizes at " + std::to_string(at);
            else if (at + 32 + static_cast<size_t>(blksize) > b.size()) problem = "block beyond end";
        }
        if (!problem.empty()) {
            // Bytes from the first broken block on are left out of tiles, so any list that leads
            // into them fails below.
            if (allowCutTail) break;
            return Bad(problem);
        }
        tiles[at] = {b[at + 16] == 1, I32(b, at + 4)};
        nexts[at] = I32(b, at + 12);
        at += 32 + static_cast<size_t>(blksize);
    }
    std::set<int64_t> seen;
    for (int chain = 0; chain < 256; ++chain) {
        for (int64_t at = I32(b, 16 + 4 * chain); at != 0; at = nexts[at]) {
            if (!tiles.count(at) || tiles[at].first) return Bad("chain link to a non-block");
            // A record belongs to chain recnum & 0xFF: record 500 sits in chain 244.
            if ((tiles[at].second & 0xFF) != chain) return Bad("record in a wrong chain");
            if (!seen.insert(at).second) return Bad("block listed twice");
            out.usedBlocks.push_back(at);
        }
    }
    int64_t last = 0;
    for (int64_t at = I32(b, 4); at != 0; at = nexts[at]) {
        if (!tiles.count(at) || !tiles[at].first || tiles[at].second != 0) return Bad("free link to a non-free block");
        // last starts at 0 and every block offset is at least 1040, so the first free block passes
        // this check.
        if (at <= last) return Bad("free list not sorted");
        if (!seen.insert(at).second) return Bad("block listed twice");
        out.freeBlocks.push_back(at);
        last = at;
    }
    if (!allowOrphans && seen.size() != tiles.size()) return Bad("block in no list");
    return out;
}

std::string FaultOutcome(const std::function<void()>& op) {
    try {
        op();
        return "ok";
    } catch (const platform::Exception& e) {
        return e.Message();
    }
}

}  // namespace block_file_testing
