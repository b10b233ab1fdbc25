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
constexpr size_t kBlockBuffer = 16384;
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

class BlockWriter {
public:
    // `expected`: the input size, which bounds the codes of the first block.
    BlockWriter(ByteOutput& out, size_t expected) : bits_(out) {
        codes_.reserve(std::min(expected, kBlockBuffer));
    }

    void Literal(uint8_t c) { Add(c, 0); }
    void Match(int len, int dist) { Add(static_cast<uint16_t>(len + 256 - kThreshold), static_cast<uint16_t>(dist - 1)); }

    void Finish() {
        if (!codes_.empty()) Send();
        bits_.Flush();
    }

private:
    struct Code {
        uint16_t sym;
        uint16_t pos;
    };

    void Add(uint16_t sym, uint16_t pos) {
        // Mirrors the archiver's block buffer: a flag byte per eight codes, one
        // byte per character, three per match.
        if ((mask_ >>= 1) == 0) {
            mask_ = 0x80;
            if (bufPos_ >= kBlockBuffer - 24) {
                Send();
                bufPos_ = 0;
            }
            ++bufPos_;
        }
        ++bufPos_;
        ++cFreq_[sym];
        if (sym >= 256) {
            bufPos_ += 2;
            ++pFreq_[BitLength(pos)];
        }
        codes_.push_back({sym, pos});
    }

    void WritePtLen(int nn, int nbit, int special) {
        int n = nn;
        while (n > 0 && ptLen_[n - 1] == 0) --n;
        bits_.Put(nbit, n);
        int i = 0;
        while (i < n) {
            const int k = ptLen_[i++];
            if (k <= 6)
                bits_.Put(3, k);
            else
                bits_.Put(k - 3, (1u << (k - 3)) - 2);
            if (i == special) {
                while (i < 6 && ptLen_[i] == 0) ++i;
                bits_.Put(2, (i - 3) & 3);
            }
        }
    }

    // Visits the character-and-length lengths as the code-length codes send them.
    template <typename Emit>
    void WalkCLen(Emit emit) {
        int n = NC;
        while (n > 0 && cLen_[n - 1] == 0) --n;
        int i = 0;
        while (i < n) {
            const int k = cLen_[i++];
            if (k != 0) {
                emit(k + 2, -1, 0);
                continue;
            }
            int count = 1;
            while (i < n && cLen_[i] == 0) {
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

    void Send() {
        std::array<uint16_t, NC> cCode{};
        std::array<uint16_t, NT> tCode{};
        bits_.Put(16, static_cast<uint32_t>(codes_.size()));
        const int cUsed = BuildCodeLengths(cFreq_, kMaxCodeBits, cLen_);
        if (cUsed >= 2) {
            std::array<uint32_t, NT> tFreq{};
            WalkCLen([&](int t, int, int) { ++tFreq[t]; });
            const int tUsed = BuildCodeLengths(tFreq, kMaxCodeBits, std::span(ptLen_.data(), NT));
            if (tUsed >= 2) {
                WritePtLen(NT, kTBits, 3);
            } else {
                bits_.Put(kTBits, 0);
                bits_.Put(kTBits, static_cast<uint32_t>(std::find_if(tFreq.begin(), tFreq.end(), [](uint32_t f) { return f > 0; }) - tFreq.begin()));
            }
            BuildCanonicalCodes(std::span(ptLen_.data(), NT), tCode);
            int n = NC;
            while (n > 0 && cLen_[n - 1] == 0) --n;
            bits_.Put(kCBits, n);
            WalkCLen([&](int t, int extraBits, int extra) {
                bits_.Put(ptLen_[t], tCode[t]);
                if (extraBits > 0) bits_.Put(extraBits, extra);
            });
        } else {
            const auto single = std::find_if(cFreq_.begin(), cFreq_.end(), [](uint32_t f) { return f > 0; }) - cFreq_.begin();
            bits_.Put(kTBits, 0);
            bits_.Put(kTBits, 0);
            bits_.Put(kCBits, 0);
            bits_.Put(kCBits, static_cast<uint32_t>(single));
        }
        BuildCanonicalCodes(cLen_, cCode);

        std::array<uint16_t, NP> pCode{};
        const int pUsed = BuildCodeLengths(pFreq_, kMaxCodeBits, std::span(ptLen_.data(), NP));
        if (pUsed >= 2) {
            WritePtLen(NP, kPBits, -1);
        } else {
            const auto single = std::find_if(pFreq_.begin(), pFreq_.end(), [](uint32_t f) { return f > 0; }) - pFreq_.begin();
            bits_.Put(kPBits, 0);
            bits_.Put(kPBits, single == NP ? 0 : static_cast<uint32_t>(single));
        }
        BuildCanonicalCodes(std::span(ptLen_.data(), NP), pCode);

        for (const Code& code : codes_) {
            bits_.Put(cLen_[code.sym], cCode[code.sym]);
            if (code.sym >= 256) {
                // The position code and its low bits in one field of at most 28 bits.
                const int c = BitLength(code.pos);
                const int extra = c > 1 ? c - 1 : 0;
                bits_.Put(ptLen_[c] + extra, uint32_t{pCode[c]} << extra | (code.pos & ((1u << extra) - 1)));
            }
        }
        codes_.clear();
        cFreq_.fill(0);
        pFreq_.fill(0);
    }

    BitWriter bits_;
    std::vector<Code> codes_;
    std::array<uint32_t, NC> cFreq_{};
    std::array<uint32_t, NP> pFreq_{};
    std::array<uint8_t, NC> cLen_{};
    std::array<uint8_t, NT> ptLen_{};
    size_t bufPos_ = 0;
    unsigned mask_ = 0;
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

// Search effort, tuned on text and RTF: a previous match of `good` bytes cuts
// the chain walk to a quarter, one of `lazy` bytes is sent without looking one
// byte further, and a match of `nice` bytes ends the walk. Sizes stay within a
// few percent of a full search; the format does not depend on them.
struct Effort {
    int chain;
    int good;
    int lazy;
    int nice;
};
constexpr Effort kEffort{96, 4, 8, 64};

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
