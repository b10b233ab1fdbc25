#pragma once
// Which of the viewer frame's commands can act, decided from the frame's state
// alone; the frame applies the answer to its actions, menu items and buttons.
// Also the small answers the frame gives the topic tree about link topics.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace app {

class TLongopFrame;

struct TCommandInputs {
    bool searchPageActive = false;
    bool searchTextEmpty = true;
    bool documentOpen = false;
    bool canGoBack = false;
    bool canGoForward = false;
    bool topicSelected = false;  // in the topic tree
    bool viewerHasLines = false;  // the viewer's line count is above 0
    bool listPanelVisible = true;
    int selectedKeywords = 0;
    bool treeHasFirstNode = false;
    bool topicShown = false;
    bool shownIsFirstNode = false;
    bool shownIsLastNode = false;  // the deepest last node in tree order
    int recentFiles = 0;
};

struct TCommandState {
    std::optional<bool> btSearch;  // set only while the search page is active
    bool mGoBack = false;
    bool mGoForward = false;
    bool mPrintTopic = false;
    bool mZoomIn = false;
    bool mZoomOut = false;
    bool mCopyItem = false;
    bool eCopy = false;
    bool mShowList = false;  // enabled and visible alike
    bool mHideList = false;  // enabled and visible alike
    bool eSelectAll = false;
    bool btDisplayKeyword = false;
    bool btExpandAll = false;
    bool btCollapseAll = false;
    bool btAutoExpand = false;
    bool btPromo = true;
    bool mNextTopic = false;
    bool mPrevTopic = false;
    bool getVnPanelVisible = false;
    bool acCloseFile = false;
    bool acPrintTopic = false;
    bool acCopyItem = false;
    bool acReopenFile = false;
};

// RefreshCommands' table (acOpenFile keeps its state).
TCommandState ComputeCommandState(const TCommandInputs& in);

inline constexpr const char* SLinkTopicHint =
    "This is a hyperlink. Double-click to activate. Shift-Double-Click to edit.";

// The link command a topic's name makes it run ("~~" and JUMPVKN, JUMPFILE or
// JUMPTXT, any letter case, tested in that order); empty for any other topic.
std::string LinkTopicCommand(std::string_view topicName);
// 2 for a link topic ("~~" and JUMPVKN, JUMPFILE or JUMPTXT, any letter case), 1
// for another name starting with exactly "~~", else 0.
int TopicImageIndex(std::string_view topicName);
// The hint of a topic in the tree: its name, the first TopicHintLength characters
// of a longer one followed by "...", in lines of at most TopicHintLineLength.
inline constexpr size_t TopicHintLength = 500;
inline constexpr size_t TopicHintLineLength = 80;
std::string TopicHint(std::string_view topicName);
// A link topic's target from its plain text: the first line of its first 4096
// characters, empty when there is none.
std::string JumpTextFromPlainText(std::string_view plainText);

// The topic tree's progress event: reports on the wait form's frame when a wait
// form exists, else on the frame's own; false asks the tree to stop.
bool TopicListShowProgress(TLongopFrame& ownPanel, int64_t current, int64_t total);

}  // namespace app
