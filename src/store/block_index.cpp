#include "store/block_index.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <type_traits>
#include <memory>
#include <span>
#include <thread>

#include "store/block_file.h"
#include "store/side_by_side.h"

namespace store {

// --- TRecordIndex -------------------------------------------------------------

static_assert(std::is_trivially_copyable_v<TRecordEntry>, "entries are moved with memcpy and made by zeroing");
static_assert(alignof(TRecordEntry) <= alignof(std::max_align_t) && alignof(TTilingScan::TSlot) <= alignof(std::max_align_t),
              "scratch memory comes from malloc");

void TRecordIndex::Clear() {
    denseBytes_.Release();
    denseSize_ = 0;
    sparse_.clear();
    ends_.fill({});
}

void TRecordIndex::Reserve(int64_t maxRecnum) {
    maxRecnum = std::min(maxRecnum, denseLimit_ - 1);
    if (maxRecnum < static_cast<int64_t>(denseSize_)) return;
    const auto size = static_cast<size_t>(maxRecnum) + 1;
    TScratchBuffer grown = TScratchBuffer::TakeZeroed(size * sizeof(TRecordEntry));
    auto* entries = reinterpret_cast<TRecordEntry*>(grown.Data());
    if (denseSize_ > 0) std::memcpy(entries, Dense(), denseSize_ * sizeof(TRecordEntry));
    // An array outgrown while records are added would only sit in the kept
    // buffers, resident, for the rest of a large import.
    denseBytes_.Free();
    denseBytes_ = std::move(grown);
    denseSize_ = size;
    // Numbers that lived in the map while the array was smaller move into it.
    for (auto it = sparse_.begin(); it != sparse_.end();) {
        if (it->first >= 0 && static_cast<size_t>(it->first) < size) {
            Dense()[static_cast<size_t>(it->first)] = it->second;
            it = sparse_.erase(it);
        } else {
            ++it;
        }
    }
}

bool TRecordIndex::IsDense(int32_t recnum) const {
    return recnum >= 0 && static_cast<size_t>(recnum) < denseSize_;
}

TRecordEntry* TRecordIndex::Find(int32_t recnum) {
    if (IsDense(recnum)) {
        TRecordEntry& e = Dense()[static_cast<size_t>(recnum)];
        return e.offset != 0 ? &e : nullptr;
    }
    auto it = sparse_.find(recnum);
    return it == sparse_.end() ? nullptr : &it->second;
}

TRecordEntry& TRecordIndex::Slot(int32_t recnum) {
    if (!IsDense(recnum) && denseSize_ > 0 && recnum >= 0 && recnum < denseLimit_)
        Reserve(std::max<int64_t>({int64_t{recnum}, 2 * static_cast<int64_t>(denseSize_), 1023}));
    if (IsDense(recnum)) return Dense()[static_cast<size_t>(recnum)];
    return sparse_[recnum];
}

TRecordEntry& TRecordIndex::Append(int chain, int32_t recnum, int32_t offset, int32_t groupId, int32_t blksize,
                                   int32_t datasize) {
    TEnds& ends = ends_[chain];
    TRecordEntry& e = Slot(recnum);
    e = {offset, groupId, blksize, datasize, ends.last, 0};
    if (ends.last != 0)
        Find(ends.last)->next = recnum;
    else
        ends.first = recnum;
    ends.last = recnum;
    return e;
}

void TRecordIndex::Remove(int chain, int32_t recnum) {
    TRecordEntry* e = Find(recnum);
    if (!e) return;
    TEnds& ends = ends_[chain];
    const int32_t prev = e->prev, next = e->next;
    if (prev != 0)
        Find(prev)->next = next;
    else
        ends.first = next;
    if (next != 0)
        Find(next)->prev = prev;
    else
        ends.last = prev;
    Erase(recnum);
}

void TRecordIndex::DropChain(int chain) {
    for (int32_t r = ends_[chain].first; r != 0;) {
        TRecordEntry* e = Find(r);
        if (!e) break;
        const int32_t next = e->next;
        Erase(r);
        r = next;
    }
    ends_[chain] = {};
}

void TRecordIndex::Erase(int32_t recnum) {
    if (IsDense(recnum))
        Dense()[static_cast<size_t>(recnum)] = {};
    else
        sparse_.erase(recnum);
}

// --- TTilingScan --------------------------------------------------------------

namespace {

constexpr int64_t kWindow = int64_t{256} << 10;
constexpr int64_t kBlockHeader = TBlockFile::kBlockHeaderSize;
constexpr int64_t kStart = TBlockFile::kFileHeaderSize;
constexpr int64_t kMaxBlock = TBlockFile::kMaxValue;
// Below this the threads (and the fresh pages of their windows) cost about what
// they save. Measured, the scan alone, four threads against one: 6.5 MB 3.7
// against 1.0 ms, 65 MB 6.8 against 16.5 ms; a whole open of the 6.5 MB file
// came out even.
constexpr int64_t kParallelFrom = int64_t{12} << 20;
constexpr unsigned kMaxThreads = 4;
// A segment trusts an offset once this many headers in a row look valid from it.
constexpr int kSyncBlocks = 4;
// Offsets that look like a header but fail the test above; past this many the
// segment gives up, and the merge reads it on one thread (a crafted file cannot
// make every byte cost a read).
constexpr int kSyncCandidates = 4096;

std::atomic<int64_t> g_segmentBytes{0};

// One thread's view of the file: a window of it, read with pread into memory
// that the calling thread made (kWindow bytes).
class TWindow {
public:
    TWindow(TFileIo& file, int64_t size, uint8_t* bytes) : file_(file), size_(size), bytes_(bytes) {}

