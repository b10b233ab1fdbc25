/*
 * Compresses and expands a stream of LZSS matches of 3..60 bytes, reaching back at most 4036
 * bytes. Characters and match lengths are coded with an adaptive Huffman tree, and the upper six
 * bits of each distance with a fixed prefix code. Compress places the input after 60 spaces, finds
 * the longest match at each position through HashChains, and hands literals and matches to
 * LzhWriter. LzhWriter codes each symbol from the tree and only then updates it. Expand decodes
 * and then updates in the same way, so the two trees stay identical only while every symbol is
 * updated in the same order.
 */
#include "store/codec_lzh.h"

#include "store/bit_io.h"
#include "store/codec_hash_chain.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace store {

namespace {

constexpr int N = 4096;
constexpr int F = 60;
constexpr int kLzhThreshold = 2;
constexpr int kLzhMaxDistance = N - F;  // the published ring keeps 4036 bytes of history
// Literals are 0..255, then match lengths 3..60 are symbols 256..313 (symbol = 253 + length).
constexpr int kChars = 256 - kLzhThreshold + F;  // 314
// A full binary tree over kChars leaves has T nodes, and its root, R, is the last of them.
constexpr int T = kChars * 2 - 1;              // 627
constexpr int R = T - 1;                       // root
// When the root's count reaches this, Update first halves all counts through Reconstruct.
constexpr unsigned kMaxFreq = 0x8000;

// Prefix code of the upper 6 bits of a match position: lengths 3..8, canonical.
struct PositionCode {
    std::array<uint8_t, 64> len{};
    std::array<uint8_t, 64> code{};  // left-aligned in 8 bits
    // Indexed by any eight read bits: dcode gives the six-bit value whose code those bits begin
    // with, and dlen gives that code's length, so a decoder reads eight bits once.
    std::array<uint8_t, 256> dcode{};
    std::array<uint8_t, 256> dlen{};

    // Codes are assigned in order of length: c counts up per code and doubles when the length
    // grows, and each code fills every dcode slot that begins with it. For example, the length-3
    // code 000 fills slots 0..31 with value 0, and the next code, 0010, fills 0x20..0x2F.
    constexpr PositionCode() {
        constexpr int perLength[9] = {0, 0, 0, 1, 3, 8, 12, 24, 16};
        int i = 0;
        unsigned c = 0;
        for (int l = 3; l <= 8; ++l) {
            for (int k = 0; k < perLength[l]; ++k, ++i) {
                len[i] = static_cast<uint8_t>(l);
                code[i] = static_cast<uint8_t>(c << (8 - l));
                for (unsigned j = 0; j < (1u << (8 - l)); ++j) {
                    dcode[(c << (8 - l)) + j] = static_cast<uint8_t>(i);
                    dlen[(c << (8 - l)) + j] = static_cast<uint8_t>(l);
                }
                ++c;
            }
            c <<= 1;
        }
    }
};
constexpr PositionCode kPosition;

}  // namespace

// The adaptive Huffman tree of the 1988 program: freq sorted ascending, son of
// an inner node is its smaller child (the larger is son + 1), leaves are T + symbol.
class AdaptiveTree {
public:
    // Leaves start at count 1 and are paired into inner nodes in order, so freq_ starts sorted.
    // freq_[T] is a sentinel above any count that stops Update's search, and prnt_[R] = 0 ends
    // Update's climb at the root.
    AdaptiveTree() {
        for (int i = 0; i < kChars; ++i) {
            freq_[i] = 1;
            son_[i] = i + T;
            prnt_[i + T] = i;
        }
        for (int i = 0, j = kChars; j <= R; i += 2, ++j) {
            freq_[j] = freq_[i] + freq_[i + 1];
            son_[j] = i;
            prnt_[i] = prnt_[i + 1] = j;
        }
        freq_[T] = 0xFFFF;
        prnt_[R] = 0;
    }

    // Code of symbol c, root bit first, in the top `len` bits of the result.
    uint64_t Code(int c, int& len) const {
        // Climbs from the leaf to the root; an odd node index marks the second child (son + 1) and
        // gives a 1 bit. Bits are shifted in from the top, so the root's bit ends up first. Depth
        // can exceed 32, hence the 64-bit code.
        uint64_t code = 0;
        len = 0;
        int k = prnt_[c + T];
        do {
            code >>= 1;
            if (k & 1) code |= uint64_t{1} << 63;
            ++len;
        } while ((k = prnt_[k]) != R);
        return code;
    }

