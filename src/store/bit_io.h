#pragma once
// Most-significant-bit-first bit streams for the dictionary coders. The reader is
// bounded: past the end of its input it yields zero bits and counts them, so a
// decoder can tell legitimate end padding from input that has run dry.
#include "store/compress_pipe.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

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
    bool RanDry() const { return padded_ != 0 && PaddingUsed() > 32; }

private:
    void Refill() {
        if (end_ - next_ >= 8) {
            // Whole bytes up to 56..63 bits; the bits below them are those of the
            // bytes that follow, which the next refill puts in the same place.
            uint64_t word;
            std::memcpy(&word, next_, 8);
            if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
            buf_ |= word >> count_;
            const int bytes = (63 - count_) >> 3;
            next_ += bytes;
            count_ += bytes * 8;
            return;
        }
        RefillSlow();
    }
    void RefillSlow() {
        while (count_ <= 56) {
            if (next_ == end_ && !NextChunk()) {
                padded_ += 8;
                count_ += 8;
                continue;
            }
            buf_ |= static_cast<uint64_t>(*next_++) << (56 - count_);
            count_ += 8;
        }
    }
    // Input goes through the pipe a chunk at a time, as the pipe reports progress.
    bool NextChunk() {
        if (exhausted_) return false;
        const size_t got = in_.Read(chunk_.data(), chunk_.size());
        next_ = chunk_.data();
        end_ = next_ + got;
        exhausted_ = got == 0;
        return got != 0;
    }

    ByteInput& in_;
    uint64_t buf_ = 0;
    int count_ = 0;
    uint64_t padded_ = 0;
    bool exhausted_ = false;
    const uint8_t* next_ = nullptr;
    const uint8_t* end_ = nullptr;
    std::array<uint8_t, kPipeChunk> chunk_;
};

class BitWriter {
public:
    explicit BitWriter(ByteOutput& out) : out_(out) {}

    // Writes the low n (0..32) bits of v.
    void Put(int n, uint32_t v) {
        if (n == 0) return;
        buf_ = (buf_ << n) | (v & (0xFFFFFFFFu >> (32 - n)));
        count_ += n;
        if (count_ >= 32) {
            count_ -= 32;
            const auto word = static_cast<uint32_t>(buf_ >> count_);
            if (fill_ + 4 > pending_.size()) Drain();
            pending_[fill_++] = static_cast<uint8_t>(word >> 24);
            pending_[fill_++] = static_cast<uint8_t>(word >> 16);
            pending_[fill_++] = static_cast<uint8_t>(word >> 8);
            pending_[fill_++] = static_cast<uint8_t>(word);
        }
    }
    // Completes the last byte with zero bits and hands every byte to the output.
    void Flush() {
        while (count_ >= 8) {
            count_ -= 8;
            Pend(static_cast<uint8_t>(buf_ >> count_));
        }
        if (count_ > 0) Pend(static_cast<uint8_t>(buf_ << (8 - count_)));
        count_ = 0;
        buf_ = 0;
        Drain();
    }

private:
    // Bytes go to the output in runs; its allowance is checked per run.
    void Pend(uint8_t b) {
        if (fill_ == pending_.size()) Drain();
        pending_[fill_++] = b;
    }
    void Drain() {
        out_.Put(std::span<const uint8_t>(pending_.data(), fill_));
        fill_ = 0;
    }

    ByteOutput& out_;
    uint64_t buf_ = 0;
    int count_ = 0;
    size_t fill_ = 0;
    std::array<uint8_t, 1024> pending_;
};

}  // namespace store
