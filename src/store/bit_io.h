#pragma once
// Most-significant-bit-first bit streams for the dictionary coders. The reader is
// bounded: past the end of its input it yields zero bits and counts them, so a
// decoder can tell legitimate end padding from input that has run dry.
#include "store/compress_pipe.h"

#include <cstdint>

namespace store {

class BitReader {
public:
    explicit BitReader(ByteInput& in) : in_(in) {}

    // Top n (1..32) bits without consuming them.
    uint32_t Peek(int n) {
        if (count_ < n) Refill();
        return static_cast<uint32_t>(buf_ >> (64 - n));
    }
    void Skip(int n) {
        if (count_ < n) Refill();
        buf_ <<= n;
        count_ -= n;
    }
    uint32_t Get(int n) {
        if (n == 0) return 0;
        const uint32_t v = Peek(n);
        Skip(n);
        return v;
    }
    // Zero bits consumed beyond the end of the input.
    uint64_t PaddingUsed() const {
        return padded_ > static_cast<uint64_t>(count_) ? padded_ - count_ : 0;
    }
    // True once more than a full look-ahead of padding has been consumed.
    bool RanDry() const { return PaddingUsed() > 32; }

private:
    void Refill() {
        while (count_ <= 56) {
            const uint8_t b = in_.Take();
            if (in_.AtEnd()) padded_ += 8;
            buf_ |= static_cast<uint64_t>(b) << (56 - count_);
            count_ += 8;
        }
    }

    ByteInput& in_;
    uint64_t buf_ = 0;
    int count_ = 0;
    uint64_t padded_ = 0;
};

class BitWriter {
public:
    explicit BitWriter(ByteOutput& out) : out_(out) {}

    // Writes the low n (0..32) bits of v.
    void Put(int n, uint32_t v) {
        if (n == 0) return;
        buf_ = (buf_ << n) | (v & (n == 32 ? 0xFFFFFFFFu : ((1u << n) - 1)));
        count_ += n;
        while (count_ >= 8) {
            count_ -= 8;
            out_.Put(static_cast<uint8_t>(buf_ >> count_));
        }
    }
    // Completes the last byte with zero bits.
    void Flush() {
        if (count_ > 0) out_.Put(static_cast<uint8_t>(buf_ << (8 - count_)));
        count_ = 0;
        buf_ = 0;
    }

private:
    ByteOutput& out_;
    uint64_t buf_ = 0;
    int count_ = 0;
};

}  // namespace store
