#pragma once
// Shared body of the expander fuzz targets: the first three bytes give the
// uncompressed size (at most 1 MiB, which keeps legitimate expansion quick),
// the next four the checksum, the rest is the item's data under a header of the
// target's method; one bit of the checksum byte also tries the item locked.
#include "store/compress.h"

#include <cstddef>
#include <cstdint>
#include <vector>

inline int FuzzExpandItem(const char* id, const uint8_t* data, size_t size) {
    if (size < 7) return 0;
    const uint32_t length = (data[0] | data[1] << 8 | data[2] << 16) & 0xFFFFF;
    std::vector<uint8_t> item = {'S', 'P', 'I', 'S', 0x1A, uint8_t(id[0]), uint8_t(id[1]), uint8_t(id[2]),
                                 uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), 0,
                                 0, data[3], data[4], data[5], data[6], uint8_t(data[6] & 0x02), 0, 0, 0};
    item.insert(item.end(), data + 7, data + size);
    store::TCompress compress;
    compress.SetKey(12345678);
    try {
        compress.Expand(item);
    } catch (const platform::Exception&) {
    }
    return 0;
}
