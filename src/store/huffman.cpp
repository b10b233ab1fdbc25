/*
 * Builds and reads canonical Huffman codes. Build turns code lengths into a direct lookup table
 * for codes of up to tableBits bits. It also fills per-length first-code, count and offset arrays
 * plus a symbol list in code order, which DecodeLong searches for longer codes. BuildCodeLengths
 * derives lengths from frequencies with a two-queue Huffman build and then limits them to maxBits.
 * BuildCanonicalCodes turns complete lengths into the codes an encoder writes, in the same
 * canonical order Build assumes.
 */
#include "store/huffman.h"

#include "store/compress_errors.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace store {

void HuffmanDecoder::Build(std::span<const uint8_t> lengths, int tableBits) {
    tableBits_ = tableBits;
    std::fill(std::begin(count_), std::end(count_), 0u);
    uint32_t space = 0;
    for (uint8_t len : lengths) {
        if (len == 0) continue;
        if (len > kMaxCodeBits) throw ELZHBadDecodeTable();
        ++count_[len];
        // Code space is counted in units of 2^-16. A length-1 code takes 32768 and a length-16
        // code takes 1, so a complete code sums to exactly 65536.
        space += 1u << (kMaxCodeBits - len);
        // Checking after each symbol rejects an over-full set as soon as it passes 65536.
        if (space > (1u << kMaxCodeBits)) throw ELZHBadDecodeTable();
    }
    // Slots start at zero, without kValid, before any early return. An empty code thus sends every
    // Decode to DecodeLong, which throws on the empty sorted_.
    table_.assign(size_t{1} << tableBits, 0);
    sorted_.clear();
    if (space == 0) return;  // empty: every lookup fails in DecodeLong
    if (space != (1u << kMaxCodeBits)) throw ELZHBadDecodeTable();

    uint32_t next[kMaxCodeBits + 2] = {};
    uint32_t code = 0, index = 0;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
        first_[len] = code;
        offset_[len] = index;
        next[len] = code;
        // The first code of the next length is this length's code range end shifted left once. For
        // lengths {1,2,2}, length 1 starts at 0 and code becomes (0+1)<<1 = 2, so the length-2
        // codes are 10 and 11.
        code = (code + count_[len]) << 1;
        index += count_[len];
    }
    sorted_.resize(index);
    uint32_t fill[kMaxCodeBits + 1];
    std::copy(std::begin(offset_), std::end(offset_), fill);
    for (size_t sym = 0; sym < lengths.size(); ++sym) {
        const int len = lengths[sym];
        if (len == 0) continue;
        sorted_[fill[len]++] = static_cast<uint16_t>(sym);
        const uint32_t c = next[len]++;
        // A short code fills every slot whose top len bits equal it. With tableBits 8, code 10 of
        // length 2 fills slots 128 to 191 (2<<6 = 128, span 64). Longer codes leave their slots
        // zero and are found by DecodeLong.
        if (len <= tableBits) {
            const uint32_t start = c << (tableBits - len);
            const uint32_t span = 1u << (tableBits - len);
            // The entry packs the symbol above bit 6, the valid flag at 0x20 and the length in the
            // low 5 bits; symbol 511 gives 511<<6 = 32704, which fits.
            const auto entry = static_cast<uint16_t>((sym << kSymbolShift) | kValid | len);
            std::fill_n(table_.begin() + start, span, entry);
        }
    }
}

void HuffmanDecoder::BuildSingle(int symbol, int tableBits) {
    tableBits_ = tableBits;
    sorted_.clear();
    std::fill(std::begin(count_), std::end(count_), 0u);
    // The entry carries length 0, so Decode returns the symbol while skipping no bits.
    table_.assign(size_t{1} << tableBits, static_cast<uint16_t>((symbol << kSymbolShift) | kValid));
}

int HuffmanDecoder::DecodeLong(BitReader& bits) {
    if (sorted_.empty()) throw ELZHBadDecodeTable();
    const uint32_t peek = bits.Peek(kMaxCodeBits);
    // Lengths up to tableBits were all answered by the table, so the search starts one past it.
    for (int len = tableBits_ + 1; len <= kMaxCodeBits; ++len) {
        const uint32_t c = peek >> (kMaxCodeBits - len);
        // The unsigned subtraction wraps when c is below first_[len], so one compare checks both
        // ends of the range.
        if (c - first_[len] < count_[len]) {
            bits.Skip(len);
            return sorted_[offset_[len] + c - first_[len]];
        }
    }
    throw ELZHBadDecodeTable();  // unreachable for a complete code
}

