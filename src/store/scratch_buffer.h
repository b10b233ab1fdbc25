#pragma once
// Large buffers that opening a document needs once each (the record index's
// array, the tiling scan's slots and windows, the stored tree's bytes). When one
// is let go it is kept for the next open in this process: fresh pages cost a
// fault each, which on a large document outweighs the work done in them.
//
// Promises: a kept buffer is handed out again only to a request it can hold
// (the smallest such); buffers larger than kMaxKeptBytes are freed, never kept,
// and what is kept stays within kMaxKeptTotal, so large documents keep what
// they keep today. Thread-safe.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace store {

class TScratchBuffer {
public:
    static constexpr size_t kMaxKeptBytes = size_t{32} << 20;
    static constexpr size_t kMaxKeptTotal = size_t{64} << 20;

    TScratchBuffer() = default;
    // At least size bytes; their contents are unspecified.
    static TScratchBuffer Take(size_t size);
    // At least size bytes, the first size of them zero. Fresh memory comes
    // zeroed by the system, so only pages that are written cost anything.
    static TScratchBuffer TakeZeroed(size_t size);

    TScratchBuffer(TScratchBuffer&& other) noexcept { *this = std::move(other); }
    TScratchBuffer& operator=(TScratchBuffer&& other) noexcept;
    TScratchBuffer(const TScratchBuffer&) = delete;
    TScratchBuffer& operator=(const TScratchBuffer&) = delete;
    ~TScratchBuffer() { Release(); }

    // Bytes kept for later takes, process-wide.
    static size_t KeptBytes();
    // Gives every kept buffer back to the system.
    static void FreeKept();

    uint8_t* Data() const { return bytes_.get(); }
    size_t Capacity() const { return capacity_; }
    // Gives the memory back (kept for a later Take when it qualifies).
    void Release();
    // Gives the memory back to the system, never kept: for a buffer that was
    // outgrown, which no later open would ask for.
    void Free();

private:
    struct TFree {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    using TBytes = std::unique_ptr<uint8_t, TFree>;
    TScratchBuffer(TBytes bytes, size_t capacity) : bytes_(std::move(bytes)), capacity_(capacity) {}
    static bool TakeKept(size_t size, TScratchBuffer& out);

    TBytes bytes_;
    size_t capacity_ = 0;
};

}  // namespace store
