#pragma once
// Topic nodes filed by the hash of their folded name, so a lookup by name meets
// only the few nodes that share its hash. Twelve bytes per node slot (the low
// half of its handle) and a bucket array, with no allocation per node: an import
// files a million names. The caller checks the names of what it finds.
#include <cstdint>
#include <string_view>
#include <vector>

#include "topics/model/node_tree.h"

namespace topics {

class TTopicNameIndex {
public:
    static uint32_t HashOf(std::string_view foldedName) {
        return HashOf(foldedName, [](char c) { return static_cast<unsigned char>(c); });
    }
    // The hash of the name with fold applied to each byte.
    template <class Fold>
    static uint32_t HashOf(std::string_view name, Fold fold) {
        // FNV-1a, then a final mix so that the low bits (the bucket) depend on every byte.
        uint64_t h = 14695981039346656037ull;
        for (char c : name) h = (h ^ static_cast<unsigned char>(fold(c))) * 1099511628211ull;
        h ^= h >> 29;
        h *= 0xbf58476d1ce4e5b9ull;
        h ^= h >> 32;
        return static_cast<uint32_t>(h);
    }

    void Clear();
    bool Empty() const { return count_ == 0; }
    // Files the node under the hash (refiles it when it was filed already).
    void Add(const TTopicNode* node, uint32_t hash);
    void Remove(const TTopicNode* node);
    // Calls f(handle) for every node filed under the hash, in no particular order.
    template <class F>
    void ForEach(uint32_t hash, F&& f) const {
        if (heads_.empty()) return;
        for (uint32_t s = heads_[hash & (heads_.size() - 1)]; s != kNone; s = entries_[s].next)
            if (entries_[s].hash == hash) f((static_cast<TNodeHandle>(entries_[s].stamp) << 32) | s);
    }

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    // A handle is its stamp (never 0) over its slot: the slot is the entry's place.
    struct Entry {
        uint32_t stamp = 0;  // 0: nothing filed in this slot
        uint32_t hash = 0;
        uint32_t next = kNone;
    };
    static uint32_t SlotOf(const TTopicNode* node) { return static_cast<uint32_t>(node->Handle()); }
    static uint32_t StampOf(const TTopicNode* node) { return static_cast<uint32_t>(node->Handle() >> 32); }
    void Link(uint32_t slot);
    void Unlink(uint32_t slot);
    void Rehash(size_t buckets);

    std::vector<Entry> entries_;   // by node slot
    std::vector<uint32_t> heads_;  // power-of-two bucket count, at least the entries
    size_t count_ = 0;
};

}  // namespace topics
