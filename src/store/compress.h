#pragma once
// TCompress turns topic texts into compressed items and back. An item is either
// raw (the bytes alone) or a header followed by a method's output, scrambled with
// the key when one is set. Expanding checks the bytes produced against the
// header's checksum; a damaged item raises one of the errors of compress_errors.h
// and never makes the expander allocate or work beyond what its data can produce.
//
// Item header (little-endian):
//   OFFSET SIZE MEANING
//   0      5    signature "SPIS" 0x1A
//   5      3    method ID: "NON", "RLE", "LZH", "CUS" or "LH5"
//   8      4    uncompressed size, low 31 bits (bit 31 is 0)
//   12     1    archive type, 0
//   13     4    sum of the uncompressed bytes plus the key, modulo 2^32
//   17     4    flags: 0x02 locked (positive key, data scrambled), 0x80 size extension follows
//   21     4    size extension (only with flag 0x80): uncompressed size >> 31
#include "store/compress_errors.h"
#include "store/compress_pipe.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// Method numbers as callers name them.
enum TCompressMethod : int {
    coNone = 0,
    coRLE = 1,
    coLZH = 2,
    coCustom = 3,
    coLH5 = 4,
};

inline constexpr uint8_t kItemSignature[5] = {'S', 'P', 'I', 'S', 0x1A};
inline constexpr size_t kItemHeaderSize = 21;
inline constexpr size_t kItemHeaderSizeExtended = 25;
inline constexpr uint32_t kItemFlagLocked = 0x02;
inline constexpr uint32_t kItemFlagSizeExtension = 0x80;

struct ItemHeader {
    std::string method;  // three letters
    uint64_t size = 0;
    uint8_t archiveType = 0;
    uint32_t checksum = 0;
    uint32_t flags = 0;

    std::vector<uint8_t> Encode() const;
    // Decodes the header at the start of `bytes`; false when the signature is
    // missing or fewer than 21 bytes are given (a raw item). Missing size-extension
    // bytes read as zero. `headerSize` receives the header's length.
    static bool Decode(std::span<const uint8_t> bytes, ItemHeader& header, size_t& headerSize);
};

// Keys of new protections: drawn uniformly from the eight-digit numbers.
inline constexpr int32_t kScrambleKeyMin = 10000000;
inline constexpr int32_t kScrambleKeyMax = 99999999;
int32_t NewScrambleKey();

class TCompress {
public:
    using TCompressEvent = std::function<void(std::vector<uint8_t>& dest,
                                              std::span<const uint8_t> source,
                                              std::string& compressId, int64_t& outputSize,
                                              int32_t& checksum)>;
    using TExpandEvent = std::function<void(std::vector<uint8_t>& dest,
                                            std::span<const uint8_t> source, int64_t sourceSize,
                                            int64_t destSize, const std::string& compressId,
                                            int32_t& checksum)>;
    using TRecognizeEvent = std::function<void(const std::string& compressId, bool& recognized)>;

    int32_t Key() const { return key_; }
    void SetKey(int32_t key) { key_ = key; }

    ProgressEvent OnShowProgress;
    // Off on a thread of its own, which keeps no window responsive.
    bool YieldEachChunk = true;
    TCompressEvent OnCompress;
    TExpandEvent OnExpand;
    TRecognizeEvent OnRecognize;

    std::vector<uint8_t> Compress(std::span<const uint8_t> source, int method);
    std::vector<uint8_t> Expand(std::span<const uint8_t> item);

    std::string CompressString(std::string_view source, int method);
    std::string ExpandString(std::string_view item);
    // Read the source from its position to its end; write at the destination's position.
    void CompressStream(std::ostream& dest, std::istream& source, int method);
    void ExpandStream(std::ostream& dest, std::istream& source);

private:
    void Scramble(std::span<uint8_t> data) const;

    int32_t key_ = 0;
};

}  // namespace store
