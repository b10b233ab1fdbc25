#pragma once
// A most-recent-first list of at most 32 strings without case-insensitive repeats
// (the search history). Strings are kept exactly as pushed.
#include <string>
#include <vector>

namespace app {

class TStringStack {
public:
    static constexpr size_t kMaxEntries = 32;

    // Records s as the newest entry; a string of only blanks and control characters
    // is ignored. When the stack is full the oldest entry goes first, then any
    // entry that begins with s (ASCII case-insensitive).
    void Push(const std::string& s);
    // Deletes the first entry whose beginning equals s, ignoring ASCII letter case.
    void Remove(const std::string& s);

    // Newest first.
    const std::vector<std::string>& Entries() const { return entries_; }
    size_t Count() const { return entries_.size(); }

private:
    std::vector<std::string> entries_;
};

}  // namespace app
