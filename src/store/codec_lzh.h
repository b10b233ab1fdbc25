#pragma once
// LZHUF: LZSS over a 4096-byte ring (4036 leading spaces, look-ahead 60, matches of
// 3..60) with an adaptive Huffman code of 314 symbols and a fixed 6-bit prefix code
// for match positions, bits packed most significant first. The adaptive tree
// follows the 1988 program exactly, since both sides must adapt in step; codes
// longer than 16 bits are written whole.
#include "store/bit_io.h"
#include "store/codec_base.h"

#include <cstdint>
#include <memory>

namespace store {

class AdaptiveTree;

// The coding back end: turns characters and matches into LZHUF bits. Tests use
// it directly to drive the adaptive tree into codes that no match finder makes.
class LzhWriter {
public:
    explicit LzhWriter(ByteOutput& out);
    ~LzhWriter();
    void Char(uint8_t c);
    void Match(int length, int distance);  // length 3..60, distance 1..4096
    void Finish();
    // The longest character-and-length code written so far, in bits.
    int LongestCode() const { return longestCode_; }

private:
    void Symbol(int c);

    std::unique_ptr<AdaptiveTree> tree_;
    BitWriter bits_;
    int longestCode_ = 0;
};

class LzhCodec final : public Codec {
public:
    void Compress(ByteInput& in, ByteOutput& out) override;
    bool Expand(ByteInput& in, std::vector<uint8_t>& out, uint64_t size) override;
};

}  // namespace store
