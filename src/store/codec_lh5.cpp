#include "store/codec_lh5.h"

#include "store/bit_io.h"
#include "store/codec_hash_chain.h"
#include "store/huffman.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace store {

namespace {

constexpr int kDicBits = 13;
constexpr int kDicSize = 1 << kDicBits;
constexpr int kMaxDistance = kDicSize - 1;
constexpr int kMaxMatch = 256;
constexpr int kThreshold = 3;
constexpr int NC = 256 + kMaxMatch - kThreshold + 1;  // 510
constexpr int NP = kDicBits + 1;                      // 14
constexpr int NT = 19;
constexpr int kCBits = 9;
constexpr int kPBits = 4;
constexpr int kTBits = 5;
constexpr size_t kTextPadding = 16;

int BitLength(unsigned v) { return std::bit_width(v); }

// ---- decoding ----

class Lh5Decoder {
public:
    explicit Lh5Decoder(ByteInput& in) : bits_(in) {}

    bool Run(std::vector<uint8_t>& out, uint64_t size) {
        Output sink(out, size);
        uint32_t blockLeft = 0;
        while (sink.Produced() < size) {
            if (blockLeft == 0) {
                blockLeft = bits_.Get(16);
                if (blockLeft == 0) blockLeft = 65536;
                ReadPtLen(NT, kTBits, 3, t_);
                ReadCLen();
                ReadPtLen(NP, kPBits, -1, p_);
                if (bits_.RanDry()) return false;
            }
            --blockLeft;
            const int c = c_.Decode(bits_);
            if (c < 256) {
                sink.Literal(static_cast<uint8_t>(c));
            } else {
                const int j = p_.Decode(bits_);
                const size_t dist = (j == 0 ? 0 : (1u << (j - 1)) + bits_.Get(j - 1)) + 1;
                sink.Match(dist, c - 256 + kThreshold);
            }
            if (bits_.RanDry()) return sink.Produced() >= size;
        }
        return true;
    }

private:
    // Appends to the caller's vector. Room is added 64 KB at a time as output is
    // produced and never past the size asked for (but for a last match that runs
    // over it), so a damaged size field cannot make it allocate beyond what the
    // input yields, an exact reservation is never outgrown, and the zero-filled
    // room is still in the cache when it is written.
    class Output {
    public:
        Output(std::vector<uint8_t>& out, uint64_t size) : out_(out), base_(out.size()), at_(base_), size_(size) {}
        ~Output() { out_.resize(at_); }

        uint64_t Produced() const { return at_ - base_; }

        void Literal(uint8_t b) {
            if (at_ == out_.size()) Grow(1);
            out_[at_++] = b;
        }

        void Match(size_t dist, int len) {
            if (out_.size() - at_ < static_cast<size_t>(len) + kOverrun) Grow(len);
            uint8_t* dst = out_.data() + at_;
            if (dist > Produced()) {
                // The window starts as spaces.
                const auto back = static_cast<ptrdiff_t>(dist);
                for (int k = 0; k < len; ++k) dst[k] = Produced() + k >= dist ? dst[k - back] : 0x20;
                at_ += len;
                return;
            }
            const uint8_t* src = dst - dist;
            if (dist >= kOverrun && out_.size() - at_ >= static_cast<size_t>(len) + kOverrun) {
                // Eight bytes at a time: a word never overlaps the bytes it reads.
                for (int k = 0; k < len; k += kOverrun) std::memcpy(dst + k, src + k, kOverrun);
            } else if (dist == 1) {
                std::memset(dst, *src, len);
            } else {
                for (int k = 0; k < len; ++k) dst[k] = src[k];
            }
            at_ += len;
        }

    private:
        static constexpr size_t kOverrun = 8;
        static constexpr uint64_t kStep = 65536;

        void Grow(size_t need) {
            const uint64_t left = size_ > Produced() ? size_ - Produced() : 0;
            out_.resize(at_ + std::max<uint64_t>(need, std::min(left, kStep)));
        }

        std::vector<uint8_t>& out_;
        size_t base_, at_;
        uint64_t size_;
    };

