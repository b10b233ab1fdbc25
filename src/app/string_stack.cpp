/*
 * Keeps the search history newest first: Push ignores blank input, makes room, drops a matching
 * entry and inserts at the front.
 */
#include "app/string_stack.h"

#include "common/core/text_utils.h"

namespace app {

void TStringStack::Push(const std::string& s) {
    if (common::Trim(s).empty()) return;
    if (entries_.size() >= kMaxEntries) entries_.pop_back();
    Remove(s);
    entries_.insert(entries_.begin(), s);
}

void TStringStack::Remove(const std::string& s) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        // A prefix match: Remove("app") deletes "Apple pie".
        if (common::AsciiStartsWithNoCase(*it, s)) {
            entries_.erase(it);
            return;
        }
    }
}

}  // namespace app
