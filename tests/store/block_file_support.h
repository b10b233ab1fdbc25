#pragma once
// Helpers shared by the block file tests: byte patching of a closed file and an
// independent check of the file's structure.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace block_file_testing {

std::vector<uint8_t> Bytes(const std::string& text);
// "ok", or the message of the platform exception op raised.
std::string FaultOutcome(const std::function<void()>& op);
// Text of n bytes whose content depends on seed (so versions differ).
std::vector<uint8_t> Pattern(size_t n, uint32_t seed);

int32_t PeekI32(const std::filesystem::path& file, int64_t offset);
void PokeI32(const std::filesystem::path& file, int64_t offset, int32_t value);
void PokeU16(const std::filesystem::path& file, int64_t offset, uint16_t value);
void Truncate(const std::filesystem::path& file, int64_t size);

struct Layout {
    std::string problem;             // empty when the file is sound
    std::vector<int64_t> usedBlocks; // in chain order
    std::vector<int64_t> freeBlocks; // in list order
};

// Reads the file without the block file: blocks must tile it from offset 1040,
// every block must be in exactly one chain (used) or the sorted free list (free),
// and each used block must sit in the chain of its record number. With
// allowOrphans, blocks in no list (left by an interrupted change) are accepted;
// with allowCutTail, so are bytes after the last whole block that do not make one
// (a write cut short past the end), as long as no list leads into them.
Layout CheckLayout(const std::filesystem::path& file, bool allowOrphans = false, bool allowCutTail = false);

}  // namespace block_file_testing
