#pragma once
// Moving about a document in the viewer frame: topic keys ("name::number" or
// "name::text"), the jump stack's Back and Forward, and Previous/Next through the
// shown topics. It drives the frame's list and viewer; the frame forwards to it.
#include <string>

namespace topics {
struct TTopicNode;
}

namespace app {

class TImportFrame;
struct TNJumpData;

class TFrameNavigation {
public:
    explicit TFrameNavigation(TImportFrame& frame) : frame_(frame) {}

    topics::TTopicNode* ParseTopicKey(const std::string& key, int& number, std::string& text);
    void GoToTopicKey(const std::string& key);
    void PositionAtKey(const std::string& key, int topPos, int caretPos, int selLength);
    void SelectTopic(topics::TTopicNode* node);
    bool IsTopicShownAndFocused(topics::TTopicNode* node);
    // The list's selection changed: the new topic shows, the place left goes on the jump stack.
    void TopicListChange();
    void GoBack();
    void GoForward();
    void NextTopic(bool next);
    void ShowJumpPlace(const TNJumpData& place);

private:
    TImportFrame& frame_;
};

}  // namespace app