    void ReadPtLen(int nn, int nbit, int special, HuffmanDecoder& table) {
        std::array<uint8_t, NT> len{};
        const uint32_t n = bits_.Get(nbit);
        if (n == 0) {
            const uint32_t c = bits_.Get(nbit);
            if (c >= static_cast<uint32_t>(nn)) throw ELZHBadDecodeTable();
            table.BuildSingle(static_cast<int>(c), 8);
            return;
        }
        if (n > static_cast<uint32_t>(nn)) throw ELZHBadDecodeTable();
        uint32_t i = 0;
        while (i < n) {
            uint32_t c = bits_.Get(3);
            if (c == 7) {
                while (bits_.Get(1)) {
                    if (++c > kMaxCodeBits) throw ELZHBadDecodeTable();
                }
            }
            len[i++] = static_cast<uint8_t>(c);
            if (static_cast<int>(i) == special) {
                const uint32_t zeros = bits_.Get(2);
                if (i + zeros > static_cast<uint32_t>(nn)) throw ELZHBadDecodeTable();
                for (uint32_t z = 0; z < zeros; ++z) len[i++] = 0;
            }
        }
        table.Build(std::span<const uint8_t>(len.data(), nn), 8);
    }

    void ReadCLen() {
        std::array<uint8_t, NC> len{};
        const uint32_t n = bits_.Get(kCBits);
        if (n == 0) {
            const uint32_t c = bits_.Get(kCBits);
            if (c >= NC) throw ELZHBadDecodeTable();
            c_.BuildSingle(static_cast<int>(c), 12);
            return;
        }
        if (n > NC) throw ELZHBadDecodeTable();
        uint32_t i = 0;
        while (i < n) {
            const int c = t_.Decode(bits_);
            if (c <= 2) {
                const uint32_t count = c == 0 ? 1 : c == 1 ? bits_.Get(4) + 3 : bits_.Get(kCBits) + 20;
                if (i + count > NC) throw ELZHBadDecodeTable();
                i += count;  // len is zero-filled
            } else {
                len[i++] = static_cast<uint8_t>(c - 2);
            }
        }
        c_.Build(len, 12);
    }

    BitReader bits_;
    HuffmanDecoder c_, p_, t_;
};

// ---- encoding ----

// Codes go out in blocks, each with its own Huffman tables. Codes are gathered
// in segments; a segment joins the block before it when one table for both
// costs fewer bits than two, so blocks follow changes in the data's statistics
// instead of a fixed buffer size.
class BlockWriter {
public:
    // `expected`: the input size, which bounds the codes of the first block.
    BlockWriter(ByteOutput& out, size_t expected) : bits_(out) {
        codes_.reserve(std::min(expected, kMaxBlockCodes + kSegmentCodes));
    }

    void Literal(uint8_t c) {
        codes_.push_back({c, 0});
        ++seg_.c[c];
        if (codes_.size() - blockCodes_ == kSegmentCodes) EndSegment();
    }
    void Match(int len, int dist) {
        const auto sym = static_cast<uint16_t>(len + 256 - kThreshold);
        const auto pos = static_cast<uint16_t>(dist - 1);
        codes_.push_back({sym, pos});
        ++seg_.c[sym];
        ++seg_.p[BitLength(pos)];
        if (codes_.size() - blockCodes_ == kSegmentCodes) EndSegment();
    }

    void Finish() {
        if (blockCodes_ == 0) {
            // One segment in all: nothing to weigh.
            block_ = seg_;
            blockCodes_ = codes_.size();
        } else if (codes_.size() > blockCodes_) {
            EndSegment();
        }
        if (blockCodes_ > 0) Send();
        bits_.Flush();
    }

private:
    // The 16-bit count of a block; the format's largest block.
    static constexpr size_t kMaxBlockCodes = 65535;
    static constexpr size_t kSegmentCodes = 1024;

    struct Code {
        uint16_t sym;
        uint16_t pos;
    };
    struct Freqs {
        std::array<uint32_t, NC> c{};
        std::array<uint32_t, NP> p{};
        void Add(const Freqs& o) {
            for (int i = 0; i < NC; ++i) c[i] += o.c[i];
            for (int i = 0; i < NP; ++i) p[i] += o.p[i];
        }
    };

