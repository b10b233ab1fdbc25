#pragma once
// TBlockFile: the lowest layer of a document. One disk file of numbered records of
// any length, each in a block with a small header; records are found through 256
// hash chains by record number, freed space sits in one free list sorted by
// offset and is reused first fit. The file only grows.
//
// What it promises to the object store above it:
// - Every header field change (chain heads, freeHead, lastRecNum, a block's next)
//   is written through at once; the in-memory header equals the file's after
//   every completed write, and an exception leaves it as it was after the last
//   completed write. While gathering (BeginGathering, for an import), "the file"
//   is the file with what was gathered: it reaches the disk in large pieces, all
//   of it by Flush or EndGathering.
// - A block (header and data area) goes to disk in one write request.
// - Damage never hangs or crashes: cycles in chains and in the free list, sizes
//   that disagree with each other or with the file, links into nothing all raise
//   the exception classes below (messages end with the file name).
// - A read that the system refuses raises EBlockReadError wherever it is met,
//   also where damage would be skipped, counted or cut: it is never taken for
//   damage, and the record index keeps nothing it decided.
// - Record numbers <= 0 are never looked up.
// - Opening reads and checks the file header only. A record index (record number
//   -> block) is kept in memory and in step with every change: a chain is
//   indexed on its first use by a walk of its headers, and once an operation
//   wants many chains (a listing, or more than a few chains met one by one) all
//   the rest are indexed from one sequential read of the file. A chain that
//   cannot be walked cleanly is left out of it and walked on disk each time, so
//   its damage surfaces exactly where an operation meets it. The free list is
//   mirrored the same way (offset -> size) on its first need, so first fit walks
//   memory, not disk.
//
// File header, 1040 bytes at offset 0 (little-endian):
//   OFFSET SIZE   MEANING
//   0      u16    formatTag: 10000 document, 14096 help document, 14097 also accepted
//   2      u16    version: 257 current, 256 previous (converted by the store)
//   4      i32    freeHead: offset of the first free block, 0 when none
//   8      i32    firstRecNum: first issued record number (500 for documents)
//   12     i32    lastRecNum: last issued record number (firstRecNum - 1 when new)
//   16     i32[256] chainHeads: [r mod 256] = first block of the chain of r, 0 empty
//
// Block: 32-byte header, then a data area of blksize bytes.
//   OFFSET SIZE   MEANING
//   0      u16    begMark 0xFFFE
//   2      2      reserved (written as 0)
//   4      i32    recnum (used block), 0 when free
//   8      i32    groupId: record group, never 0 when used; 0 when free
//   12     i32    next: next block of the same chain (used) or free list (free)
//   16     u8     isFree: 1 free, 0 used
//   17     3      reserved (written as 0)
//   20     i32    blksize: bytes of the data area
//   24     i32    datasize: bytes of record data at its start; 0 when free
//   28     u16    endMark 0xFEFF
//   30     2      reserved (written as 0)
// The slack after a record's data is written as zeros.
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/exception.h"
#include "store/block_index.h"
#include "store/file_io.h"
#include "store/kw_list.h"

