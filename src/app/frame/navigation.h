#pragma once
// Moving about a document in the viewer frame: topic keys ("name::number" or
// "name::text"), the jump stack's Back and Forward, and Previous/Next through the
// shown topics. It drives the frame's list and viewer; the frame forwards to it.
#include <string>

class QWidget;

namespace topics {
struct TTopicNode;
}

namespace app {

class TImportFrame;
struct TNJumpData;

// The part of a topic key after "::": a decimal position, or else a text to find.
void ParseKeyRest(const std::string& rest, int& number, std::string& text);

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
    // The history's place in another document: opened keeping the history.
    void OpenJumpDocument(const TNJumpData& place);

    // Focus within the frame's window. Focusing the topic tree brings the Topics
    // page to the front; nothing moves while the window is hidden.
    void FocusControl(QWidget* control);
    QWidget* ActiveFormControl() const;
    void SetFormActiveControl(QWidget* control);
    // The shown topic's place for the history: its name and record number.
    void PushShownPlace(int topicId, int topPos, bool makeCurrent);

    // Shows the node (unless shown or null) and places the view and the caret: at
    // the text when found, else at the position number (-1: topPos and caretPos).
    void PositionAtNode(topics::TTopicNode* node, int number, const std::string& text, int topPos, int caretPos,
                        int selLength);

private:

    TImportFrame& frame_;
};

}  // namespace app
