#include "topics/model/topic_name_index.h"

namespace topics {

void TTopicNameIndex::Clear() {
    // The memory goes too: a large document's index is not kept for the next one.
    entries_ = {};
    heads_ = {};
    count_ = 0;
}

void TTopicNameIndex::Link(uint32_t slot) {
    uint32_t& head = heads_[entries_[slot].hash & (heads_.size() - 1)];
    entries_[slot].next = head;
    head = slot;
}

void TTopicNameIndex::Unlink(uint32_t slot) {
    Entry& e = entries_[slot];
    if (e.stamp == 0) return;
    uint32_t* link = &heads_[e.hash & (heads_.size() - 1)];
    while (*link != slot) link = &entries_[*link].next;
    *link = e.next;
    e = Entry{};
    --count_;
}

void TTopicNameIndex::Rehash(size_t buckets) {
    heads_.assign(buckets, kNone);
    for (uint32_t s = 0; s < entries_.size(); ++s)
        if (entries_[s].stamp != 0) Link(s);
}

void TTopicNameIndex::Add(const TTopicNode* node, uint32_t hash) {
    const uint32_t slot = SlotOf(node);
    if (slot >= entries_.size()) entries_.resize(size_t{slot} + 1);
    // Whatever the slot holds goes, even a node that left without being removed.
    Unlink(slot);
    Entry& e = entries_[slot];
    e.stamp = StampOf(node);
    e.hash = hash;
    ++count_;
    if (count_ > heads_.size()) Rehash(heads_.empty() ? 64 : heads_.size() * 2);
    else Link(slot);
}

void TTopicNameIndex::Remove(const TTopicNode* node) {
    const uint32_t slot = SlotOf(node);
    if (slot < entries_.size() && entries_[slot].stamp == StampOf(node)) Unlink(slot);
}

}  // namespace topics