namespace store {

// Progress of a long listing: (done so far, expected total) -> continue?
using TNvShowProgressEvent = std::function<bool(int current, int total)>;

class EBlockWriteError : public platform::Exception { using Exception::Exception; };
class EBlockFileFormatError : public platform::Exception { using Exception::Exception; };
class EBlockFileVersionError : public platform::Exception { using Exception::Exception; };
class EBlockFileCorrupted : public platform::Exception { using Exception::Exception; };
class EBlockIsFreeCorrupted : public platform::Exception { using Exception::Exception; };
class EBlockFullError : public platform::Exception { using Exception::Exception; };
class EBlockNotFoundError : public platform::Exception { using Exception::Exception; };
class EBlockToobigError : public platform::Exception { using Exception::Exception; };
class EBlockInternalError : public platform::Exception { using Exception::Exception; };
// A read that the system refused (an errno from the read: a failing disk, a
// dropped mount): the file is not known to be damaged, so nothing is repaired.
// "Error in reading file " + the file name, then the system's reason.
class EBlockReadError : public platform::Exception { using Exception::Exception; };
// A record that is there but holds no object: no data, or too little or the
// wrong kind of data for a stream. Raised by the object store, named by record.
class EUnreadableRecord : public EBlockFileCorrupted { using EBlockFileCorrupted::EBlockFileCorrupted; };

struct TBlockFileHeader {
    uint16_t formatTag = 0;
    uint16_t version = 0;
    int32_t freeHead = 0;
    int32_t firstRecNum = 0;
    int32_t lastRecNum = 0;
    std::array<int32_t, 256> chainHeads{};
};

struct TBlockHeader {
    uint16_t begMark = 0;
    int32_t recnum = 0;
    int32_t groupId = 0;
    int32_t next = 0;
    uint8_t isFree = 0;
    int32_t blksize = 0;
    int32_t datasize = 0;
    uint16_t endMark = 0;
};

class TBlockFile {
public:
    static constexpr uint16_t kDocumentTag = 10000;
    static constexpr uint16_t kHelpTag = 14096;
    static constexpr uint16_t kHelpTagAlt = 14097;
    static constexpr uint16_t kCurrentVersion = 257;
    static constexpr int64_t kFileHeaderSize = 1040;
    static constexpr int64_t kBlockHeaderSize = 32;
    static constexpr int64_t kMinData = 64;
    static constexpr int64_t kGrowthSlack = 64;
    static constexpr int64_t kSplitThreshold = kBlockHeaderSize + kMinData;
    static constexpr int64_t kMaxValue = 0x7FFFFFFF;
    static constexpr int64_t kSizeWarning = 0x79BFFFFF;

    // No file access; tag 0 means a document (10000).
    TBlockFile(std::string fileName, uint16_t version, uint16_t tag = 0);
    ~TBlockFile();
    TBlockFile(const TBlockFile&) = delete;
    TBlockFile& operator=(const TBlockFile&) = delete;

    // Set by the owner before Open.
    void SetReadOnly(bool value) { readOnly_ = value; }
    bool ReadOnly() const { return readOnly_; }
    void SetHelpDocument(bool value) { helpDocument_ = value; }
    bool HelpDocument() const { return helpDocument_; }
    // Protected (password) documents: freed data areas and split-off tails are
    // written as zeros, headers untouched.
    void SetProtected(bool value) { protected_ = value; }
    bool Protected() const { return protected_; }

    // n > 0: firstRecNum := n, lastRecNum := n - 1 (memory only, before CreateFile).
    void SetFirstRecNum(int32_t n);
    // Creates or truncates the file (after taking its lock) and writes the header.
    void CreateFile();
    // Opens an existing file and checks its header.
    void Open(uint16_t minVersion);
    // Closes and reopens after the document's folder came back; errors swallowed.
    void Reopen();

