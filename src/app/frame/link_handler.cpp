/*
 * Handles clicks on links in the viewer and double-clicks in the topic list. JUMP and REF go to a
 * topic parsed from the link text: REF first tries a popup, and a jump pushes the current place
 * onto the jumps. JUMPFILE, JUMPTXT and JUMPVKN go to the frame's ExecuteLink. A double-click
 * shows the topic and, when its name yields a link command, runs that command with the topic's
 * first line.
 */
#include "app/frame/link_handler.h"

#include <QWidget>
#include <algorithm>
#include <cctype>

#include "app/app_constants.h"
#include "app/command_state.h"
#include "app/data_module.h"
#include "app/viewer_frame.h"
#include "common/core/text_utils.h"
#include "platform/core/ui_port.h"
#include "topics/model/topic_list.h"

namespace app {

using topics::TTopicNode;

namespace {

std::string Upper(std::string s) {
    // Passing each char as unsigned char keeps toupper and tolower defined for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string TrimBlanks(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    // Trims spaces, tabs, CR and LF; an all-blank string gives an empty one.
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

void TFrameLinks::JumpHandler(viewer::TNvRichEdit* sender, const std::string& command, const std::string& linkText,
                              const std::string& wholeCommand, int linkPos, viewer::TShiftState shiftState,
                              QPoint point) {
    // A click that arrives while a long operation pumps events waits for nothing.
    if (!frame_.IsDocumentOpen() || frame_.Busy().IsBusy()) return;
    // A hidden parent form is shown before anything else.
    if (QWidget* form = frame_.ParentForm(); form && !form->isVisible()) form->show();
    // Only left-button clicks go further.
    if (!(shiftState & viewer::ssLeft)) return;
    viewer::TNvRichEdit* viewer = frame_.Viewer();
    topics::TVTTopicList& list = frame_.TopicList();
    TTopicNode* shown = frame_.ShownTopic();
    // The place left is the main viewer's, also for a click in the popup.
    const int placeId = sender == viewer ? linkPos : viewer->ActualSelPos();
    // Commands compare case-insensitively.
    const std::string keyword = Upper(command);
    if (keyword == "JUMP" || keyword == "REF") {
        int number = -1;
        std::string text;
        TTopicNode* node = frame_.ParseTopicKey(linkText, number, text);
        // REF shows a popup when it can; otherwise it falls through and acts as a JUMP.
        if (keyword == "REF" && frame_.ShowPopupTopic(node, point, false, {})) return;
        if (!node) {
            platform::TellError(SJumpTargetMissing);
            return;
        }
        // The record number finds the place again where names repeat or hold "::".
        if (shown)
            frame_.DataModule()->PushJump(frame_.CurrentFileName(), list.GetTopicName(shown), placeId,
                                          viewer->GetTopVisiblePos(), false, false,
                                          static_cast<int32_t>(shown->recNum));
        // The window is never recreated here: the text control keeps its links.
        frame_.SelectTopic(node);
        // The selection change has shown it, unless the tree's selection stood still.
        if (number == -1 && text.empty()) {
            // The plain topic key case: the topic is shown only if the selection did not already
            // show it.
            if (frame_.ShownTopic() != node) frame_.ShowTopic(node, true, true);
        } else
            frame_.PositionAtKey(linkText, 0, 0, 0);
        return;
    }
    if (keyword == "JUMPFILE" || keyword == "JUMPTXT" || keyword == "JUMPVKN") {
        // The "jumpfileshowtext" check is case-insensitive over the whole command.
        const bool confirmWeb = Lower(wholeCommand).find("jumpfileshowtext") != std::string::npos;
        frame_.ExecuteLink(keyword, linkText, false, placeId, shown ? list.GetTopicName(shown) : std::string(),
                           viewer->GetTopVisiblePos(), false, confirmWeb);
    }
}

void TFrameLinks::TopicListDblClick() {
    if (!frame_.IsDocumentOpen()) return;
    topics::TVTTopicList& list = frame_.TopicList();
    // A multiple selection does nothing.
    if (list.Tree().SelectedCount() > 1) return;
    const auto selected = list.Tree().SelectedNodes();
    if (selected.empty()) return;
    TTopicNode* node = selected.front();
    const std::string name = list.GetTopicName(node);
    // An empty command means the name gives no link, and the topic is only shown.
    const std::string command = LinkTopicCommand(name);
    // Shown first so the viewer holds this topic when its first plain-text line is read as the
    // link target.
    frame_.ShowTopic(node, false, true);
    const std::string line = TrimBlanks(frame_.Viewer()->GetPlainTextLine(0));
    if (line.empty() || command.empty()) return;
    // Passes -1 as the place because the double-click comes from the list, not from a position in
    // the text.
    frame_.ExecuteLink(command, line, false, -1, name, frame_.Viewer()->GetTopVisiblePos(), false, false);
}

}  // namespace app
