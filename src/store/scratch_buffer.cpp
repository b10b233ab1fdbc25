/*
 * Hands out byte buffers from malloc or calloc, and keeps released ones in one process-wide pool
 * so that a later Take or TakeZeroed can reuse them. TakeKept picks the smallest kept buffer that
 * covers a request and removes it from the pool; when none fits, fresh memory is allocated.
 * Release, which the destructor and move assignment also run, adds the buffer to the pool unless
 * it is larger than kMaxKeptBytes or cannot fit under kMaxKeptTotal even after smaller kept
 * buffers are freed. Every change to the pool's list and its total is made under its one mutex.
 */
#include "store/scratch_buffer.h"

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace store {

namespace {

// A buffer owned by the pool: the pointer came from malloc or calloc and is given back with
// std::free.
struct TKept {
    uint8_t* bytes;
    size_t capacity;
};

struct TPool {
    std::mutex lock;
    std::vector<TKept> kept;
    // The sum of the capacities in kept, which Release compares with kMaxKeptTotal.
    size_t total = 0;
};

TPool& Pool() {
    static TPool* pool = new TPool;  // outlives buffers let go at exit
    return *pool;
}

}  // namespace

// Releasing first lets this object's old memory go to the pool. The source is left with no bytes
// and capacity 0, so its own destructor's Release does nothing.
TScratchBuffer& TScratchBuffer::operator=(TScratchBuffer&& other) noexcept {
    if (this != &other) {
        Release();
        bytes_ = std::move(other.bytes_);
        capacity_ = other.capacity_;
        other.capacity_ = 0;
    }
    return *this;
}

bool TScratchBuffer::TakeKept(size_t size, TScratchBuffer& out) {
    TPool& pool = Pool();
    std::lock_guard<std::mutex> guard(pool.lock);
    // Best fit: with kept capacities of 8, 2 and 4 MB and a request for 3 MB, best ends on the 4
    // MB buffer. If best stays at kept.size(), no kept buffer fits.
    size_t best = pool.kept.size();
    for (size_t i = 0; i < pool.kept.size(); ++i)
        if (pool.kept[i].capacity >= size && (best == pool.kept.size() || pool.kept[i].capacity < pool.kept[best].capacity))
            best = i;
    if (best == pool.kept.size()) return false;
    const TKept k = pool.kept[best];
    pool.kept.erase(pool.kept.begin() + static_cast<std::ptrdiff_t>(best));
    pool.total -= k.capacity;
    // The buffer handed out carries the kept capacity, which may be larger than size.
    out = TScratchBuffer(TBytes(k.bytes), k.capacity);
    return true;
}

TScratchBuffer TScratchBuffer::Take(size_t size) {
    // A request for zero becomes one, so that an empty request still gets a real buffer and not a
    // null pointer, which would be taken for a failed allocation.
    if (size == 0) size = 1;
    TScratchBuffer out;
    if (TakeKept(size, out)) return out;
    auto* bytes = static_cast<uint8_t*>(std::malloc(size));
    if (!bytes) throw std::bad_alloc();
    return TScratchBuffer(TBytes(bytes), size);
}

TScratchBuffer TScratchBuffer::TakeZeroed(size_t size) {
    if (size == 0) size = 1;
    TScratchBuffer out;
    if (TakeKept(size, out)) {
        // A reused buffer still holds old contents, so the first size bytes are cleared here; any
        // capacity beyond them keeps what was there.
        std::memset(out.Data(), 0, size);
        return out;
    }
    auto* bytes = static_cast<uint8_t*>(std::calloc(size, 1));
    if (!bytes) throw std::bad_alloc();
    return TScratchBuffer(TBytes(bytes), size);
}

void TScratchBuffer::FreeKept() {
    TPool& pool = Pool();
    std::lock_guard<std::mutex> guard(pool.lock);
    for (const TKept& k : pool.kept) std::free(k.bytes);
    pool.kept.clear();
    pool.total = 0;
}

// Frees the memory without going through the pool, so an outgrown buffer never takes up room under
// kMaxKeptTotal.
void TScratchBuffer::Free() {
    bytes_.reset();
    capacity_ = 0;
}

size_t TScratchBuffer::KeptBytes() {
    TPool& pool = Pool();
    std::lock_guard<std::mutex> guard(pool.lock);
    return pool.total;
}

void TScratchBuffer::Release() {
    if (!bytes_) return;
    const size_t capacity = capacity_;
    capacity_ = 0;
    if (capacity > kMaxKeptBytes) {
        bytes_.reset();
        return;
    }
    TPool& pool = Pool();
    std::lock_guard<std::mutex> guard(pool.lock);
    // Room is made by letting the smallest kept buffers go first.
    while (pool.total + capacity > kMaxKeptTotal && !pool.kept.empty()) {
        size_t smallest = 0;
        for (size_t i = 1; i < pool.kept.size(); ++i)
            if (pool.kept[i].capacity < pool.kept[smallest].capacity) smallest = i;
        // A buffer never pushes out kept buffers at least as large as itself. For example, with 20
        // and 40 MB kept and a 10 MB buffer released, the loop stops here; 70 MB is over the 64 MB
        // limit, so the new buffer is freed below.
        if (pool.kept[smallest].capacity >= capacity) break;
        std::free(pool.kept[smallest].bytes);
        pool.total -= pool.kept[smallest].capacity;
        pool.kept.erase(pool.kept.begin() + static_cast<std::ptrdiff_t>(smallest));
    }
    if (pool.total + capacity > kMaxKeptTotal) {
        bytes_.reset();
        return;
    }
    // push_back can throw bad_alloc. In that case the buffer is freed here. Ownership passes to
    // the pool through release only after the push has succeeded.
    try {
        pool.kept.push_back({bytes_.get(), capacity});
    } catch (const std::bad_alloc&) {
        bytes_.reset();
        return;
    }
    (void)bytes_.release();
    pool.total += capacity;
}

}  // namespace store
