#pragma once
// Canonical Huffman codes of at most 16 bits: shorter lengths first, ascending
// symbols within a length. The decoder accepts only complete codes (or none at
// all, which fails when a symbol is asked of it); the builder makes complete codes.
#include "store/bit_io.h"

#include <cstdint>
#include <span>
#include <vector>

namespace store {

inline constexpr int kMaxCodeBits = 16;
inline constexpr size_t kMaxHuffmanSymbols = 512;

class HuffmanDecoder {
public:
    // Lengths of 0 mark unused symbols. Throws ELZHBadDecodeTable unless the used
    // lengths fill the code space exactly or no symbol is used.
    void Build(std::span<const uint8_t> lengths, int tableBits);
    // A table whose one symbol takes no bits.
    void BuildSingle(int symbol, int tableBits);

    int Decode(BitReader& bits) {
        const uint16_t e = table_[bits.Peek(tableBits_)];
        if (e & kValid) {
            bits.Skip(e & kLengthMask);
            return e >> kSymbolShift;
        }
        return DecodeLong(bits);
    }

private:
    static constexpr uint16_t kLengthMask = 0x1F;
    static constexpr uint16_t kValid = 0x20;
    static constexpr int kSymbolShift = 6;

    int DecodeLong(BitReader& bits);

    int tableBits_ = 8;
    std::vector<uint16_t> table_;
    // Per length: first canonical code, number of codes, index into sorted_.
    uint32_t first_[kMaxCodeBits + 1] = {};
    uint32_t count_[kMaxCodeBits + 1] = {};
    uint32_t offset_[kMaxCodeBits + 1] = {};
    std::vector<uint16_t> sorted_;
};

// Code lengths (at most maxBits, code space exactly full) for the given
// frequencies (at most kMaxHuffmanSymbols). Returns the number of symbols used; with fewer than two used, all
// lengths are 0 and the caller sends the single-code form.
int BuildCodeLengths(std::span<const uint32_t> freq, int maxBits, std::span<uint8_t> lengths);
// Canonical codes (right-aligned) for complete lengths.
void BuildCanonicalCodes(std::span<const uint8_t> lengths, std::span<uint16_t> codes);

}  // namespace store