    // Walks down from the root one bit at a time, peeking a fresh 32 bits whenever the window is
    // used up, and skips only the bits actually consumed.
    int Decode(BitReader& bits) const {
        int c = son_[R];
        uint32_t window = bits.Peek(32);
        int used = 0;
        while (c < T) {
            if (used == 32) {
                bits.Skip(32);
                window = bits.Peek(32);
                used = 0;
            }
            c = son_[c + ((window >> (31 - used)) & 1)];
            ++used;
        }
        bits.Skip(used);
        return c - T;
    }

    // Raises the count of each node from the leaf up to the root. When a raised count passes its
    // right neighbour's, the node swaps places with the last node still below it, which keeps
    // freq_ sorted, and the climb continues from the new place.
    void Update(int c) {
        if (freq_[R] == kMaxFreq) Reconstruct();
        c = prnt_[c + T];
        do {
            const unsigned k = ++freq_[c];
            int l = c + 1;
            if (k > freq_[l]) {
                // freq_ is sorted: find the last node whose frequency is below k.
                while (k > freq_[++l]) {
                }
                --l;
                freq_[c] = freq_[l];
                freq_[l] = k;

                // The two subtrees trade places and their parent links follow. An inner node has
                // two children (son and son + 1) to relink, while a leaf has one entry.
                const int i = son_[c];
                prnt_[i] = l;
                if (i < T) prnt_[i + 1] = l;
                const int j = son_[l];
                son_[l] = i;
                prnt_[j] = c;
                if (j < T) prnt_[j + 1] = c;
                son_[c] = j;
                c = l;
            }
        } while ((c = prnt_[c]) != 0);
    }

private:
    // Gathers the leaves into the low slots with counts halved and rounded up, so none drops to
    // zero. It then rebuilds the inner nodes pairwise, inserting each sum at its sorted place, and
    // finally recomputes every parent link.
    void Reconstruct() {
        int j = 0;
        for (int i = 0; i < T; ++i) {
            if (son_[i] >= T) {
                freq_[j] = (freq_[i] + 1) / 2;
                son_[j] = son_[i];
                ++j;
            }
        }
        for (int i = 0, n = kChars; n < T; i += 2, ++n) {
            const unsigned f = freq_[i] + freq_[i + 1];
            freq_[n] = f;
            int k = n - 1;
            while (f < freq_[k]) --k;
            ++k;
            std::memmove(&freq_[k + 1], &freq_[k], sizeof freq_[0] * (n - k));
            freq_[k] = f;
            std::memmove(&son_[k + 1], &son_[k], sizeof son_[0] * (n - k));
            son_[k] = i;
        }
        for (int i = 0; i < T; ++i) {
            const int k = son_[i];
            if (k >= T)
                prnt_[k] = i;
            else
                prnt_[k] = prnt_[k + 1] = i;
        }
    }

    // One slot past the nodes holds the sentinel.
    unsigned freq_[T + 1];
    // Indexed by node, and by T + symbol for leaves.
    int prnt_[T + kChars];
    int son_[T];
};

namespace {

// Byte at ring-relative position j < 0 before the first output byte: the ring
// holds spaces at 0..4035 and zeros at 4036..4095, and coding starts at 4036.
uint8_t InitialRingByte(int64_t j) { return j >= -(N - F) ? 0x20 : 0x00; }

}  // namespace

LzhWriter::LzhWriter(ByteOutput& out) : tree_(std::make_unique<AdaptiveTree>()), bits_(out) {}
LzhWriter::~LzhWriter() = default;

void LzhWriter::Symbol(int c) {
    int len;
    const uint64_t code = tree_->Code(c, len);
    longestCode_ = std::max(longestCode_, len);
    // Codes over 32 bits go out in two fields. For example, a 40-bit code sends its top 32 bits,
    // then (code << 32) >> 56 yields the remaining 8.
    if (len > 32) {
        bits_.Put(32, static_cast<uint32_t>(code >> 32));
        bits_.Put(len - 32, static_cast<uint32_t>((code << 32) >> (96 - len)));
    } else {
        bits_.Put(len, static_cast<uint32_t>(code >> (64 - len)));
    }
    // The update follows the code, as in Expand, so both sides hold the same tree for the next
    // symbol.
    tree_->Update(c);
}

void LzhWriter::Char(uint8_t c) { Symbol(c); }

