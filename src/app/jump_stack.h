#pragma once
// The back and forward history of places visited: at most 17 entries, oldest
// first; `current` is -1 at the live end, else the index of the entry shown while
// the user steps through the history.
#include <cstdint>
#include <string>
#include <vector>

namespace app {

struct TNJumpData {
    std::string fileName;
    std::string topicName;
    int32_t topicId = 0;
    int32_t topPos = 0;
    bool flag = false;
    // The topic's record number, 0 when unknown: names repeat in large documents
    // and may hold "::", so the place is found by it.
    int32_t recNum = 0;
};

class TNJumpStack {
public:
    static constexpr int MaxEntries = 17;

    void Push(const std::string& fileName, const std::string& topicName, int32_t topicId, int32_t topPos,
              bool flag, bool makeCurrent, int32_t recNum = 0);
    // Steps back; fills the place and answers true when there is one (the outputs
    // stay untouched otherwise).
    bool GoBack(TNJumpData& place);
    bool GoForward(TNJumpData& place);
    bool CanGoBack() const;
    // Leaves the live end set when the current entry is the last one.
    bool CanGoForward();
    void Clear();

    const std::vector<TNJumpData>& List() const { return list_; }
    int32_t Current() const { return current_; }

private:
    int32_t LastIndex() const { return static_cast<int32_t>(list_.size()) - 1; }

    std::vector<TNJumpData> list_;
    int32_t current_ = -1;
};

// What the history asks of the viewer frame when it steps to a place.
class IJumpTarget {
public:
    virtual ~IJumpTarget() = default;
    virtual std::string CurrentFileName() const = 0;
    // The place is in the open document: show the topic and scroll to topPos.
    virtual void ShowJumpPlace(const TNJumpData& place) = 0;
    // The place is in another document: open it (must exist) at the place.
    virtual void OpenJumpDocument(const TNJumpData& place) = 0;
};

// The data module's side of the history: PushJump, GoBack, GoForward and the flag
// that lets the frame tell a selection change caused by a jump from a user's one.
class TNavigationHistory {
public:
    explicit TNavigationHistory(IJumpTarget& target) : target_(target) {}

    void PushJump(const std::string& fileName, const std::string& topicName, int32_t topicId, int32_t topPos,
                  bool flag, bool makeCurrent, int32_t recNum = 0);
    // Step and show the place; the answer is whether a further step that way exists.
    bool GoBack();
    bool GoForward();
    bool CanGoBack() const { return jumps_.CanGoBack(); }
    bool CanGoForward() { return jumps_.CanGoForward(); }
    void ClearJumps() { jumps_.Clear(); }

    bool JumpsChanged() const { return jumpsChanged_; }
    void SetJumpsChanged(bool changed) { jumpsChanged_ = changed; }
    const TNJumpStack& Jumps() const { return jumps_; }

private:
    void Show(const TNJumpData& place);

    IJumpTarget& target_;
    TNJumpStack jumps_;
    bool jumpsChanged_ = false;
};

}  // namespace app
