#pragma once
// The block file's memory of where records are, and the one-pass reader that
// fills it quickly.
//
// TRecordIndex promises:
// - Find, Append and Remove cost O(1); each chain's order is kept as links
//   between record numbers, so the last block of a chain and the block before a
//   given one are known without a walk.
// - Once Reserve made the dense array, record numbers below the dense limit sit
//   in it, indexed by number; the rest, and all numbers before that, go to a
//   hash map. The owner bounds the limit by what the file can hold, so a crafted
//   number never makes the array large.
//
// TTilingScan promises:
// - One read of the blocks that tile the file from offset 1040, a large window
//   at a time, stopping at the first header that does not look like one (marks,
//   or a size that runs past the end of the file) or at a short read; a read
//   the system refused is kept (ReadError) for the caller to raise. Offsets up
//   to that point map to their header in O(1): the run that holds the offset,
//   its page directory, then a search among the few blocks of one page.
// - Large files are read in segments side by side, one thread each. A segment
//   after the first finds its first block by the look of the headers; the merge
//   keeps a segment's blocks only from a block start that the verified walk
//   reached, and reads on one thread wherever that fails, so the result is the
//   one-thread result for every file, damaged or crafted.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <vector>

#include "store/file_io.h"
#include "store/scratch_buffer.h"

namespace store {

struct TRecordEntry {
    int32_t offset = 0;  // 0: no such record (no block lies at 0)
    int32_t groupId = 0;
    int32_t blksize = 0;
    int32_t datasize = 0;
    int32_t prev = 0;  // record before it in its chain, 0 at the head
    int32_t next = 0;  // record after it, 0 at the end
};

class TRecordIndex {
public:
    static constexpr int kChains = 256;

    void Clear();
    // Numbers in [0, limit) may use the dense array.
    void SetDenseLimit(int64_t limit) { denseLimit_ = limit; }
    // Makes room for numbers up to maxRecnum at once (clamped to the dense limit).
    void Reserve(int64_t maxRecnum);

    TRecordEntry* Find(int32_t recnum);
    // Adds recnum (absent) at the end of its chain.
    TRecordEntry& Append(int chain, int32_t recnum, int32_t offset, int32_t groupId, int32_t blksize,
                         int32_t datasize);
    void Remove(int chain, int32_t recnum);
    // Forgets every record of a chain.
    void DropChain(int chain);
    int32_t First(int chain) const { return ends_[chain].first; }
    int32_t Last(int chain) const { return ends_[chain].last; }

private:
    struct TEnds {
        int32_t first = 0;
        int32_t last = 0;
    };
    bool IsDense(int32_t recnum) const;
    TRecordEntry& Slot(int32_t recnum);
    void Erase(int32_t recnum);

    // Fresh memory comes zeroed: its pages cost nothing until an entry is
    // written, so room for every number a file may hold is cheap; the array of
    // an index let go is kept for the next (TScratchBuffer).
    TScratchBuffer denseBytes_;
    size_t denseSize_ = 0;
    TRecordEntry* Dense() const { return reinterpret_cast<TRecordEntry*>(denseBytes_.Data()); }
    std::unordered_map<int32_t, TRecordEntry> sparse_;
    std::array<TEnds, kChains> ends_{};
    int64_t denseLimit_ = 0;
};

class TTilingScan {
public:
    struct TSlot {
        int32_t offset;
        int32_t recnum;
        int32_t groupId;
        int32_t next;
        int32_t blksize;
        int32_t datasize;
        uint8_t isFree;
        bool visited;
    };

    // Reads the tiling of file (see above). segmentBytes 0 lets the file's size
    // and the machine choose the segments; any other value cuts the file into
    // segments of that many bytes (tests force several on small files).
    explicit TTilingScan(TFileIo& file, int64_t segmentBytes = 0);

    // The header at offset, or nullptr when the scan did not reach a block there.
    TSlot* At(int64_t offset);
    // Largest record number of a used block, 0 when none.
    int32_t MaxRecnum() const { return maxRecnum_; }
    // Blocks of the scanned tiling that carry this record group.
    int64_t CountGroup(int32_t groupId) const;
    // errno of the read the system refused where the scan stopped; 0 when none.
    int ReadError() const { return readError_; }

    // Segment size of scans made with segmentBytes 0, process-wide; 0 restores
    // the automatic choice. Lets tests run the block file over segmented scans.
    static void SetSegmentBytes(int64_t bytes);

private:
    // Blocks found back to back, with a directory of their pages: offsets are
    // grouped by 4 KiB page of the file; the slots of a page are a sorted run
    // (at most 128 blocks fit), found through one small array.
    struct TRun {
        TSlot* first = nullptr;
        size_t count = 0;
        uint64_t firstPage = 0;
        std::vector<int32_t> pageFirst;  // [page - firstPage] = first slot at or after the page's start
        int32_t maxRecnum = 0;
    };
    struct TSegment;
    static constexpr int kPageBits = 12;
    static TRun MakeRun(TSlot* first, size_t count);
    void Keep(TSlot* first, size_t count, TRun* made = nullptr);

    // Slots stay where the segments wrote them (no copy into one array: fresh
    // pages are dear); memory is reserved, never filled, so only written pages
    // count, and it is kept for the next scan (TScratchBuffer).
    std::vector<TScratchBuffer> buffers_;
    std::vector<TRun> runs_;  // offset order, back to back in the tiling
    int32_t maxRecnum_ = 0;
    int readError_ = 0;
};

}  // namespace store