    void EndSegment() {
        const size_t segCodes = codes_.size() - blockCodes_;
        const uint64_t segBits = TableAndCodeBits(seg_);
        bool join = blockCodes_ > 0 && blockCodes_ + segCodes <= kMaxBlockCodes;
        if (join) {
            Freqs both = block_;
            both.Add(seg_);
            const uint64_t bothBits = TableAndCodeBits(both);
            join = bothBits <= blockBits_ + segBits;
            if (join) {
                block_ = both;
                blockBits_ = bothBits;
            }
        }
        if (!join) {
            if (blockCodes_ > 0) Send();
            block_ = seg_;
            blockBits_ = segBits;
        }
        blockCodes_ = codes_.size();
        seg_ = Freqs{};
    }

    // Bits of a block's tables and codes, but for the positions' low bits, which
    // do not depend on how the codes are split into blocks.
    static uint64_t TableAndCodeBits(const Freqs& f) {
        std::array<uint8_t, NC> cLen;
        std::array<uint8_t, NT> tLen;
        std::array<uint8_t, NP> pLen;
        uint64_t bits = 16;
        if (BuildCodeLengths(f.c, kMaxCodeBits, cLen) >= 2) {
            std::array<uint32_t, NT> tFreq{};
            WalkCLen(cLen, [&](int t, int extraBits, int) {
                ++tFreq[t];
                bits += extraBits;
            });
            bits += BuildCodeLengths(tFreq, kMaxCodeBits, tLen) >= 2 ? PtLenBits(tLen, kTBits, 3) : 2 * kTBits;
            bits += kCBits;
            for (int t = 0; t < NT; ++t) bits += uint64_t{tFreq[t]} * tLen[t];
            for (int i = 0; i < NC; ++i) bits += uint64_t{f.c[i]} * cLen[i];
        } else {
            bits += 2 * kTBits + 2 * kCBits;
        }
        if (BuildCodeLengths(f.p, kMaxCodeBits, pLen) >= 2) {
            bits += PtLenBits(pLen, kPBits, -1);
            for (int i = 0; i < NP; ++i) bits += uint64_t{f.p[i]} * pLen[i];
        } else {
            bits += 2 * kPBits;
        }
        return bits;
    }

    template <size_t N>
    static int UsedLengths(const std::array<uint8_t, N>& len) {
        int n = static_cast<int>(N);
        while (n > 0 && len[n - 1] == 0) --n;
        return n;
    }

    template <size_t N>
    static uint64_t PtLenBits(const std::array<uint8_t, N>& len, int nbit, int special) {
        uint64_t bits = nbit;
        WalkPtLen(len, special, [&](int width, uint32_t) { bits += width; });
        return bits;
    }

    // Visits the fields that send a position or code-length table.
    template <size_t N, typename Emit>
    static void WalkPtLen(const std::array<uint8_t, N>& len, int special, Emit emit) {
        const int n = UsedLengths(len);
        int i = 0;
        while (i < n) {
            const int k = len[i++];
            if (k <= 6)
                emit(3, k);
            else
                emit(k - 3, (1u << (k - 3)) - 2);
            if (i == special) {
                while (i < 6 && len[i] == 0) ++i;
                emit(2, (i - 3) & 3);
            }
        }
    }

    template <size_t N>
    void WritePtLen(const std::array<uint8_t, N>& len, int nbit, int special) {
        bits_.Put(nbit, UsedLengths(len));
        WalkPtLen(len, special, [&](int width, uint32_t v) { bits_.Put(width, v); });
    }

    // Visits the character-and-length lengths as the code-length codes send them.
    template <typename Emit>
    static void WalkCLen(const std::array<uint8_t, NC>& cLen, Emit emit) {
        const int n = UsedLengths(cLen);
        int i = 0;
        while (i < n) {
            const int k = cLen[i++];
            if (k != 0) {
                emit(k + 2, -1, 0);
                continue;
            }
            int count = 1;
            while (i < n && cLen[i] == 0) {
                ++i;
                ++count;
            }
            if (count <= 2) {
                for (int z = 0; z < count; ++z) emit(0, -1, 0);
            } else if (count <= 18) {
                emit(1, 4, count - 3);
            } else if (count == 19) {
                emit(0, -1, 0);
                emit(1, 4, 15);
            } else {
                emit(2, kCBits, count - 20);
            }
        }
    }

