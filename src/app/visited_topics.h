#pragma once
// The topics visited while the program runs, newest first, at most 1000 entries.
// The frame uses it to reopen a document at the topic last shown in it. File names
// match as the same file (canonical path, case-sensitive); topic names without
// regard to ASCII letter case.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace app {

class TVisitedTopics {
public:
    static constexpr int MaxEntries = 1000;

    struct Entry {
        std::string fileName;   // as the frame gave it
        std::string topicName;
        std::string fileKey;    // FileKey of fileName when the entry was made
        int32_t recNum = 0;     // the topic's record number at the last visit, 0 unknown
    };

    // Records a visit: the entry moves to (or is inserted at) the top; with 1000
    // entries the oldest goes first, whether or not the visit is new.
    void AddHistoryEntry(const std::string& fileName, const std::string& topicName, int32_t recNum = 0);
    // Index of the matching entry, or -1.
    int FindHistoryEntry(const std::string& fileName, const std::string& topicName) const;
    // The topic of the newest entry of the file; empty when none.
    std::string LastVisitedTopic(const std::string& fileName) const;
    // The newest entry of the file; nullptr when none.
    const Entry* LastVisited(const std::string& fileName) const;
    void RemoveHistoryFile(const std::string& fileName);
    // Removes the file's entries whose topic, looked up in the open document,
    // is hidden; other documents' entries stay.
    void PruneHistory(const std::string& fileName, const std::function<bool(const Entry& entry)>& isHiddenTopic);

    const std::vector<Entry>& Entries() const { return entries_; }
    int Count() const { return static_cast<int>(entries_.size()); }

private:
    int Find(const std::string& fileKey, const std::string& topicName) const;

    std::vector<Entry> entries_;
};

}  // namespace app
