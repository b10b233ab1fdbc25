#include "store/block_index.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <span>

#include "store/block_file.h"

namespace store {

// --- TRecordIndex -------------------------------------------------------------

void TRecordIndex::Clear() {
    dense_.clear();
    sparse_.clear();
    ends_.fill({});
}

void TRecordIndex::Reserve(int32_t maxRecnum) {
    if (maxRecnum < 0 || maxRecnum < static_cast<int64_t>(dense_.size()) || maxRecnum >= denseLimit_) return;
    const auto size = static_cast<size_t>(maxRecnum) + 1;
    dense_.resize(size);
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

TRecordEntry* TRecordIndex::Find(int32_t recnum) {
    if (recnum >= 0 && static_cast<size_t>(recnum) < dense_.size()) {
        TRecordEntry& e = dense_[static_cast<size_t>(recnum)];
        return e.offset != 0 ? &e : nullptr;
    }
    auto it = sparse_.find(recnum);
    return it == sparse_.end() ? nullptr : &it->second;
}

TRecordEntry& TRecordIndex::Slot(int32_t recnum) {
    if (recnum >= 0 && static_cast<size_t>(recnum) >= dense_.size() && recnum < denseLimit_) {
        const int64_t grown = std::max<int64_t>({int64_t{recnum} + 1, 2 * static_cast<int64_t>(dense_.size()), 1024});
        Reserve(static_cast<int32_t>(std::min(grown, denseLimit_) - 1));
    }
    if (recnum >= 0 && static_cast<size_t>(recnum) < dense_.size()) return dense_[static_cast<size_t>(recnum)];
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
    if (recnum >= 0 && static_cast<size_t>(recnum) < dense_.size())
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
    // Real blocks hold at least 64 data bytes; smaller ones only grow the vector.
    slots_.reserve(static_cast<size_t>((size - TBlockFile::kFileHeaderSize) / (kHeader + TBlockFile::kMinData) + 1));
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
    const size_t capacity = std::bit_ceil(std::max<size_t>(16, 2 * slots_.size()));
    buckets_.assign(capacity, {0, 0});
    mask_ = static_cast<uint32_t>(capacity - 1);
    shift_ = 32 - std::countr_zero(capacity);
    for (size_t i = 0; i < slots_.size(); ++i) {
        const auto key = static_cast<uint32_t>(slots_[i].offset);
        uint32_t at = Home(key);
        while (buckets_[at].offset != 0) at = (at + 1) & mask_;
        buckets_[at] = {key, static_cast<int32_t>(i)};
    }
}

TTilingScan::TSlot* TTilingScan::At(int64_t offset) {
    if (offset <= 0 || offset > TBlockFile::kMaxValue) return nullptr;
    const auto key = static_cast<uint32_t>(offset);
    for (uint32_t at = Home(key); buckets_[at].offset != 0; at = (at + 1) & mask_)
        if (buckets_[at].offset == key) return &slots_[static_cast<size_t>(buckets_[at].slot)];
    return nullptr;
}

}  // namespace store
