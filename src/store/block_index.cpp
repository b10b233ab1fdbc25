#include "store/block_index.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>
#include <memory>
#include <span>

#include "store/block_file.h"

namespace store {

// --- TRecordIndex -------------------------------------------------------------

static_assert(std::is_trivially_copyable_v<TRecordEntry>, "entries are moved with memcpy and zeroed by calloc");

void TRecordIndex::Clear() {
    dense_.reset();
    denseSize_ = 0;
    sparse_.clear();
    ends_.fill({});
}

void TRecordIndex::Reserve(int64_t maxRecnum) {
    maxRecnum = std::min(maxRecnum, denseLimit_ - 1);
    if (maxRecnum < static_cast<int64_t>(denseSize_)) return;
    const auto size = static_cast<size_t>(maxRecnum) + 1;
    std::unique_ptr<TRecordEntry[], TFree> grown(static_cast<TRecordEntry*>(std::calloc(size, sizeof(TRecordEntry))));
    if (!grown) throw std::bad_alloc();
    if (denseSize_ > 0) std::memcpy(grown.get(), dense_.get(), denseSize_ * sizeof(TRecordEntry));
    dense_ = std::move(grown);
    denseSize_ = size;
    // Numbers that lived in the map while the array was smaller move into it.
    for (auto it = sparse_.begin(); it != sparse_.end();) {
        if (it->first >= 0 && static_cast<size_t>(it->first) < size) {
            dense_[static_cast<size_t>(it->first)] = it->second;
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
        TRecordEntry& e = dense_[static_cast<size_t>(recnum)];
        return e.offset != 0 ? &e : nullptr;
    }
    auto it = sparse_.find(recnum);
    return it == sparse_.end() ? nullptr : &it->second;
}

TRecordEntry& TRecordIndex::Slot(int32_t recnum) {
    if (!IsDense(recnum) && denseSize_ > 0 && recnum >= 0 && recnum < denseLimit_)
        Reserve(std::max<int64_t>({int64_t{recnum}, 2 * static_cast<int64_t>(denseSize_), 1023}));
    if (IsDense(recnum)) return dense_[static_cast<size_t>(recnum)];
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
        dense_[static_cast<size_t>(recnum)] = {};
    else
        sparse_.erase(recnum);
}

// --- TTilingScan --------------------------------------------------------------

TTilingScan::TTilingScan(TFileIo& file) {
    Read(file);
    BuildLookup();
}

void TTilingScan::Read(TFileIo& file) {
    constexpr int64_t kWindow = int64_t{256} << 10;
    constexpr int64_t kHeader = TBlockFile::kBlockHeaderSize;
    const int64_t size = file.Size();
    if (size < TBlockFile::kFileHeaderSize + kHeader) return;
    // Documents' blocks average a few hundred bytes; files of smaller ones only grow the vector.
    slots_.reserve(static_cast<size_t>((size - TBlockFile::kFileHeaderSize) / 256 + 1));
    // Not zero-filled: only bytes that a read delivered are looked at.
    std::unique_ptr<uint8_t[]> window(new uint8_t[kWindow]);
    int64_t windowStart = 0, windowEnd = 0;
    for (int64_t at = TBlockFile::kFileHeaderSize; at + kHeader <= size && at <= TBlockFile::kMaxValue;) {
        if (at + kHeader > windowEnd) {
            const auto want = static_cast<size_t>(std::min(kWindow, size - at));
            if (file.ReadAt(at, window.get(), want) < want) break;
            windowStart = at;
            windowEnd = at + static_cast<int64_t>(want);
        }
        const TBlockHeader h =
            DecodeBlockHeader(std::span<const uint8_t, 32>(window.get() + (at - windowStart), 32));
        if (h.begMark != 0xFFFE || h.endMark != 0xFEFF || h.blksize < 0 || at + kHeader + h.blksize > size) break;
        slots_.push_back({static_cast<int32_t>(at), h.recnum, h.groupId, h.next, h.blksize, h.datasize, h.isFree,
                          false});
        if (h.isFree == 0) maxRecnum_ = std::max(maxRecnum_, h.recnum);
        at += kHeader + h.blksize;
    }
}

void TTilingScan::BuildLookup() {
    if (slots_.empty()) return;
    const size_t pages = (static_cast<size_t>(slots_.back().offset) >> kPageBits) + 2;
    pageFirst_.resize(pages);
    size_t slot = 0;
    for (size_t page = 0; page < pages; ++page) {
        while (slot < slots_.size() && (static_cast<size_t>(slots_[slot].offset) >> kPageBits) < page) ++slot;
        pageFirst_[page] = static_cast<int32_t>(slot);
    }
}

TTilingScan::TSlot* TTilingScan::At(int64_t offset) {
    if (offset <= 0) return nullptr;
    const auto page = static_cast<uint64_t>(offset) >> kPageBits;
    if (page + 1 >= pageFirst_.size()) return nullptr;
    const auto begin = slots_.begin() + pageFirst_[page], end = slots_.begin() + pageFirst_[page + 1];
    auto it = std::lower_bound(begin, end, offset, [](const TSlot& s, int64_t at) { return s.offset < at; });
    return it != end && it->offset == offset ? &*it : nullptr;
}

}  // namespace store
