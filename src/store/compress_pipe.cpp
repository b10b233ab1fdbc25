/*
 * Feeds a codec its input one chunk at a time. Take and Read stay inside the open window and call
 * NextChunk only at its end. NextChunk reports progress, may yield the thread, and ends the input
 * for good on a cancel.
 */
#include "store/compress_pipe.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace store {

bool ByteInput::NextChunk() {
    if (cancelled_ || pos_ >= data_.size()) {
        atEnd_ = true;
        return false;
    }
    limit_ = std::min(data_.size(), pos_ + kPipeChunk);
    if (progress_) {
        const uint64_t done = limit_;
        const uint64_t total = data_.size();
        // total is above 0 here, since pos_ < size. Example: a total of 50000 with limit 8192
        // reports 16.
        int percent = static_cast<int>(total > 100000 ? done / (total / 100) : done * 100 / total);
        (*progress_)(percent);
        if (percent == -1) {
            cancelled_ = true;
            atEnd_ = true;
            limit_ = pos_;
            return false;
        }
    }
    if (yield_) std::this_thread::yield();
    atEnd_ = false;
    return true;
}

uint8_t ByteInput::TakeSlow() {
    if (!NextChunk()) return 0;
    return data_[pos_++];
}

size_t ByteInput::Read(uint8_t* dst, size_t n) {
    size_t got = 0;
    while (got < n) {
        if (pos_ == limit_ && !NextChunk()) break;
        const size_t take = std::min(n - got, limit_ - pos_);
        std::memcpy(dst + got, data_.data() + pos_, take);
        pos_ += take;
        got += take;
    }
    return got;
}

}  // namespace store
