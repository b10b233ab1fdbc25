/*
 * Keeps a list of visited places with a cursor and replays a chosen entry through the viewer
 * frame. TNavigationHistory wraps TNJumpStack: its steps move the cursor, and Show then scrolls
 * within the open document or opens another one.
 */
#include "app/jump_stack.h"

#include "app/file_names.h"

namespace app {

void TNJumpStack::Push(const std::string& fileName, const std::string& topicName, int32_t topicId,
                       int32_t topPos, bool flag, bool makeCurrent, int32_t recNum) {
    // Dropping the oldest entry leaves `current` as it was.
    if (list_.size() > MaxEntries - 1) list_.erase(list_.begin());
    // Pushing while stepping through the history drops the entry shown and every newer one. With 5
    // entries and current 2, entries 2 to 4 go, leaving 2 before the new place is added.
    if (current_ >= 0 && current_ < LastIndex()) list_.erase(list_.begin() + current_, list_.end());
    if (!list_.empty()) {
        const TNJumpData& last = list_.back();
        // The same place as the newest entry adds nothing, and puts current on that entry whatever
        // makeCurrent asks.
        if (last.fileName == fileName && last.topicName == topicName && last.topicId == topicId) {
            current_ = LastIndex();
            return;
        }
    }
    list_.push_back(TNJumpData{fileName, topicName, topicId, topPos, flag, recNum});
    current_ = makeCurrent ? LastIndex() : -1;
}

bool TNJumpStack::GoBack(TNJumpData& place) {
    // From the live end the first step back lands on the newest entry. From entry 0, current
    // becomes -1 and the answer is false.
    current_ = current_ >= 0 ? current_ - 1 : LastIndex();
    if (current_ < 0) return false;
    place = list_[static_cast<size_t>(current_)];
    return true;
}

bool TNJumpStack::GoForward(TNJumpData& place) {
    if (current_ == -1) return false;
    ++current_;
    if (current_ > LastIndex()) {
        current_ = -1;
        return false;
    }
    place = list_[static_cast<size_t>(current_)];
    // Reaching the newest entry puts the cursor back at the live end.
    if (current_ == LastIndex()) current_ = -1;
    return true;
}

bool TNJumpStack::CanGoBack() const {
    return current_ == -1 ? !list_.empty() : current_ >= 1;
}

bool TNJumpStack::CanGoForward() {
    if (current_ == LastIndex()) current_ = -1;
    return current_ != -1 && current_ < LastIndex();
}

void TNJumpStack::Clear() {
    list_.clear();
    current_ = -1;
}

void TNavigationHistory::PushJump(const std::string& fileName, const std::string& topicName, int32_t topicId,
                                  int32_t topPos, bool flag, bool makeCurrent, int32_t recNum) {
    // Set on every push, even one that adds no entry.
    jumpsChanged_ = true;
    jumps_.Push(fileName, topicName, topicId, topPos, flag, makeCurrent, recNum);
}

bool TNavigationHistory::GoBack() {
    TNJumpData place;
    bool stepped = jumps_.GoBack(place);
    // Asked after the step, so the answer reflects the new position.
    bool further = jumps_.CanGoBack();
    if (stepped) Show(place);
    return further;
}

bool TNavigationHistory::GoForward() {
    if (!jumps_.CanGoForward()) return false;
    TNJumpData place;
    bool stepped = jumps_.GoForward(place);
    bool further = jumps_.CanGoForward();
    if (stepped) Show(place);
    return further;
}

void TNavigationHistory::Show(const TNJumpData& place) {
    if (SameFileName(place.fileName, target_.CurrentFileName())) {
        target_.ShowJumpPlace(place);
    } else {
        target_.OpenJumpDocument(place);
    }
}

}  // namespace app
