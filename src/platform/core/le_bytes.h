#pragma once
// Little-endian fields of the file formats, written and read byte by byte.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform {

inline void AppendU32LE(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Bytes past the end of `bytes` read as zero.
inline uint32_t ReadU32LE(std::span<const uint8_t> bytes, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        if (at + i < bytes.size()) v |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    return v;
}

}  // namespace platform
