/*
 * Keeps a most-recent-first list of visited topics in one vector, where index 0 is the newest
 * visit. Every lookup turns the file name into a key with FileKey and compares keys exactly, while
 * topic names match ASCII case-insensitively. AddHistoryEntry is the only method that adds or
 * reorders entries; the removal methods only erase.
 */
#include "app/visited_topics.h"

#include <algorithm>

#include "app/file_names.h"
#include "common/core/text_utils.h"

namespace app {

int TVisitedTopics::Find(const std::string& fileKey, const std::string& topicName) const {
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].fileKey == fileKey && common::SameTextAscii(entries_[i].topicName, topicName)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void TVisitedTopics::AddHistoryEntry(const std::string& fileName, const std::string& topicName, int32_t recNum) {
    // Trimming comes before the search, so at the limit a revisit of the last entry drops it, and
    // it is then inserted anew with this call's file name.
    if (entries_.size() >= static_cast<size_t>(MaxEntries)) entries_.pop_back();
    std::string key = FileKey(fileName);
    int at = Find(key, topicName);
    if (at < 0) {
        entries_.insert(entries_.begin(), Entry{fileName, topicName, std::move(key), recNum});
        return;
    }
    // Moves the match to the front and shifts the newer entries down one: with at = 2, A B C D
    // becomes C A B D. The entry keeps the file name it was first recorded with and only takes the
    // new recNum.
    if (at > 0) std::rotate(entries_.begin(), entries_.begin() + at, entries_.begin() + at + 1);
    entries_.front().recNum = recNum;
}

int TVisitedTopics::FindHistoryEntry(const std::string& fileName, const std::string& topicName) const {
    return Find(FileKey(fileName), topicName);
}

std::string TVisitedTopics::LastVisitedTopic(const std::string& fileName) const {
    const Entry* entry = LastVisited(fileName);
    return entry ? entry->topicName : std::string();
}

const TVisitedTopics::Entry* TVisitedTopics::LastVisited(const std::string& fileName) const {
    std::string key = FileKey(fileName);
    for (const Entry& entry : entries_) {
        if (entry.fileKey == key) return &entry;
    }
    return nullptr;
}

void TVisitedTopics::RemoveHistoryFile(const std::string& fileName) {
    std::string key = FileKey(fileName);
    std::erase_if(entries_, [&](const Entry& entry) { return entry.fileKey == key; });
}

void TVisitedTopics::PruneHistory(const std::string& fileName, const std::function<bool(const Entry&)>& isHiddenTopic) {
    std::string key = FileKey(fileName);
    std::erase_if(entries_, [&](const Entry& entry) { return entry.fileKey == key && isHiddenTopic(entry); });
}

}  // namespace app