void LzhWriter::Match(int length, int distance) {
    Symbol(255 - kLzhThreshold + length);
    // Distance 1..4096 becomes pos 0..4095: the upper six bits go through the prefix code and the
    // lower six are sent plain. For example, distance 100 gives pos 99, upper 1, lower 35.
    const unsigned pos = static_cast<unsigned>(distance - 1);
    bits_.Put(kPosition.len[pos >> 6], kPosition.code[pos >> 6] >> (8 - kPosition.len[pos >> 6]));
    bits_.Put(6, pos & 0x3F);
}

void LzhWriter::Finish() { bits_.Flush(); }

void LzhCodec::Compress(ByteInput& in, ByteOutput& out) {
    // Linear text: the 60 spaces the published coder puts in its trees, then the input.
    std::vector<uint8_t> text(F + in.Size() + F, 0);
    std::fill_n(text.begin(), F, 0x20);
    const int64_t end = F + static_cast<int64_t>(in.Read(text.data() + F, in.Size()));
    // Empty input writes nothing, not even a flush.
    if (end == F) return;

    HashChains chains(text.data(), static_cast<size_t>(end), N);
    auto insert = [&](int64_t p) { chains.Insert(static_cast<size_t>(p)); };
    // Longest match (nearest among equals) for position p, clamped to the input.
    auto find = [&](int64_t p, int& bestDist) {
        // Capped at 60 and at the bytes left; when the cap is 2 or less, no match is sought.
        const int limit = static_cast<int>(std::min<int64_t>(F, end - p));
        int best = 0;
        if (limit <= kLzhThreshold) return 0;
        const uint8_t* key = &text[p];
        for (int64_t q = chains.First(p); q >= 0 && p - q <= kLzhMaxDistance; q = chains.Next(q)) {
            const uint8_t* cand = &text[q];
            // A longer match must agree at index best, so a single byte rules out most candidates
            // before the full compare.
            if (cand[best] != key[best] || cand[0] != key[0]) continue;
            int len = 0;
            while (len < limit && cand[len] == key[len]) ++len;
            if (len > best) {
                best = len;
                bestDist = static_cast<int>(p - q);
                // Only a strictly longer match replaces best, and chains run nearest first, so
                // ties keep the nearest distance.
                if (len == limit) break;
            }
        }
        return best;
    };

    LzhWriter writer(out);
    // The leading spaces go into the chains so that the first matches can reach back into them.
    for (int64_t p = 0; p < F; ++p) insert(p);
    int64_t p = F;
    while (p < end) {
        int dist = 0;
        int len = find(p, dist);
        // Lengths 1 and 2 from find are sent as a single literal.
        if (len <= kLzhThreshold) {
            writer.Char(text[p]);
            len = 1;
        } else {
            writer.Match(len, dist);
        }
        // Every coded position, including those inside a match, enters the chains.
        for (int k = 0; k < len; ++k, ++p) insert(p);
    }
    writer.Finish();
}

bool LzhCodec::Expand(ByteInput& in, std::vector<uint8_t>& out, uint64_t size) {
    // Distances count from base, so content already in out before this call is never copied from.
    const size_t base = out.size();
    AdaptiveTree tree;
    BitReader bits(in);
    uint64_t produced = 0;
    while (produced < size) {
        const int c = tree.Decode(bits);
        tree.Update(c);
        if (c < 256) {
            out.push_back(static_cast<uint8_t>(c));
            ++produced;
        } else {
            // Of the eight bits read, dlen form the code and the other 8 - dlen are the top of the
            // low six; dlen - 2 more bits complete them. For example, dlen 3 reads one more bit
            // after the low five bits of i.
            const uint32_t i = bits.Get(8);
            const uint32_t extra = kPosition.dlen[i] - 2;
            const uint32_t low = ((i << extra) | bits.Get(static_cast<int>(extra))) & 0x3F;
            const int64_t dist = ((static_cast<int64_t>(kPosition.dcode[i]) << 6) | low) + 1;
            const int len = c - 255 + kLzhThreshold;
            for (int k = 0; k < len; ++k) {
                // Copies byte by byte, so a match nearer than its length repeats bytes it has just
                // written; a negative from reads the initial ring.
                const int64_t from = static_cast<int64_t>(out.size() - base) - dist;
                out.push_back(from >= 0 ? out[base + from] : InitialRingByte(from));
            }
            // The last match may run past size.
            produced += len;
        }
        // Once the reader runs dry, success depends only on having produced size bytes.
        if (bits.RanDry()) return produced >= size;
    }
    return true;
}

}  // namespace store