    // Sends the block (the codes before blockCodes_) and keeps the codes after it.
    void Send() {
        const Freqs& f = block_;
        std::array<uint8_t, NC> cLen;
        std::array<uint16_t, NC> cCode{};
        std::array<uint8_t, NT> tLen;
        std::array<uint16_t, NT> tCode{};
        std::array<uint8_t, NP> pLen;
        std::array<uint16_t, NP> pCode{};
        bits_.Put(16, static_cast<uint32_t>(blockCodes_));
        const int cUsed = BuildCodeLengths(f.c, kMaxCodeBits, cLen);
        if (cUsed >= 2) {
            std::array<uint32_t, NT> tFreq{};
            WalkCLen(cLen, [&](int t, int, int) { ++tFreq[t]; });
            const int tUsed = BuildCodeLengths(tFreq, kMaxCodeBits, tLen);
            if (tUsed >= 2) {
                WritePtLen(tLen, kTBits, 3);
            } else {
                bits_.Put(kTBits, 0);
                bits_.Put(kTBits, static_cast<uint32_t>(std::find_if(tFreq.begin(), tFreq.end(), [](uint32_t n) { return n > 0; }) - tFreq.begin()));
            }
            BuildCanonicalCodes(tLen, tCode);
            bits_.Put(kCBits, UsedLengths(cLen));
            WalkCLen(cLen, [&](int t, int extraBits, int extra) {
                bits_.Put(tLen[t], tCode[t]);
                if (extraBits > 0) bits_.Put(extraBits, extra);
            });
        } else {
            const auto single = std::find_if(f.c.begin(), f.c.end(), [](uint32_t n) { return n > 0; }) - f.c.begin();
            bits_.Put(kTBits, 0);
            bits_.Put(kTBits, 0);
            bits_.Put(kCBits, 0);
            bits_.Put(kCBits, static_cast<uint32_t>(single));
        }
        BuildCanonicalCodes(cLen, cCode);

        const int pUsed = BuildCodeLengths(f.p, kMaxCodeBits, pLen);
        if (pUsed >= 2) {
            WritePtLen(pLen, kPBits, -1);
        } else {
            const auto single = std::find_if(f.p.begin(), f.p.end(), [](uint32_t n) { return n > 0; }) - f.p.begin();
            bits_.Put(kPBits, 0);
            bits_.Put(kPBits, single == NP ? 0 : static_cast<uint32_t>(single));
        }
        BuildCanonicalCodes(pLen, pCode);

        for (size_t i = 0; i < blockCodes_; ++i) {
            const Code code = codes_[i];
            bits_.Put(cLen[code.sym], cCode[code.sym]);
            if (code.sym >= 256) {
                // The position code and its low bits in one field of at most 28 bits.
                const int c = BitLength(code.pos);
                const int extra = c > 1 ? c - 1 : 0;
                bits_.Put(pLen[c] + extra, uint32_t{pCode[c]} << extra | (code.pos & ((1u << extra) - 1)));
            }
        }
        codes_.erase(codes_.begin(), codes_.begin() + static_cast<ptrdiff_t>(blockCodes_));
        blockCodes_ = 0;
    }

