#pragma once
// The byte pipe between a codec and its item: input in 8192-byte chunks with a
// progress report per chunk (a report of -1 ends the input for good), and output
// with an allowance that ends a compression which would not make the data smaller.
#include "store/compress_errors.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <vector>

namespace store {

using ProgressEvent = std::function<void(int& percentageDone)>;

inline constexpr size_t kPipeChunk = 8192;

class ByteInput {
public:
    // yieldEachChunk: the processor is offered to other threads before each chunk.
    explicit ByteInput(std::span<const uint8_t> data, const ProgressEvent* progress = nullptr,
                       bool yieldEachChunk = true)
        : data_(data), progress_(progress && *progress ? progress : nullptr), yield_(yieldEachChunk) {}

    // The next byte; 0 with AtEnd() set once the input is used up.
    uint8_t Take() {
        if (pos_ < limit_) return data_[pos_++];
        return TakeSlow();
    }
    // Copies up to n bytes; fewer only at the end of the input.
    size_t Read(uint8_t* dst, size_t n);
    bool AtEnd() const { return atEnd_; }
    bool Cancelled() const { return cancelled_; }
    size_t Size() const { return data_.size(); }
    size_t BytesTaken() const { return pos_; }

private:
    uint8_t TakeSlow();
    bool NextChunk();

    std::span<const uint8_t> data_;
    const ProgressEvent* progress_;
    size_t pos_ = 0;
    size_t limit_ = 0;
    bool atEnd_ = false;
    bool cancelled_ = false;
    bool yield_;
};

class ByteOutput {
public:
    explicit ByteOutput(std::vector<uint8_t>& bytes,
                        uint64_t allowance = std::numeric_limits<uint64_t>::max())
        : bytes_(bytes), left_(allowance) {}

    void Put(uint8_t b) {
        if (left_ == 0) throw EUnableToCompress();
        --left_;
        bytes_.push_back(b);
    }
    void Put(std::span<const uint8_t> run) {
        if (run.size() > left_) throw EUnableToCompress();
        left_ -= run.size();
        bytes_.insert(bytes_.end(), run.begin(), run.end());
    }
    std::vector<uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<uint8_t>& bytes_;
    uint64_t left_;
};

}  // namespace store
