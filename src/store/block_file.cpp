#include "store/block_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "platform/core/ui_port.h"
#include "store/file_lock.h"
#include "store/side_by_side.h"

namespace store {
namespace {

constexpr int64_t kHeader = TBlockFile::kBlockHeaderSize;
constexpr int64_t kMax = TBlockFile::kMaxValue;
constexpr uint16_t kBegMark = 0xFFFE;
constexpr uint16_t kEndMark = 0xFEFF;
constexpr int64_t kLastRecNumOffset = 12;
constexpr int64_t kFreeHeadOffset = 4;
constexpr int64_t kChainHeadsOffset = 16;
constexpr int64_t kNextOffset = 12;

const char* const kInUseMessage =
    "Error: The file seems to be already in use by another program or another user. Or, you "
    "double-clicked on a link instead of single-click.\r\nFile: ";
const char* const kDictRepairedWarning =
    "A dict type corruption was discovered in this file and corrected. The last saved topic might "
    "have been lost. If you feel that more topics were lost, then please send this file to the "
    "support email address for this product.";

void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutI32(uint8_t* p, int32_t value) {
    auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
int32_t GetI32(const uint8_t* p) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return static_cast<int32_t>(v);
}

int ChainOf(int32_t recnum) { return recnum & 0xFF; }  // callers pass recnum > 0

}  // namespace

std::array<uint8_t, 1040> EncodeFileHeader(const TBlockFileHeader& h) {
    std::array<uint8_t, 1040> b{};
    PutU16(&b[0], h.formatTag);
    PutU16(&b[2], h.version);
    PutI32(&b[4], h.freeHead);
    PutI32(&b[8], h.firstRecNum);
    PutI32(&b[12], h.lastRecNum);
    for (size_t i = 0; i < 256; ++i) PutI32(&b[16 + 4 * i], h.chainHeads[i]);
    return b;
}

TBlockFileHeader DecodeFileHeader(std::span<const uint8_t, 1040> b) {
    TBlockFileHeader h;
    h.formatTag = GetU16(&b[0]);
    h.version = GetU16(&b[2]);
    h.freeHead = GetI32(&b[4]);
    h.firstRecNum = GetI32(&b[8]);
    h.lastRecNum = GetI32(&b[12]);
    for (size_t i = 0; i < 256; ++i) h.chainHeads[i] = GetI32(&b[16 + 4 * i]);
    return h;
}

std::array<uint8_t, 32> EncodeBlockHeader(const TBlockHeader& h) {
    std::array<uint8_t, 32> b{};
    PutU16(&b[0], h.begMark);
    PutI32(&b[4], h.recnum);
    PutI32(&b[8], h.groupId);
    PutI32(&b[12], h.next);
    b[16] = h.isFree;
    PutI32(&b[20], h.blksize);
    PutI32(&b[24], h.datasize);
    PutU16(&b[28], h.endMark);
    return b;
}

TBlockHeader DecodeBlockHeader(std::span<const uint8_t, 32> b) {
    TBlockHeader h;
    h.begMark = GetU16(&b[0]);
    h.recnum = GetI32(&b[4]);
    h.groupId = GetI32(&b[8]);
    h.next = GetI32(&b[12]);
    h.isFree = b[16];
    h.blksize = GetI32(&b[20]);
    h.datasize = GetI32(&b[24]);
    h.endMark = GetU16(&b[28]);
    return h;
}

// ---------------------------------------------------------------------------

TBlockFile::TBlockFile(std::string fileName, uint16_t version, uint16_t tag)
    : fileName_(std::move(fileName)), expectedVersion_(version), expectedTag_(tag == 0 ? kDocumentTag : tag) {
    header_.formatTag = expectedTag_;
    header_.version = version;
    chainState_.fill(TChainState::Known);  // an empty header has empty lists
    freeState_ = TChainState::Known;
}

TBlockFile::~TBlockFile() { file_.Close(); }

template <class E>
void TBlockFile::Raise(const std::string& prefix) const {
    throw E(prefix + ShownFileName(fileName_));
}

// A full disk or a size limit says so: "No space left on device", "File too large".
void TBlockFile::RaiseWriteError() const {
    const int error = file_.LastWriteError();
    std::string message = "Error in writing file " + ShownFileName(fileName_);
    if (error != 0) message += "\r\n" + std::string(std::strerror(error));
    throw EBlockWriteError(message);
}

void TBlockFile::RaiseReadError(int error) const {
    throw EBlockReadError("Error in reading file " + ShownFileName(fileName_) + "\r\n" + std::strerror(error));
}

size_t TBlockFile::ReadBytes(int64_t offset, void* buffer, size_t count) {
    int error = 0;
    const size_t got = file_.ReadAt(offset, buffer, count, &error);
    if (error != 0) RaiseReadError(error);
    return got;
}

void TBlockFile::Fail(const char* what) const {
    Raise<EBlockFileCorrupted>(std::string("Header error: ") + what + ". File seems corrupted: ");
}

// Any failure inside a changing operation may leave the disk ahead of or behind
// the index; the index is then rebuilt from the disk before it is trusted again.
template <class Op>
auto TBlockFile::Guarded(Op op) {
    try {
        return op();
    } catch (...) {
        InvalidateIndex();
        throw;
    }
}

void TBlockFile::SetFirstRecNum(int32_t n) {
    if (n <= 0) return;
    header_.firstRecNum = n;
    header_.lastRecNum = n - 1;
}

void TBlockFile::OpenFile(TFileAccess access, bool forCreate) {
    TFileOpenError error;
    if (file_.Open(fileName_, access, error)) return;
    if (IsInUseError(error.code)) {
        openFailed_ = inUse_ = true;
        throw platform::Exception(kInUseMessage + fileName_);
    }
    if (!forCreate && IsAccessDeniedError(error.code)) {
        openFailed_ = accessDenied_ = true;
        throw platform::Exception("Error: Access denied to File: " + fileName_);
    }
    throw platform::Exception("Error(" + std::to_string(error.code) + "): " + error.message);
}

void TBlockFile::CreateFile() {
    openFailed_ = false;
    inUse_ = false;
    OpenFile(TFileAccess::Create, true);
    auto bytes = EncodeFileHeader(header_);
    WriteBytes(0, bytes.data(), bytes.size());
    InvalidateIndex();
    index_.SetDenseLimit(DenseLimit());
    index_.Reserve(header_.lastRecNum);
    chainState_.fill(TChainState::Known);  // a new file has empty lists
    freeState_ = TChainState::Known;
}

void TBlockFile::Open(uint16_t minVersion) {
    openFailed_ = inUse_ = accessDenied_ = false;
    TFileAccess access = TFileAccess::ReadWrite;
    if (readOnly_) access = helpDocument_ ? TFileAccess::ReadExclusive : TFileAccess::ReadShared;
    OpenFile(access, false);

    std::array<uint8_t, 1040> bytes{};
    if (ReadBytes(0, bytes.data(), bytes.size()) < bytes.size())
        Raise<EBlockFileCorrupted>("Short header. File seems corrupted: ");
    TBlockFileHeader found = DecodeFileHeader(bytes);
    const bool tagOk = found.formatTag == expectedTag_ || (found.formatTag == kHelpTag && helpDocument_) ||
                       found.formatTag == kHelpTagAlt;
    if (!tagOk) {
        openFailed_ = true;
        Raise<EBlockFileFormatError>("Unrecognized file format: ");
    }
    fileVersion_ = 0;
    if (found.version != expectedVersion_) {
        if (found.version < minVersion)
            throw EBlockFileVersionError("Unrecognized file version: " + fileName_ +
                                         "\r\nThis file type is different and is not supported by this program.");
        fileVersion_ = found.version;
        found.version = expectedVersion_;
    }
    header_ = found;
    InvalidateIndex();
}

void TBlockFile::Reopen() {
    // Opening again keeps what was gathered for the file.
    TFileOpenError ignored;
    file_.Open(fileName_, readOnly_ ? TFileAccess::ReadShared : TFileAccess::ReadWrite, ignored);
    InvalidateIndex();
}

// --- raw reads and writes ---------------------------------------------------

TBlockHeader TBlockFile::ReadBlockHeader(int64_t offset, bool expectFree) {
    std::array<uint8_t, 32> bytes{};
    if (ReadBytes(offset, bytes.data(), bytes.size()) < bytes.size())
        Raise<EBlockFileCorrupted>("Short header. File seems corrupted: ");
    return CheckBlockHeader(offset, bytes, expectFree);
}

TBlockHeader TBlockFile::CheckBlockHeader(int64_t offset, const std::array<uint8_t, 32>& bytes, bool expectFree) {
    TBlockHeader h = DecodeBlockHeader(bytes);
    if (h.isFree != (expectFree ? 1 : 0))
        Raise<EBlockIsFreeCorrupted>("Header error: isFree. File seems corrupted: ");
    if (h.begMark != kBegMark) Fail("begMark");
    if (h.endMark != kEndMark) Fail("endMark");
    // Sizes are trusted only once they agree with each other and with the file.
    if (h.blksize < 0 || offset + kHeader + h.blksize > file_.Size()) Fail("blksize");
    if (h.datasize < 0 || h.datasize > h.blksize) Fail("datasize");
    return h;
}

void TBlockFile::WriteBytes(int64_t offset, const uint8_t* data, size_t count) {
    if (file_.WriteAt(offset, data, count) < count) RaiseWriteError();
}

// Header fields and a block's next: each leads to a block already written, or is
// the record counter.
void TBlockFile::WriteI32(int64_t offset, int32_t value) {
    uint8_t bytes[4];
    PutI32(bytes, value);
    if (file_.WriteLink(offset, bytes, 4) < 4) RaiseWriteError();
}

void TBlockFile::WriteHeaderOnly(int64_t offset, const TBlockHeader& header) {
    auto bytes = EncodeBlockHeader(header);
    WriteBytes(offset, bytes.data(), bytes.size());
}

void TBlockFile::WriteBlock(int64_t offset, TBlockHeader header, std::span<const uint8_t> data, int64_t blksize,
                            int64_t datasize, bool isFree, int64_t tailBlksize) {
    if (datasize > blksize) Raise<EBlockInternalError>("Logic error: datasize larger than blksize ");
    if (!isFree && header.groupId == 0) Raise<EBlockInternalError>("Logic error: Group ID not initialized ");
    if (blksize > kMax) Raise<EBlockToobigError>("Block too big! ");
    header.begMark = kBegMark;
    header.endMark = kEndMark;
    header.isFree = isFree ? 1 : 0;
    header.blksize = static_cast<int32_t>(blksize);
    header.datasize = static_cast<int32_t>(datasize);
    const bool withArea = !isFree || protected_;
    if (!withArea && tailBlksize < 0) {
        WriteHeaderOnly(offset, header);
        return;
    }
    // Header, data, zeroed slack and any tail in one request, so a failed write
    // changes nothing. A tail's own area is zeroed only in protected documents.
    // The data is written from where it lies: a large record is not copied.
    size_t length = static_cast<size_t>(kHeader + blksize);
    if (tailBlksize >= 0) length += static_cast<size_t>(kHeader + (protected_ ? tailBlksize : 0));
    const auto bytes = EncodeBlockHeader(header);
    const size_t dataBytes = !isFree && datasize > 0 ? static_cast<size_t>(datasize) : 0;
    std::vector<uint8_t> rest(length - bytes.size() - dataBytes, 0);  // slack and tail
    if (tailBlksize >= 0) {
        TBlockHeader tail;
        tail.begMark = kBegMark;
        tail.endMark = kEndMark;
        tail.isFree = 1;
        tail.blksize = static_cast<int32_t>(tailBlksize);
        auto tailBytes = EncodeBlockHeader(tail);
        std::memcpy(rest.data() + (static_cast<size_t>(blksize) - dataBytes), tailBytes.data(), tailBytes.size());
    }
    const TFileIo::TWritePart parts[] = {
        {bytes.data(), bytes.size()}, {data.data(), dataBytes}, {rest.data(), rest.size()}};
    if (file_.WriteParts(offset, parts) < length) RaiseWriteError();
}

void TBlockFile::SetChainHead(int chain, int32_t value) {
    WriteI32(kChainHeadsOffset + 4 * chain, value);
    header_.chainHeads[chain] = value;
}

void TBlockFile::SetFreeHead(int32_t value) {
    WriteI32(kFreeHeadOffset, value);
    header_.freeHead = value;
}

void TBlockFile::SetNext(int64_t blockOffset, int32_t value) { WriteI32(blockOffset + kNextOffset, value); }

// --- record numbers and chains ----------------------------------------------

void TBlockFile::CheckCanIssue() {
    if (header_.lastRecNum == kMax)
        Raise<EBlockFullError>("No more records can be added! Please try compacting this file: ");
}

int32_t TBlockFile::NewRecNum() {
    CheckCanIssue();
    const int32_t next = header_.lastRecNum + 1;
    WriteI32(kLastRecNumOffset, next);
    header_.lastRecNum = next;
    return next;
}

int32_t TBlockFile::PeekNextRecNum() {
    CheckCanIssue();
    return header_.lastRecNum + 1;
}

int64_t TBlockFile::Find(int32_t recnum) {
    if (recnum <= 0) return 0;
    const int chain = ChainOf(recnum);
    if (ChainIndexed(chain)) {
        const TRecordEntry* e = index_.Find(recnum);
        return e ? e->offset : 0;
    }
    std::unordered_set<int64_t> seen;
    for (int64_t at = header_.chainHeads[chain]; at != 0;) {
        if (!seen.insert(at).second) Fail("next");
        TBlockHeader h = ReadBlockHeader(at, false);
        if (h.recnum == recnum) return at;
        at = h.next;
    }
    return 0;
}

void TBlockFile::LinkRecord(int32_t recnum, int64_t offset) {
    const int chain = ChainOf(recnum);
    if (header_.chainHeads[chain] == 0) {
        SetChainHead(chain, static_cast<int32_t>(offset));
        return;
    }
    int64_t last = 0;
    if (ChainIndexed(chain)) {
        if (index_.Find(recnum)) Raise<EBlockInternalError>("Recnum duplicated: ");
        last = Indexed(index_.Last(chain)).offset;
    } else {
        std::unordered_set<int64_t> seen;
        for (int64_t at = header_.chainHeads[chain]; at != 0;) {
            if (!seen.insert(at).second) Fail("next");
            TBlockHeader h = ReadBlockHeader(at, false);
            if (h.recnum == recnum) Raise<EBlockInternalError>("Recnum duplicated: ");
            last = at;
            at = h.next;
        }
    }
    SetNext(last, static_cast<int32_t>(offset));
}

void TBlockFile::RelinkRecord(int32_t recnum, int64_t oldOffset, int64_t newOffset) {
    const int chain = ChainOf(recnum);
    const auto value = static_cast<int32_t>(newOffset);
    if (header_.chainHeads[chain] == oldOffset) {
        SetChainHead(chain, value);
        return;
    }
    if (ChainIndexed(chain)) {
        const TRecordEntry* e = index_.Find(recnum);
        if (e && e->offset == oldOffset && e->prev != 0) {
            SetNext(Indexed(e->prev).offset, value);
            return;
        }
    } else {
        std::unordered_set<int64_t> seen;
        for (int64_t at = header_.chainHeads[chain]; at != 0;) {
            if (!seen.insert(at).second) Fail("next");
            TBlockHeader h = ReadBlockHeader(at, false);
            if (h.next == oldOffset) {
                SetNext(at, value);
                return;
            }
            at = h.next;
        }
    }
    Raise<EBlockNotFoundError>("Record not found on update: ");
}

// --- free space ---------------------------------------------------------------

TBlockFile::TAllocation TBlockFile::Allocate(int64_t need) {
    if (need > kMax) Raise<EBlockToobigError>("Block too big! ");
    if (FreeIndexed()) {
        // The same first-fit walk with its merges, over the list kept in memory.
        int64_t previous = 0;
        for (auto it = free_.begin(); it != free_.end();) {
            const int64_t at = it->first;
            int64_t blksize = it->second;
            auto behind = std::next(it);
            while (behind != free_.end() && behind->first == at + kHeader + blksize &&
                   blksize + kHeader + behind->second <= kMax) {
                blksize += kHeader + behind->second;
                ++behind;
            }
            const int64_t next = behind == free_.end() ? 0 : behind->first;
            if (blksize != it->second) {
                WriteHeaderOnly(at, FreeHeader(blksize, next));
                it->second = static_cast<int32_t>(blksize);
                free_.erase(std::next(it), behind);
            }
            if (need <= blksize) return {at, TakeBlock(at, blksize, next, need, previous)};
            previous = at;
            it = behind;
        }
    } else {
        int64_t previous = 0;
        for (int64_t at = header_.freeHead; at != 0;) {
            TBlockHeader h;
            if (TakeFree(at, need, previous, h)) return {at, h};
            // The list is sorted by offset; anything else is a loop or damage.
            if (h.next != 0 && h.next <= at) Fail("next");
            previous = at;
            at = h.next;
        }
    }
    const int64_t end = file_.Size();
    // Offsets are 32-bit: the new block must end where one can still be addressed.
    if (end + kHeader + need > kMax) Raise<EBlockToobigError>("Block too big! ");
    TBlockHeader h;
    h.blksize = static_cast<int32_t>(need);
    return {end, h};
}

TBlockHeader TBlockFile::FreeHeader(int64_t blksize, int64_t next) {
    TBlockHeader h;
    h.begMark = kBegMark;
    h.endMark = kEndMark;
    h.isFree = 1;
    h.blksize = static_cast<int32_t>(blksize);
    h.next = static_cast<int32_t>(next);
    return h;
}

bool TBlockFile::TakeFree(int64_t offset, int64_t need, int64_t previous, TBlockHeader& h) {
    h = ReadBlockHeader(offset, true);
    bool absorbed = false;
    while (h.next != 0 && h.next == offset + kHeader + h.blksize) {
        TBlockHeader behind = ReadBlockHeader(h.next, true);
        if (int64_t{h.blksize} + kHeader + behind.blksize > kMax) break;
        h.blksize += static_cast<int32_t>(kHeader) + behind.blksize;
        h.next = behind.next;
        absorbed = true;
    }
    if (absorbed) WriteHeaderOnly(offset, h);
    if (need > h.blksize) return false;
    h = TakeBlock(offset, h.blksize, h.next, need, previous);
    return true;
}

TBlockHeader TBlockFile::TakeBlock(int64_t offset, int64_t blksize, int64_t next, int64_t need, int64_t previous) {
    const bool known = freeState_ == TChainState::Known;
    TBlockHeader h = FreeHeader(blksize, next);
    int64_t replacement = next;
    if (blksize - need >= kSplitThreshold) {
        const int64_t tail = offset + kHeader + need;
        // The tail was free space already: only its header is written. It lies in
        // the free block's own data area, which nothing reads, and the header that
        // leads to it goes to the file after it.
        const auto tailBytes = EncodeBlockHeader(FreeHeader(blksize - need - kHeader, next));
        if (file_.WriteLink(tail, tailBytes.data(), tailBytes.size()) < tailBytes.size()) RaiseWriteError();
        h = FreeHeader(need, tail);
        WriteHeaderOnly(offset, h);
        if (known) free_[tail] = static_cast<int32_t>(blksize - need - kHeader);
        replacement = tail;
    }
    if (previous == 0)
        SetFreeHead(static_cast<int32_t>(replacement));
    else
        SetNext(previous, static_cast<int32_t>(replacement));
    if (known) free_.erase(offset);
    return h;
}

void TBlockFile::FreeBlock(int64_t offset, int64_t blksize) {
    WriteBlock(offset, TBlockHeader{}, {}, blksize, 0, true);
}

void TBlockFile::InsertFree(int64_t offset, int64_t blksize) {
    const auto value = static_cast<int32_t>(offset);
    const bool known = FreeIndexed();
    if (header_.freeHead == 0) {
        SetFreeHead(value);
    } else if (offset < header_.freeHead) {
        SetNext(offset, header_.freeHead);
        SetFreeHead(value);
    } else if (known) {
        auto after = free_.lower_bound(offset);
        if (after != free_.end() && after->first == offset) Fail("next");  // already free
        if (after == free_.begin()) Fail("next");  // the list disagrees with freeHead
        if (after != free_.end()) SetNext(offset, static_cast<int32_t>(after->first));
        SetNext(std::prev(after)->first, value);
    } else {
        int64_t at = header_.freeHead;
        TBlockHeader h;
        for (;;) {
            if (at == offset) Fail("next");  // already free: a block in two lists
            h = ReadBlockHeader(at, true);
            if (h.next == 0 || h.next > offset) break;
            if (h.next <= at) Fail("next");
            at = h.next;
        }
        if (h.next != 0) SetNext(offset, h.next);
        SetNext(at, value);
    }
    if (known) free_[offset] = static_cast<int32_t>(blksize);
}

// --- records ------------------------------------------------------------------

int32_t TBlockFile::StoreNew(int32_t group, int32_t recnum, bool issueNumber, std::span<const uint8_t> data) {
    const auto size = static_cast<int64_t>(data.size());
    const int64_t need = size <= kMinData ? kMinData : size + kGrowthSlack;
    // Refusals that need no disk come first, so a refused record leaks no space.
    if (group == 0) Raise<EBlockInternalError>("Logic error: Group ID not initialized ");
    if (issueNumber) CheckCanIssue();
    if (need > kMax) Raise<EBlockToobigError>("Block too big! ");

    TAllocation slot = Allocate(need);
    TBlockHeader h;
    h.next = 0;
    h.recnum = issueNumber ? NewRecNum() : recnum;
    h.groupId = group;
    const int chain = ChainOf(h.recnum);
    const bool indexed = ChainIndexed(chain);  // decided before the chain changes
    WriteBlock(slot.offset, h, data, slot.header.blksize, size, false);
    LinkRecord(h.recnum, slot.offset);

    if (indexed) {
        index_.SetDenseLimit(DenseLimit());
        index_.Append(chain, h.recnum, static_cast<int32_t>(slot.offset), group, slot.header.blksize,
                      static_cast<int32_t>(size));
    }
    return h.recnum;
}

int32_t TBlockFile::AddRecord(int32_t group, std::span<const uint8_t> data) {
    return Guarded([&] { return StoreNew(group, 0, true, data); });
}

void TBlockFile::PutRecord(int32_t group, int32_t recnum, std::span<const uint8_t> data) {
    if (recnum <= 0) Raise<EBlockInternalError>("Logic error: Record number not valid ");
    Guarded([&] {
        if (Find(recnum) == 0)
            StoreNew(group, recnum, false, data);
        else
            Rewrite(recnum, data);
    });
}

void TBlockFile::UpdateRecord(int32_t recnum, std::span<const uint8_t> data) {
    if (recnum <= 0) Raise<EBlockInternalError>("Logic error: Record number not valid ");
    Guarded([&] { Rewrite(recnum, data); });
}

void TBlockFile::Rewrite(int32_t recnum, std::span<const uint8_t> data) {
    const int64_t offset = Find(recnum);
    if (offset == 0) Raise<EBlockNotFoundError>("Record not found on update: ");
    const auto size = static_cast<int64_t>(data.size());
    const int64_t need = std::max(kMinData, size);
    if (need > kMax) Raise<EBlockToobigError>("Block too big! ");
    TBlockHeader h = ReadBlockHeader(offset, false);
    const int chain = ChainOf(recnum);
    const bool indexed = ChainIndexed(chain);

    if (need > h.blksize) {
        TAllocation slot = Allocate(need);
        TBlockHeader moved;
        moved.recnum = h.recnum;
        moved.groupId = h.groupId;
        moved.next = h.next;
        WriteBlock(slot.offset, moved, data, slot.header.blksize, size, false);
        RelinkRecord(recnum, offset, slot.offset);
        FreeBlock(offset, h.blksize);
        InsertFree(offset, h.blksize);
        if (indexed) {
            TRecordEntry& e = Indexed(recnum);
            e.offset = static_cast<int32_t>(slot.offset);
            e.blksize = slot.header.blksize;
            e.datasize = static_cast<int32_t>(size);
        }
        return;
    }

    // The record and its split-off tail go in one write: a tail header never
    // lands inside the old version alone.
    const int64_t oldBlksize = h.blksize;
    const bool split = oldBlksize - need >= kSplitThreshold;
    if (split) h.blksize = static_cast<int32_t>(need);
    WriteBlock(offset, h, data, h.blksize, size, false, split ? oldBlksize - need - kHeader : -1);
    if (split) InsertFree(offset + kHeader + need, oldBlksize - need - kHeader);
    if (indexed) {
        TRecordEntry& e = Indexed(recnum);
        e.blksize = h.blksize;
        e.datasize = static_cast<int32_t>(size);
    }
}

template <class Alloc>
void TBlockFile::ReadRecordWith(int32_t recnum, Alloc alloc) {
    if (recnum > 0 && ChainIndexed(ChainOf(recnum))) {
        const TRecordEntry* e = index_.Find(recnum);
        if (!e) Raise<EBlockNotFoundError>("Record not found: ");
        // Header and data in one read when the index knows the size; the header
        // is checked as always, and anything unexpected takes the long way.
        const int64_t offset = e->offset;
        const auto datasize = static_cast<size_t>(e->datasize);
        std::array<uint8_t, 32> bytes{};
        uint8_t* data = alloc(datasize);
        int error = 0;
        const size_t got = file_.ReadAt2(offset, bytes.data(), bytes.size(), data, datasize, &error);
        if (error != 0) RaiseReadError(error);
        if (got >= bytes.size()) {
            const TBlockHeader h = CheckBlockHeader(offset, bytes, false);
            if (static_cast<size_t>(h.datasize) == datasize && got == bytes.size() + datasize) return;
        }
    }
    const int64_t offset = Find(recnum);
    if (offset == 0) Raise<EBlockNotFoundError>("Record not found: ");
    TBlockHeader h = ReadBlockHeader(offset, false);
    const auto datasize = static_cast<size_t>(h.datasize);
    if (ReadBytes(offset + kHeader, alloc(datasize), datasize) < datasize)
        Raise<EBlockFileCorrupted>("Short data. File seems corrupted: ");
}

std::vector<uint8_t> TBlockFile::ReadRecord(int32_t recnum) {
    std::vector<uint8_t> data;
    ReadRecordWith(recnum, [&](size_t size) {
        data.resize(size);
        return data.data();
    });
    return data;
}

TBlockFile::TRecordBytes TBlockFile::ReadRecordBytes(int32_t recnum) {
    TRecordBytes out;
    ReadRecordWith(recnum, [&](size_t size) {
        out.data = TScratchBuffer::Take(size);  // the read fills it
        out.size = size;
        return out.data.Data();
    });
    return out;
}

bool TBlockFile::ReadPart(int32_t recnum, int32_t start, std::span<uint8_t> buffer) {
    try {
        const int64_t offset = Find(recnum);
        if (offset == 0) return false;
        ReadBlockHeader(offset, false);
        return ReadBytes(offset + kHeader + start, buffer.data(), buffer.size()) == buffer.size();
    } catch (const EBlockReadError&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

bool TBlockFile::RecordExists(int32_t recnum) { return Find(recnum) != 0; }

void TBlockFile::DeleteRecord(int32_t recnum) {
    if (recnum <= 0) return;
    Guarded([&] {
        const int64_t offset = Find(recnum);
        if (offset == 0) return;
        TBlockHeader h = ReadBlockHeader(offset, false);
        RelinkRecord(recnum, offset, h.next);
        FreeBlock(offset, h.blksize);
        InsertFree(offset, h.blksize);
        const int chain = ChainOf(recnum);
        if (chainState_[chain] == TChainState::Known) index_.Remove(chain, recnum);
    });
}

KWListPtr TBlockFile::EnumerateGroup(int32_t group, int& fillPercent, int total,
                                     const TNvShowProgressEvent& progress, int* skippedChains, int32_t lowest) {
    KWListPtr list = std::make_shared<TKWList>();
    bool inMemory = true;
    int64_t used = kFileHeaderSize;
    // A number outside the issued range names no record of a counted group.
    auto issued = [&](int32_t recnum) { return lowest <= 0 || (recnum >= lowest && recnum <= header_.lastRecNum); };
    auto found = [&](int32_t recnum) {
        if (!issued(recnum)) return;
        if (inMemory) {
            try {
                list->Add(recnum);
            } catch (const EKWListFull&) {
                auto onDisk = std::make_shared<TKWDList>();
                onDisk->AddList(*list);
                onDisk->Add(recnum);
                list = onDisk;
                inMemory = false;
                return;
            }
        } else {
            list->Add(recnum);
        }
        if (progress && total != 0) progress(list->Count(), total);
    };

    IndexAll();
    int cutLinks = 0;
    // Told once for the whole listing, also when a later chain ends it: a truncated
    // file cuts a link in most chains.
    auto tellCuts = [&] {
        if (cutLinks == 1) platform::TellWarning(kDictRepairedWarning);
        if (cutLinks > 1)
            platform::TellWarning(std::string(kDictRepairedWarning) + "\r\n\r\n" + std::to_string(cutLinks) +
                                  " damaged links were cut.");
    };
    try {
        for (int chain = 0; chain < 256; ++chain) {
            if (ChainIndexed(chain)) {
                for (int32_t r = index_.First(chain); r != 0;) {
                    const TRecordEntry& e = Indexed(r);
                    used += kHeader + e.blksize;
                    const int32_t next = e.next;
                    if (e.groupId == group) found(r);
                    r = next;
                }
                continue;
            }
            std::unordered_set<int64_t> seen;
            // A block reached from a chain not its own, or a number met twice, is
            // listed where it belongs, once.
            std::unordered_set<int32_t> listed;
            int64_t previous = 0;
            for (int64_t at = header_.chainHeads[chain]; at != 0;) {
                if (!seen.insert(at).second) {
                    if (!skippedChains) Fail("next");
                    ++*skippedChains;
                    break;
                }
                TBlockHeader h;
                try {
                    h = ReadBlockHeader(at, false);
                } catch (const EBlockReadError&) {
                    throw;
                } catch (const platform::Exception&) {
                    if (readOnly_ || !CutByFileEnd(at)) {
                        if (!skippedChains) throw;
                        ++*skippedChains;
                        break;
                    }
                    // A link into nothing, or into a block the file's end cut: cut
                    // it, so the rest of the file stays usable.
                    Guarded([&] {
                        CutLink(chain, previous);
                        ReleaseCutTail(at);
                    });
                    chainState_[chain] = TChainState::Unknown;
                    ++cutLinks;
                    if (std::find(cutChains_.begin(), cutChains_.end(), chain) == cutChains_.end())
                        cutChains_.push_back(chain);
                    break;
                }
                used += kHeader + h.blksize;
                if (h.groupId == group && h.recnum > 0 && ChainOf(h.recnum) == chain && listed.insert(h.recnum).second)
                    found(h.recnum);
                previous = at;
                at = h.next;
            }
        }
    } catch (...) {
        tellCuts();
        throw;
    }
    tellCuts();
    const int64_t size = file_.Size();
    fillPercent = size > 0 ? static_cast<int>(std::nearbyint(static_cast<double>(used) * 100.0 / size)) : 0;
    return list;
}

namespace {

// Whether a block header could start at p: both marks, a free flag of 0 or 1 and
// sizes that agree with each other.
bool LooksLikeHeader(const uint8_t* p) {
    const TBlockHeader h = DecodeBlockHeader(std::span<const uint8_t, 32>(p, 32));
    return h.begMark == kBegMark && h.endMark == kEndMark && h.isFree <= 1 && h.blksize >= 0 && h.datasize >= 0 &&
           h.datasize <= h.blksize;
}

}  // namespace

bool TBlockFile::CutByFileEnd(int64_t offset) {
    const int64_t size = file_.Size();
    if (offset >= size) return true;
    if (offset < kFileHeaderSize) return false;
    if (offset + kHeader > size) return true;  // only a part of its header is left
    std::array<uint8_t, 32> bytes{};
    if (ReadBytes(offset, bytes.data(), bytes.size()) < bytes.size()) return false;
    const TBlockHeader h = DecodeBlockHeader(bytes);
    if (h.begMark != kBegMark || h.endMark != kEndMark || h.blksize < 0) return false;
    if (offset + kHeader + h.blksize <= size) return false;
    // A size damaged in the middle of the file has blocks behind it; the end's cut
    // leaves none. The search stops at the first header: behind a damaged size the
    // next block lies within the block's true size.
    constexpr int64_t kChunk = 64 * 1024;
    std::vector<uint8_t> chunk;
    for (int64_t from = offset + kHeader; from + kHeader <= size; from += kChunk) {
        const int64_t length = std::min(kChunk + kHeader - 1, size - from);
        chunk.resize(static_cast<size_t>(length));
        if (ReadBytes(from, chunk.data(), chunk.size()) < chunk.size()) return false;
        for (int64_t p = 0; p + kHeader <= length && p < kChunk; ++p)
            if (LooksLikeHeader(chunk.data() + p)) return false;
    }
    return true;
}

void TBlockFile::CutLink(int chain, int64_t previous) {
    if (previous != 0)
        SetNext(previous, 0);
    else if (chain >= 0)
        SetChainHead(chain, 0);
    else
        SetFreeHead(0);
}

void TBlockFile::ReleaseCutTail(int64_t offset) {
    // The free list is sorted by offset: from its first block the end cut on, it
    // leads into nothing.
    int64_t previous = 0;
    for (int64_t at = header_.freeHead, last = 0; at != 0 && at > last;) {
        if (CutByFileEnd(at)) {
            CutLink(-1, previous);
            break;
        }
        TBlockHeader h;
        try {
            h = ReadBlockHeader(at, true);
        } catch (const EBlockFileCorrupted&) {
            break;  // damage of another kind, left to what meets it
        } catch (const EBlockIsFreeCorrupted&) {
            break;
        }
        previous = last = at;
        at = h.next;
    }
    free_.clear();
    freeState_ = TChainState::Unknown;
    const int64_t size = file_.Size();
    if (offset >= size || offset < kFileHeaderSize) return;
    // Made a whole free block (a header cut short is completed), so blocks written
    // at the end follow it and a walk over the blocks reaches them.
    const int64_t blksize = std::max<int64_t>(0, size - offset - kHeader);
    FreeBlock(offset, blksize);
    try {
        InsertFree(offset, blksize);
    } catch (const EBlockFileCorrupted&) {
        // A free list damaged elsewhere: the block stays out of it, unused.
        free_.clear();
        freeState_ = TChainState::Unknown;
    }
}

int TBlockFile::CutDamagedLinks(int32_t recnum) {
    if (readOnly_) return 0;
    int cuts = 0;
    auto cut = [&](int chain, int64_t previous, int64_t at) {
        CutLink(chain, previous);
        ++cuts;
        if (chain >= 0 && std::find(cutChains_.begin(), cutChains_.end(), chain) == cutChains_.end())
            cutChains_.push_back(chain);
        if (CutByFileEnd(at)) ReleaseCutTail(at);
    };
    // The link of a block whose header still has both marks: it is believed, and
    // the chain goes on past the block.
    auto linkPast = [&](int64_t at, int32_t& next) {
        if (CutByFileEnd(at)) return false;
        std::array<uint8_t, 32> bytes{};
        if (ReadBytes(at, bytes.data(), bytes.size()) < bytes.size()) return false;
        const TBlockHeader h = DecodeBlockHeader(bytes);
        next = h.next;
        return h.begMark == kBegMark && h.endMark == kEndMark && next >= 0;
    };
    Guarded([&] {
        const int first = recnum > 0 ? ChainOf(recnum) : 0;
        const int last = recnum > 0 ? first : 255;
        for (int chain = first; chain <= last; ++chain) {
            std::unordered_set<int64_t> seen;
            int64_t previous = 0;
            for (int64_t at = header_.chainHeads[chain]; at != 0;) {
                if (!seen.insert(at).second) {
                    chainState_[chain] = TChainState::Unknown;
                    cut(chain, previous, at);
                    break;
                }
                TBlockHeader h;
                try {
                    h = ReadBlockHeader(at, false);
                    previous = at;
                    at = h.next;
                    continue;
                } catch (const EBlockFileCorrupted&) {
                } catch (const EBlockIsFreeCorrupted&) {
                }
                chainState_[chain] = TChainState::Unknown;
                int32_t next = 0;
                if (!linkPast(at, next)) {
                    cut(chain, previous, at);
                    break;
                }
                if (previous != 0)
                    SetNext(previous, next);
                else
                    SetChainHead(chain, next);
                ++cuts;
                at = next;
            }
        }
        if (recnum > 0) return;
        std::unordered_set<int64_t> seen;
        int64_t previous = 0;
        for (int64_t at = header_.freeHead; at != 0;) {
            // The list is sorted by offset: a link back is a loop.
            bool damaged = at <= previous || !seen.insert(at).second;
            TBlockHeader h;
            if (!damaged) {
                try {
                    h = ReadBlockHeader(at, true);
                } catch (const EBlockFileCorrupted&) {
                    damaged = true;
                } catch (const EBlockIsFreeCorrupted&) {
                    damaged = true;
                }
            }
            if (damaged) {
                cut(-1, previous, at);
                break;
            }
            previous = at;
            at = h.next;
        }
    });
    free_.clear();
    freeState_ = TChainState::Unknown;
    return cuts;
}

std::vector<int32_t> TBlockFile::MissingInCutChains(int32_t lowest) {
    std::vector<int32_t> missing;
    const int64_t from = std::max(lowest, 1);
    // The newest numbers first: a cut takes the end of the file. A counter made
    // huge by damage must not make this a walk over every number it names.
    constexpr int kNumbersPerChain = 1024;
    for (int chain : cutChains_) {
        const int64_t last = header_.lastRecNum;
        int64_t r = last - ((last - chain) % 256 + 256) % 256;  // the highest number of this chain
        for (int n = 0; r >= from && n < kNumbersPerChain; r -= 256, ++n) {
            bool found = false;
            try {
                found = Find(static_cast<int32_t>(r)) != 0;
            } catch (const EBlockReadError&) {
                throw;
            } catch (const platform::Exception&) {
                // Damage further down the chain: the number cannot be found either.
            }
            if (!found) missing.push_back(static_cast<int32_t>(r));
        }
    }
    return missing;
}

int64_t TBlockFile::CountTiledGroup(int32_t group) {
    TTilingScan scan(file_);
    if (scan.ReadError() != 0) RaiseReadError(scan.ReadError());
    return scan.CountGroup(group);
}

bool TBlockFile::HasDamagedChains() const {
    return std::any_of(chainState_.begin(), chainState_.end(), [](TChainState s) { return s == TChainState::Damaged; });
}

int64_t TBlockFile::CountChainedGroup(int32_t group) {
    IndexAll();
    int64_t count = 0;
    for (int chain = 0; chain < 256; ++chain) {
        if (chainState_[chain] == TChainState::Known) {
            for (int32_t r = index_.First(chain); r != 0; r = Indexed(r).next) count += Indexed(r).groupId == group;
            continue;
        }
        // Past the damage a header's fields are believed while its marks stand; a
        // block is counted once, and only under a number of its own chain.
        std::unordered_set<int64_t> seen;
        std::unordered_set<int32_t> counted;
        for (int64_t at = header_.chainHeads[chain]; at > 0 && seen.insert(at).second;) {
            std::array<uint8_t, 32> bytes{};
            if (ReadBytes(at, bytes.data(), bytes.size()) < bytes.size()) break;
            const TBlockHeader h = DecodeBlockHeader(bytes);
            if (h.begMark != kBegMark || h.endMark != kEndMark) break;
            if (h.isFree == 0 && h.groupId == group && h.recnum > 0 && ChainOf(h.recnum) == chain &&
                counted.insert(h.recnum).second)
                ++count;
            at = h.next;
        }
    }
    return count;
}

bool TBlockFile::IsTooBig() { return file_.Size() >= kSizeWarning; }

void TBlockFile::Flush() {
    if (!file_.Flush()) RaiseWriteError();
}

void TBlockFile::BeginGathering() { file_.BeginGathering(); }

// A failed end leaves the file as its last sending did: the header and the index
// are taken from it again, and writes go straight to it from here.
void TBlockFile::EndGathering() {
    if (file_.EndGathering()) return;
    std::array<uint8_t, 1040> bytes{};
    if (file_.ReadAt(0, bytes.data(), bytes.size()) == bytes.size()) {
        const TBlockFileHeader found = DecodeFileHeader(bytes);
        header_.freeHead = found.freeHead;
        header_.lastRecNum = found.lastRecNum;
        header_.chainHeads = found.chainHeads;
    }
    InvalidateIndex();
    RaiseWriteError();
}

void TBlockFile::WriteVersion() {
    uint8_t bytes[2];
    PutU16(bytes, header_.version);
    WriteBytes(2, bytes, 2);
}

// --- the record index ---------------------------------------------------------

void TBlockFile::InvalidateIndex() {
    index_.Clear();
    chainState_.fill(TChainState::Unknown);
    chainsAlone_ = 0;
    free_.clear();
    freeState_ = TChainState::Unknown;
}

// Room for numbers a file of this size could hold, each in a block of 32 bytes
// or more; larger (crafted) numbers go to the map.
int64_t TBlockFile::DenseLimit() { return file_.Size() / kHeader + 1024; }

TRecordEntry& TBlockFile::Indexed(int32_t recnum) {
    TRecordEntry* e = index_.Find(recnum);
    if (!e) throw EBlockInternalError("Logic error: record index out of step " + fileName_);
    return *e;
}

bool TBlockFile::ChainIndexed(int chain) {
    if (chainState_[chain] == TChainState::Unknown) {
        // One chain costs a read per block; past a few, one pass over the file is cheaper.
        if (++chainsAlone_ > kChainsAlone)
            IndexAll();
        else
            chainState_[chain] = IndexChain(chain) ? TChainState::Known : TChainState::Damaged;
    }
    return chainState_[chain] == TChainState::Known;
}

// Walks one chain on disk; indexes it only when every block reads cleanly, holds
// a positive record number of this chain, and no number repeats (a block met
// twice repeats its number, so this also ends cycles).
bool TBlockFile::IndexChain(int chain) { return AdoptWalk(chain, WalkChain(chain)); }

TBlockFile::TChainWalk TBlockFile::WalkChain(int chain) {
    TChainWalk walk;
    std::unordered_set<int32_t> seen;
    try {
        for (int64_t at = header_.chainHeads[chain]; at != 0;) {
            const TBlockHeader h = ReadBlockHeader(at, false);
            if (h.recnum <= 0 || ChainOf(h.recnum) != chain || !seen.insert(h.recnum).second) {
                walk.ok = false;
                break;
            }
            walk.blocks.emplace_back(at, h);
            at = h.next;
        }
    } catch (const EBlockReadError&) {
        walk.ok = false;
        walk.refused = std::current_exception();
    } catch (const std::exception&) {
        walk.ok = false;
    }
    return walk;
}

// A refused read leaves the chain unknown: it is no damage.
bool TBlockFile::AdoptWalk(int chain, const TChainWalk& walk) {
    if (walk.refused) std::rethrow_exception(walk.refused);
    if (!walk.ok) return false;
    index_.SetDenseLimit(DenseLimit());
    for (const auto& [at, h] : walk.blocks)
        index_.Append(chain, h.recnum, static_cast<int32_t>(at), h.groupId, h.blksize, h.datasize);
    return true;
}

void TBlockFile::IndexChainsOf(std::initializer_list<int32_t> recnums) {
    if (!file_.IsOpen()) return;
    std::vector<int> chains;
    for (int32_t recnum : recnums) {
        if (recnum <= 0) continue;
        const int chain = ChainOf(recnum);
        if (chainState_[chain] == TChainState::Unknown && std::find(chains.begin(), chains.end(), chain) == chains.end())
            chains.push_back(chain);
    }
    // One chain gains nothing from a thread; past the alone limit the pass over
    // the file is cheaper, and the first lookup makes it. A fault plan counts
    // reads in order, which reads side by side would leave to timing.
    if (chains.size() < 2 || chainsAlone_ + static_cast<int>(chains.size()) > kChainsAlone || FaultPlanInstalled())
        return;
    file_.Size();  // cached before the threads read it
    std::vector<TChainWalk> walks(chains.size());
    TSideBySide side(0, chains.size(), 1, [&](size_t i, size_t) { walks[i] = WalkChain(chains[i]); });
    side.Finish();
    for (size_t i = 0; i < chains.size(); ++i) {
        ++chainsAlone_;
        chainState_[chains[i]] = AdoptWalk(chains[i], walks[i]) ? TChainState::Known : TChainState::Damaged;
    }
}

// Indexes every chain and the free list not yet known from one read of the
// block tiling; what the tiling cannot vouch for is walked on disk.
void TBlockFile::IndexAll() {
    const bool anyChain = std::any_of(chainState_.begin(), chainState_.end(),
                                      [](TChainState s) { return s == TChainState::Unknown; });
    if (!anyChain && freeState_ != TChainState::Unknown) return;
    TTilingScan scan(file_);
    // The array is made here, not for chains indexed alone: their numbers are
    // spread over all of it, and its pages would all be touched for a few entries.
    index_.SetDenseLimit(DenseLimit());
    index_.Reserve(std::max(scan.MaxRecnum(), header_.lastRecNum));
    // The chains advance side by side, a block each in turn, so that the memory
    // lookups of different chains overlap instead of waiting on each other.
    std::vector<TWalk> walks;
    for (int chain = 0; chain < 256; ++chain) {
        if (chainState_[chain] != TChainState::Unknown) continue;
        chainState_[chain] = TChainState::Known;
        if (header_.chainHeads[chain] != 0) walks.push_back({chain, header_.chainHeads[chain]});
    }
    std::vector<int> onDisk;
    while (!walks.empty()) {
        size_t kept = 0;
        for (size_t i = 0; i < walks.size(); ++i) {
            TWalk w = walks[i];
            const TStep step = StepScanned(scan, w);
            if (step == TStep::Go) {
                walks[kept++] = w;
                continue;
            }
            if (step == TStep::Done) continue;
            index_.DropChain(w.chain);
            chainState_[w.chain] = TChainState::Damaged;
            if (step == TStep::Unscanned) onDisk.push_back(w.chain);
        }
        walks.resize(kept);
    }
    // The scan stops at a refused read; the walks on disk meet it again and raise.
    try {
        for (int chain : onDisk) chainState_[chain] = IndexChain(chain) ? TChainState::Known : TChainState::Damaged;
        if (freeState_ == TChainState::Unknown) freeState_ = IndexFreeScanned(scan);
    } catch (...) {
        InvalidateIndex();
        throw;
    }
}

// One block of a chain walk over the scanned headers: the same checks as a
// header read on disk. A block met twice, in this chain or another, is a cycle
// or a number of another chain (blocks are marked only by their own chain).
TBlockFile::TStep TBlockFile::StepScanned(TTilingScan& scan, TWalk& walk) {
    TTilingScan::TSlot* s = scan.At(walk.at);
    if (!s) return TStep::Unscanned;
    if (s->visited || s->isFree != 0 || s->datasize < 0 || s->datasize > s->blksize || s->recnum <= 0 ||
        ChainOf(s->recnum) != walk.chain || index_.Find(s->recnum))
        return TStep::Damaged;
    s->visited = true;
    index_.Append(walk.chain, s->recnum, s->offset, s->groupId, s->blksize, s->datasize);
    walk.at = s->next;
    return walk.at == 0 ? TStep::Done : TStep::Go;
}

TBlockFile::TChainState TBlockFile::IndexFreeScanned(TTilingScan& scan) {
    free_.clear();
    for (int64_t at = header_.freeHead, last = 0; at != 0;) {
        const TTilingScan::TSlot* s = scan.At(at);
        if (!s) return IndexFree() ? TChainState::Known : TChainState::Damaged;
        if (at <= last || s->isFree != 1 || s->datasize < 0 || s->datasize > s->blksize) {
            free_.clear();
            return TChainState::Damaged;
        }
        free_.emplace_hint(free_.end(), at, s->blksize);
        last = at;
        at = s->next;
    }
    return TChainState::Known;
}

bool TBlockFile::FreeIndexed() {
    if (freeState_ == TChainState::Unknown) freeState_ = IndexFree() ? TChainState::Known : TChainState::Damaged;
    return freeState_ == TChainState::Known;
}

// Walks the free list; keeps it only when it is sorted and every block reads
// cleanly as free.
bool TBlockFile::IndexFree() {
    free_.clear();
    try {
        for (int64_t at = header_.freeHead, last = 0; at != 0;) {
            if (at <= last) return false;
            TBlockHeader h = ReadBlockHeader(at, true);
            free_.emplace_hint(free_.end(), at, h.blksize);
            last = at;
            at = h.next;
        }
    } catch (const EBlockReadError&) {
        free_.clear();
        throw;
    } catch (const std::exception&) {
        free_.clear();
        return false;
    }
    return true;
}

}  // namespace store