    BitWriter bits_;
    std::vector<Code> codes_;
    size_t blockCodes_ = 0;  // the codes of the block so far; the segment follows them
    Freqs block_, seg_;
    uint64_t blockBits_ = 0;
};

// Length of the common prefix of a and b, at most limit; reads up to 7 bytes past
// limit, which the text's padding covers.
static_assert(std::endian::native == std::endian::little, "MatchLength counts bytes from the low end");
uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

int MatchLength(const uint8_t* a, const uint8_t* b, int limit) {
    int len = 0;
    while (len < limit) {
        uint64_t x, y;
        std::memcpy(&x, a + len, 8);
        std::memcpy(&y, b + len, 8);
        if (x != y) return std::min(limit, len + (std::countr_zero(x ^ y) >> 3));
        len += 8;
    }
    return limit;
}

// Search effort, tuned on text and RTF (sizes below the reference archiver's,
// speed above zlib level 6's, also on topic-sized texts): a previous match of
// `good` bytes cuts the chain walk to a quarter, one of `lazy` bytes is sent
// without looking one byte further, and a match of `nice` bytes ends the walk.
// The format does not depend on them.
struct Effort {
    int chain;
    int good;
    int lazy;
    int nice;
};
constexpr Effort kEffort{256, 8, 8, 128};

// Longest match within the last 8191 positions that beats `previous`, nearest
// among equals.
class MatchFinder {
public:
    MatchFinder(const std::vector<uint8_t>& text, size_t end)
        : text_(text), end_(end), chains_(text.data(), end, kDicSize) {}

    void Insert(size_t p) { chains_.Insert(p); }

    // Never past the input; 0 unless longer than both `previous` and 2.
    int Find(size_t p, int& dist, int previous = 0) const {
        const int limit = static_cast<int>(std::min<size_t>(kMaxMatch, end_ - p));
        int best = std::max(previous, kThreshold - 1);
        if (limit <= best) return 0;
        const uint8_t* key = text_.data() + p;
        const int nice = std::min(kEffort.nice, limit);
        int chain = previous >= kEffort.good ? kEffort.chain / 4 : kEffort.chain;
        const int64_t stop = static_cast<int64_t>(p) - kMaxDistance;
        // One four-byte test per candidate: the bytes ending at `best` (which a
        // longer match must share), or the first three while nothing is found.
        int at = 0;
        uint32_t mask = 0xFFFFFF, want = 0;
        auto aim = [&] {
            at = best >= 3 ? best - 3 : 0;
            mask = best >= 3 ? 0xFFFFFFFFu : 0xFFFFFFu;
            want = Load32(key + at) & mask;
        };
        aim();
        int found = 0;
        for (int64_t q = chains_.First(p); q >= stop && q >= 0 && chain-- > 0; q = chains_.Next(q)) {
            const uint8_t* cand = text_.data() + q;
            if ((Load32(cand + at) & mask) != want) continue;
            const int len = MatchLength(cand, key, limit);
            if (len > best) {
                best = len;
                found = len;
                dist = static_cast<int>(p - q);
                if (len >= nice) break;
                aim();
            }
        }
        return found;
    }

private:
    const std::vector<uint8_t>& text_;
    size_t end_;
    HashChains chains_;
};

}  // namespace

void Lh5Codec::Compress(ByteInput& in, ByteOutput& out) {
    std::vector<uint8_t> text(in.Size() + kTextPadding, 0);
    const size_t end = in.Read(text.data(), in.Size());
    if (end == 0) return;

    MatchFinder finder(text, end);
    BlockWriter writer(out, end);
    size_t pos = 0;
    int curDist = 0;
    int curLen = finder.Find(0, curDist);
    finder.Insert(0);
    while (pos < end) {
        const int lastLen = curLen;
        const int lastDist = curDist;
        ++pos;
        curLen = 0;
        if (pos < end) {
            if (lastLen < kEffort.lazy) curLen = finder.Find(pos, curDist, lastLen);
            finder.Insert(pos);
        }
        if (curLen > lastLen || lastLen < kThreshold) {
            writer.Literal(text[pos - 1]);
            continue;
        }
        writer.Match(lastLen, lastDist);
        const size_t next = pos - 1 + lastLen;
        for (size_t q = pos + 1; q < next; ++q) finder.Insert(q);
        pos = next;
        curLen = 0;
        if (pos < end) {
            curLen = finder.Find(pos, curDist);
            finder.Insert(pos);
        }
    }
    writer.Finish();
}

bool Lh5Codec::Expand(ByteInput& in, std::vector<uint8_t>& out, uint64_t size) {
    Lh5Decoder decoder(in);
    return decoder.Run(out, size);
}

}  // namespace store
