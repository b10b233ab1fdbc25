#pragma once
// LZHUF: LZSS over a 4096-byte ring (4036 leading spaces, look-ahead 60, matches of
// 3..60) with an adaptive Huffman code of 314 symbols and a fixed 6-bit prefix code
// for match positions, bits packed most significant first. The adaptive tree
// follows the 1988 program exactly, since both sides must adapt in step; codes
// longer than 16 bits are written whole.
#include "store/codec_base.h"

#include <cstdint>

namespace store {

class LzhCodec final : public Codec {
public:
    void Compress(ByteInput& in, ByteOutput& out) override;
    bool Expand(ByteInput& in, std::vector<uint8_t>& out, uint64_t size) override;

    // The longest character code written by the last Compress, in bits.
    int LongestCodeWritten() const { return longestCode_; }

private:
    int longestCode_ = 0;
};

}  // namespace store