    int32_t AddRecord(int32_t group, std::span<const uint8_t> data);
    void PutRecord(int32_t group, int32_t recnum, std::span<const uint8_t> data);
    void UpdateRecord(int32_t recnum, std::span<const uint8_t> data);
    std::vector<uint8_t> ReadRecord(int32_t recnum);
    // The same bytes without zero-filling them first, for large records read
    // once and let go (the stored trees).
    struct TRecordBytes {
        TScratchBuffer data;  // kept for the next such read when let go
        size_t size = 0;
        std::span<const uint8_t> Span() const { return {data.Data(), size}; }
    };
    TRecordBytes ReadRecordBytes(int32_t recnum);
    // Reads buffer.size() bytes from data offset start; false on any failure but
    // a refused read, which raises EBlockReadError as every read here does.
    bool ReadPart(int32_t recnum, int32_t start, std::span<uint8_t> buffer);
    bool RecordExists(int32_t recnum);
    void DeleteRecord(int32_t recnum);
    // Record numbers of one group, in chain order; fillPercent measures how full
    // the file is. progress (may be empty) is told each find when total != 0.
    // skippedChains given: a chain that cannot be walked further ends there and is
    // counted, and the listing goes on with the next chain instead of failing.
    // A number is listed once, and only from its own chain. lowest > 0: only the
    // numbers the counter issued, lowest to lastRecNum. Writable, a link into
    // nothing, or into a block the file's end cut, is cut with a warning, the free
    // list too, and what the cut block left becomes a free block.
    KWListPtr EnumerateGroup(int32_t group, int& fillPercent, int total = 0,
                             const TNvShowProgressEvent& progress = {}, int* skippedChains = nullptr,
                             int32_t lowest = 0);
    // Writable only: mends every chain and the free list (recnum > 0: only the
    // chain of that number) where a walk cannot go on, so that what the damage
    // left can be listed and written again: a block whose header does not read as
    // its list expects but keeps both marks is linked past; at a block met twice,
    // or one that is no block, the list is cut. Returns the number of links
    // changed. A read the system refuses is not damage: it passes on.
    int CutDamagedLinks(int32_t recnum = 0);
    // How many chains a listing (a link into nothing, or into a block the file's
    // end cut) or CutDamagedLinks has cut since the file was opened (a chain
    // counts once, however often it was cut).
    int CutLinks() const { return static_cast<int>(cutChains_.size()); }
    // Numbers from lowest to lastRecNum that a chain whose link was cut could hold
    // and that no block holds now: the records the cuts may have taken (the newest
    // 1024 numbers of each such chain are looked at).
    std::vector<int32_t> MissingInCutChains(int32_t lowest);
    // Blocks of one group found by reading the tiling of blocks from the first on,
    // whatever the chains say; the reading stops at the first block that does not
    // look like one, so this is a lower bound on a damaged file.
    int64_t CountTiledGroup(int32_t group);
    // Whether a chain indexed so far met damage; reads nothing.
    bool HasDamagedChains() const;
    // Blocks of one group that the chains lead to, damaged ones too: a chain that
    // cannot be walked cleanly is followed on through every header that still
    // carries both marks. Indexes the file first.
    int64_t CountChainedGroup(int32_t group);
    int32_t PeekNextRecNum();
    bool IsTooBig();
    // What was gathered, then the data to disk.
    void Flush();
    // Writes gather in memory and go to the file in large pieces until EndGathering,
    // which writes the rest (EBlockWriteError when it cannot).
    void BeginGathering();
    void EndGathering();
    // Writes the in-memory version (2 bytes at offset 2).
    void WriteVersion();

    const std::string& FileName() const { return fileName_; }
    const TBlockFileHeader& Header() const { return header_; }
    // The file's own version when it differs from the expected one, else 0.
    uint16_t FileVersion() const { return fileVersion_; }
    bool OpenFailed() const { return openFailed_; }
    bool InUse() const { return inUse_; }
    bool AccessDenied() const { return accessDenied_; }
    bool IsOpen() const { return file_.IsOpen(); }

    // Gets the chains of these records known before they are used. Two or more
    // chains not yet known are walked side by side, one thread each, so a caller
    // that needs both tree records waits for the longer chain only.
    void IndexChainsOf(std::initializer_list<int32_t> recnums);
    // Indexes every chain not yet known from one pass over the file, for callers
    // about to look at most records; damage still surfaces only where it is met.
    void IndexAll();

private:
    enum class TChainState : uint8_t { Unknown, Known, Damaged };
    struct TAllocation {
        int64_t offset;
        TBlockHeader header;
    };

    [[noreturn]] void Fail(const char* what) const;
    template <class E>
    [[noreturn]] void Raise(const std::string& prefix) const;
    // EBlockWriteError, with the system's reason when it gave one.
    [[noreturn]] void RaiseWriteError() const;
    [[noreturn]] void RaiseReadError(int error) const;
    // ReadAt that raises EBlockReadError for a read the system refused; a short
    // count is the file's end.
    size_t ReadBytes(int64_t offset, void* buffer, size_t count);

    void OpenFile(TFileAccess access, bool forCreate);
    TBlockHeader ReadBlockHeader(int64_t offset, bool expectFree);
    // Whether the block at offset is one the file's end cut: it starts at or past
    // the end, or its header or area runs past it and no block starts after it. A
    // read the system refuses raises EBlockReadError.
    bool CutByFileEnd(int64_t offset);
    // After a link to a block the file's end cut was cut: the free list is cut
    // before the first block it leads to past the end, and the bytes the cut
    // block left become a free block, so what is written next lands behind them.
    void ReleaseCutTail(int64_t offset);
    // Sets the link that leads to a block: a chain head or freeHead when previous
    // is 0, else the next of the block at previous.
    void CutLink(int chain, int64_t previous);
    TBlockHeader CheckBlockHeader(int64_t offset, const std::array<uint8_t, 32>& bytes, bool expectFree);
    void WriteBytes(int64_t offset, const uint8_t* data, size_t count);
    // tailBlksize >= 0: a free block of that size directly behind goes in the same write.
    void WriteBlock(int64_t offset, TBlockHeader header, std::span<const uint8_t> data, int64_t blksize,
                    int64_t datasize, bool isFree, int64_t tailBlksize = -1);
    void WriteHeaderOnly(int64_t offset, const TBlockHeader& header);
    void WriteI32(int64_t offset, int32_t value);
    void SetChainHead(int chain, int32_t value);
    void SetFreeHead(int32_t value);
    void SetNext(int64_t blockOffset, int32_t value);