int BuildCodeLengths(std::span<const uint32_t> freq, int maxBits, std::span<uint8_t> lengths) {
    if (freq.size() > kMaxHuffmanSymbols) throw std::invalid_argument("too many Huffman symbols");
    std::fill(lengths.begin(), lengths.end(), 0);
    // Leaves by frequency, then symbol: the symbol in the low bits keeps the order stable.
    std::array<uint64_t, kMaxHuffmanSymbols> leaves;
    int n = 0;
    for (size_t i = 0; i < freq.size(); ++i)
        if (freq[i] > 0) leaves[n++] = uint64_t{freq[i]} << 16 | i;
    if (n < 2) return n;
    std::sort(leaves.begin(), leaves.begin() + n);

    // Two-queue Huffman over the sorted leaves; nodes n.. are internal.
    std::array<uint64_t, 2 * kMaxHuffmanSymbols> weight;
    std::array<int, 2 * kMaxHuffmanSymbols> parent;
    for (int i = 0; i < n; ++i) weight[i] = leaves[i] >> 16;
    int leaf = 0, inner = n, made = n;
    // Leaves are sorted, and internal nodes are made in nondecreasing weight. The smaller of the
    // two queue fronts is therefore the overall minimum; on a tie the leaf is taken.
    auto takeMin = [&] {
        if (leaf < n && (inner >= made || weight[leaf] <= weight[inner])) return leaf++;
        return inner++;
    };
    while (made < 2 * n - 1) {
        const int a = takeMin();
        const int b = takeMin();
        weight[made] = weight[a] + weight[b];
        parent[a] = parent[b] = made;
        ++made;
    }
    std::array<int, 2 * kMaxHuffmanSymbols> depth;
    depth[2 * n - 2] = 0;
    uint32_t perLength[64] = {};
    // The root is node 2n-2 and every parent has a higher index than its children. Walking
    // downward therefore always finds the parent's depth already set.
    for (int i = 2 * n - 3; i >= 0; --i) depth[i] = depth[parent[i]] + 1;
    for (int i = 0; i < n; ++i) ++perLength[std::min(depth[i], maxBits)];

    // Clamping made the code over-full; trade short codes for long ones until exact.
    uint64_t space = 0;
    // This loop runs each iteration in the same unit as Build: a length-maxBits code is 1 and the
    // full space is 2^maxBits.
    for (int len = 1; len <= maxBits; ++len) space += uint64_t(perLength[len]) << (maxBits - len);
    while (space > (uint64_t{1} << maxBits)) {
        // One maxBits code is dropped and a shorter code is split into two codes one bit longer.
        // The leaf count stays the same while the space shrinks by exactly 1.
        --perLength[maxBits];
        for (int len = maxBits - 1; len > 0; --len) {
            if (perLength[len]) {
                --perLength[len];
                perLength[len + 1] += 2;
                break;
            }
        }
        --space;
    }
    // Least frequent leaves (the front of the order) take the longest codes.
    int at = 0;
    for (int len = maxBits; len >= 1; --len)
        for (uint32_t k = 0; k < perLength[len]; ++k) lengths[leaves[at++] & 0xFFFF] = static_cast<uint8_t>(len);
    return n;
}

void BuildCanonicalCodes(std::span<const uint8_t> lengths, std::span<uint16_t> codes) {
    uint32_t count[kMaxCodeBits + 1] = {};
    for (uint8_t len : lengths) ++count[len];
    // Unused symbols are counted under length 0 and then dropped, so they do not shift the codes
    // of length 1.
    count[0] = 0;
    uint32_t next[kMaxCodeBits + 1] = {};
    uint32_t code = 0;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
        next[len] = code;
        code = (code + count[len]) << 1;
    }
    for (size_t sym = 0; sym < lengths.size(); ++sym)
        codes[sym] = lengths[sym] ? static_cast<uint16_t>(next[lengths[sym]]++) : 0;
}

}  // namespace store