    // The 32 bytes at `at` (at + 32 <= size); outside the window it moves there,
    // reading up to a window's worth. nullptr on a short read.
    const uint8_t* Header(int64_t at) {
        if (at < start_ || at + kBlockHeader > end_) {
            const auto want = static_cast<size_t>(std::min(kWindow, size_ - at));
            start_ = end_ = 0;
            if (file_.ReadAt(at, bytes_, want, &error_) < want) return nullptr;
            start_ = at;
            end_ = at + static_cast<int64_t>(want);
        }
        return bytes_ + (at - start_);
    }
    // The same, but a header outside the window is read alone and the window stays.
    const uint8_t* Probe(int64_t at) {
        if (at >= start_ && at + kBlockHeader <= end_) return bytes_ + (at - start_);
        return file_.ReadAt(at, probe_, kBlockHeader, &error_) == kBlockHeader ? probe_ : nullptr;
    }
    // errno of the last read the system refused; 0 when it did not.
    int Error() const { return error_; }
    int64_t Start() const { return start_; }
    int64_t End() const { return end_; }
    const uint8_t* Bytes() const { return bytes_; }
    int64_t Size() const { return size_; }

private:
    TFileIo& file_;
    int64_t size_;
    uint8_t* bytes_;  // only bytes that a read delivered are looked at
    int64_t start_ = 0, end_ = 0;
    uint8_t probe_[kBlockHeader];
    int error_ = 0;
};

// The header at `at` as the scan accepts it: both marks, and a data area that
// ends inside the file.
bool LooksValid(const uint8_t* bytes, int64_t at, int64_t size, TBlockHeader& h) {
    h = DecodeBlockHeader(std::span<const uint8_t, 32>(bytes, 32));
    return h.begMark == 0xFFFE && h.endMark == 0xFEFF && h.blksize >= 0 && at + kBlockHeader + h.blksize <= size;
}

// Slots written in place, into memory that the calling thread made: its heap
// keeps the pages for the next scan, where a helper thread's would not.
struct TSlice {
    TTilingScan::TSlot* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
};

// Room for the blocks of that many bytes when they average 128 bytes or more
// (documents' are larger); a walk over smaller ones fills it and goes on in more.
size_t Room(int64_t bytes) { return static_cast<size_t>(bytes / 128 + 1); }

enum class TEnd : uint8_t {
    Past,        // a block starts at or past the limit: the walk's job is done
    Stopped,     // where the one-thread scan stops for good
    ReadFailed,  // a read came back short
    Full,        // no room left for another block
};

// Walks the tiling from `at`, appending each block, until a block starts at or
// past limit or the scan must stop. endAt: the offset where it left off.
TEnd Walk(TWindow& w, int64_t at, int64_t limit, TSlice& out, int64_t& endAt) {
    for (;;) {
        endAt = at;
        if (at + kBlockHeader > w.Size() || at > kMaxBlock) return TEnd::Stopped;
        if (at >= limit) return TEnd::Past;
        if (out.size == out.capacity) return TEnd::Full;
        const uint8_t* bytes = w.Header(at);
        if (!bytes) return TEnd::ReadFailed;
        TBlockHeader h;
        if (!LooksValid(bytes, at, w.Size(), h)) return TEnd::Stopped;
        out.data[out.size++] = {static_cast<int32_t>(at), h.recnum,   h.groupId, h.next,
                                h.blksize,                h.datasize, h.isFree,  false};
        at += kBlockHeader + h.blksize;
    }
}

// kSyncBlocks headers in a row look valid from `at`, or fewer that reach the end
// of the segment or exactly the end of the file.
bool Confirmed(TWindow& w, int64_t at, int64_t end) {
    for (int n = 0; n < kSyncBlocks; ++n) {
        if (at >= end || at == w.Size()) return true;
        if (at + kBlockHeader > w.Size() || at > kMaxBlock) return false;
        const uint8_t* bytes = w.Probe(at);
        TBlockHeader h;
        if (!bytes || !LooksValid(bytes, at, w.Size(), h)) return false;
        at += kBlockHeader + h.blksize;
    }
    return true;
}

// The first offset in [begin, end) that a segment trusts as a block start, -1
// when there is none (or the segment gives up).
int64_t Sync(TWindow& w, int64_t begin, int64_t end) {
    int candidates = 0;
    for (int64_t at = begin; at < end && at + kBlockHeader <= w.Size() && at <= kMaxBlock;) {
        if (!w.Header(at)) return -1;
        // Every offset whose 32 bytes lie in the window, then the window moves on.
        const int64_t stop = std::min({end, w.End() - kBlockHeader + 1, kMaxBlock + 1});
        const uint8_t* bytes = w.Bytes();
        const int64_t start = w.Start();
        while (at < stop) {
            const auto* p = static_cast<const uint8_t*>(
                std::memchr(bytes + (at - start), 0xFE, static_cast<size_t>(stop - at)));
            if (!p) {
                at = stop;
                break;
            }
            at = start + (p - bytes);
            if (p[1] == 0xFF && p[28] == 0xFF && p[29] == 0xFE) {
                if (Confirmed(w, at, end)) return at;
                if (++candidates > kSyncCandidates) return -1;
            }
            ++at;
        }
    }
    return -1;
}

}  // namespace

struct TTilingScan::TSegment {
    int64_t begin = 0;
    int64_t end = 0;  // the walk stops at the first block starting at or past it
    TSlice slots;
    TEnd ending = TEnd::Past;
    int64_t endAt = 0;  // where the walk left off (Past, ReadFailed, Full)
    TRun run;           // of all slots, made by the segment's own thread