    int32_t NewRecNum();
    void CheckCanIssue();
    int64_t Find(int32_t recnum);
    // ReadRecord into the memory that alloc(datasize) gives (it may be asked twice).
    template <class Alloc>
    void ReadRecordWith(int32_t recnum, Alloc alloc);
    void LinkRecord(int32_t recnum, int64_t offset);
    void RelinkRecord(int32_t recnum, int64_t oldOffset, int64_t newOffset);
    TAllocation Allocate(int64_t need);
    bool TakeFree(int64_t offset, int64_t need, int64_t previous, TBlockHeader& header);
    TBlockHeader TakeBlock(int64_t offset, int64_t blksize, int64_t next, int64_t need, int64_t previous);
    static TBlockHeader FreeHeader(int64_t blksize, int64_t next);
    void FreeBlock(int64_t offset, int64_t blksize);
    void InsertFree(int64_t offset, int64_t blksize);
    int32_t StoreNew(int32_t group, int32_t recnum, bool issueNumber, std::span<const uint8_t> data);
    void Rewrite(int32_t recnum, std::span<const uint8_t> data);

    // The record index.
    void InvalidateIndex();
    struct TWalk {
        int chain;
        int64_t at;
    };
    enum class TStep : uint8_t { Go, Done, Damaged, Unscanned };
    TStep StepScanned(TTilingScan& scan, TWalk& walk);
    TChainState IndexFreeScanned(TTilingScan& scan);
    bool ChainIndexed(int chain);
    bool IndexChain(int chain);
    // The blocks of one chain as read from disk; ok is false when the chain is
    // damaged (a bad header, a number of another chain, a number met twice).
    // Touches no member but the file, so walks may run on other threads.
    struct TChainWalk {
        std::vector<std::pair<int64_t, TBlockHeader>> blocks;
        bool ok = true;
        std::exception_ptr refused;  // a refused read, raised by AdoptWalk on the owner's thread
    };
    TChainWalk WalkChain(int chain);
    bool AdoptWalk(int chain, const TChainWalk& walk);
    bool FreeIndexed();
    bool IndexFree();
    TRecordEntry& Indexed(int32_t recnum);
    int64_t DenseLimit();
    template <class Op>
    auto Guarded(Op op);

    std::string fileName_;
    TFileIo file_;
    TBlockFileHeader header_;
    uint16_t expectedVersion_;
    uint16_t expectedTag_;
    bool readOnly_ = false;
    bool helpDocument_ = false;
    bool protected_ = false;
    uint16_t fileVersion_ = 0;
    bool openFailed_ = false;
    bool inUse_ = false;
    bool accessDenied_ = false;

    TRecordIndex index_;
    std::array<TChainState, 256> chainState_{};
    std::map<int64_t, int32_t> free_;  // the free list: offset -> blksize, in list order
    TChainState freeState_ = TChainState::Known;
    // Chains indexed one by one since the index was last dropped; past this many,
    // one pass over the file indexes the rest. Two lets the topic tree's records
    // (300 and 301) load alone; on a 100,000-topic file one chain walked alone
    // costs about a fifteenth of the whole pass.
    static constexpr int kChainsAlone = 2;
    int chainsAlone_ = 0;
    std::vector<int> cutChains_;
};

// Field-by-field little-endian codecs of the two headers (tests pin them).
std::array<uint8_t, 1040> EncodeFileHeader(const TBlockFileHeader& header);
TBlockFileHeader DecodeFileHeader(std::span<const uint8_t, 1040> bytes);
std::array<uint8_t, 32> EncodeBlockHeader(const TBlockHeader& header);
TBlockHeader DecodeBlockHeader(std::span<const uint8_t, 32> bytes);

}  // namespace store