    void Scan(TWindow& w, int64_t from) {
        ending = Walk(w, from, end, slots, endAt);
        if (slots.size > 0) run = MakeRun(slots.data, slots.size);
    }

    // Runs on a helper thread: nothing may escape it; a failure just ends the
    // segment early, and the merge reads on from there.
    void ScanHelper(TFileIo& file, int64_t size, uint8_t* window) noexcept {
        try {
            TWindow w(file, size, window);
            const int64_t from = Sync(w, begin, end);
            if (from >= 0) Scan(w, from);
        } catch (...) {
            // Out of memory, most likely: the merge reads the whole segment.
            slots.size = 0;
            run = TRun{};
        }
    }
};

void TTilingScan::SetSegmentBytes(int64_t bytes) { g_segmentBytes = bytes; }

TTilingScan::TTilingScan(TFileIo& file, int64_t segmentBytes) {
    const int64_t size = file.Size();
    if (size < kStart + kBlockHeader) return;
    if (segmentBytes <= 0) segmentBytes = g_segmentBytes;
    const int64_t span = size - kStart;
    if (segmentBytes <= 0) {
        const int64_t threads =
            size >= kParallelFrom ? std::clamp<int64_t>(std::thread::hardware_concurrency(), 1, kMaxThreads) : 1;
        segmentBytes = (span + threads - 1) / threads;
    }
    segmentBytes = std::min(segmentBytes, span);
    std::vector<TSegment> segs(static_cast<size_t>((span + segmentBytes - 1) / segmentBytes));
    // One block of memory for all segments, as one thread would reserve it.
    size_t room = 0;
    for (size_t i = 0; i < segs.size(); ++i) {
        segs[i].begin = kStart + static_cast<int64_t>(i) * segmentBytes;
        segs[i].end = i + 1 == segs.size() ? size : segs[i].begin + segmentBytes;
        segs[i].slots.capacity = Room(segs[i].end - segs[i].begin);
        room += segs[i].slots.capacity;
    }
    buffers_.push_back(TScratchBuffer::Take(room * sizeof(TSlot)));
    TSlot* const slots = reinterpret_cast<TSlot*>(buffers_.back().Data());
    for (size_t i = 0, used = 0; i < segs.size(); used += segs[i].slots.capacity, ++i)
        segs[i].slots.data = slots + used;

    // Window 0 is this thread's own, kept for the merge; window t belongs to
    // helper t, and this thread helps with the last one.
    const size_t threads = std::min<size_t>(segs.size(), kMaxThreads);
    const TScratchBuffer windowBytes = TScratchBuffer::Take((threads + 1) * static_cast<size_t>(kWindow));
    uint8_t* const windows = windowBytes.Data();
    TSideBySide side(1, segs.size(), threads - 1, [&](size_t i, size_t worker) {
        const size_t window = worker == 0 ? threads : worker;
        segs[i].ScanHelper(file, size, windows + window * static_cast<size_t>(kWindow));
    });
    TWindow own(file, size, windows);
    segs[0].Scan(own, kStart);
    side.Finish();

    // The merge: the walk verified so far ends at `at`. A failed read of this
    // thread ends the scan, as it would on one thread.
    Keep(segs[0].slots.data, segs[0].slots.size, &segs[0].run);
    TEnd ending = segs[0].ending;
    if (ending == TEnd::ReadFailed) {
        readError_ = own.Error();
        ending = TEnd::Stopped;
    }
    int64_t at = segs[0].endAt;
    for (size_t j = 0; ending != TEnd::Stopped;) {
        if (ending == TEnd::Past) {
            while (j + 1 < segs.size() && segs[j + 1].begin <= at) ++j;
            TSegment& seg = segs[j];
            // From a true block start the tiling is what any walk finds: the
            // segment's blocks from there on are the one-thread scan's.
            TSlot* const first = seg.slots.data;
            TSlot* const last = first + seg.slots.size;
            TSlot* const it = std::lower_bound(first, last, at, [](const TSlot& s, int64_t o) { return s.offset < o; });
            if (it != last && it->offset == at) {
                Keep(it, static_cast<size_t>(last - it), it == first ? &seg.run : nullptr);
                ending = seg.ending;
                at = seg.endAt;
                continue;  // on to the next segment, or reading on from where this one ended early
            }
        }
        // A false start, damage, no block start at all, or a walk that ended
        // early: the rest of the segment is read on this thread (into more room
        // when this fills up too).
        const int64_t end = segs[j].end;
        TSlice rest{nullptr, 0, Room(end - at)};
        buffers_.push_back(TScratchBuffer::Take(rest.capacity * sizeof(TSlot)));
        rest.data = reinterpret_cast<TSlot*>(buffers_.back().Data());
        ending = Walk(own, at, end, rest, at);
        if (ending == TEnd::ReadFailed) {
            readError_ = own.Error();
            ending = TEnd::Stopped;
        }
        Keep(rest.data, rest.size);
    }
}

TTilingScan::TRun TTilingScan::MakeRun(TSlot* first, size_t count) {
    TRun run;
    run.first = first;
    run.count = count;
    run.firstPage = static_cast<uint64_t>(first[0].offset) >> kPageBits;
    const size_t pages = static_cast<size_t>((static_cast<uint64_t>(first[count - 1].offset) >> kPageBits) -
                                             run.firstPage) + 2;
    run.pageFirst.resize(pages);
    size_t slot = 0;
    for (size_t page = 0; page < pages; ++page) {
        while (slot < count && (static_cast<uint64_t>(first[slot].offset) >> kPageBits) - run.firstPage < page) {
            if (first[slot].isFree == 0) run.maxRecnum = std::max(run.maxRecnum, first[slot].recnum);
            ++slot;
        }
        run.pageFirst[page] = static_cast<int32_t>(slot);
    }
    return run;
}

// Takes count slots from first on into the result; made: their run when already made.
void TTilingScan::Keep(TSlot* first, size_t count, TRun* made) {
    if (count == 0) return;
    runs_.push_back(made ? std::move(*made) : MakeRun(first, count));
    maxRecnum_ = std::max(maxRecnum_, runs_.back().maxRecnum);
}

int64_t TTilingScan::CountGroup(int32_t groupId) const {
    int64_t count = 0;
    for (const TRun& run : runs_)
        for (size_t i = 0; i < run.count; ++i) count += run.first[i].groupId == groupId ? 1 : 0;
    return count;
}

TTilingScan::TSlot* TTilingScan::At(int64_t offset) {
    if (offset <= 0) return nullptr;
    // The last run that starts at or before offset.
    auto run = std::upper_bound(runs_.begin(), runs_.end(), offset,
                                [](int64_t at, const TRun& r) { return at < r.first->offset; });
    if (run == runs_.begin()) return nullptr;
    --run;
    const uint64_t page = (static_cast<uint64_t>(offset) >> kPageBits) - run->firstPage;
    if (page + 1 >= run->pageFirst.size()) return nullptr;
    TSlot* const begin = run->first + run->pageFirst[page];
    TSlot* const end = run->first + run->pageFirst[page + 1];
    TSlot* it = std::lower_bound(begin, end, offset, [](const TSlot& s, int64_t at) { return s.offset < at; });
    return it != end && it->offset == offset ? it : nullptr;
}

}  // namespace store
