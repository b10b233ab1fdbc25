/*
 * Derives the enabled state of the main window's commands from a snapshot of inputs, and
 * classifies topic names for tree images, hints and jump text. ComputeCommandState reads only its
 * argument. LinkTopicCommand feeds TopicImageIndex, which in turn decides whether TopicHint gives
 * the link hint or the wrapped name.
 */
#include "app/command_state.h"

#include "app/longop_frame.h"
#include "topics/model/text_lines.h"
#include "app/app_constants.h"
#include "app/wait_form.h"
#include "common/core/text_utils.h"

namespace app {

TCommandState ComputeCommandState(const TCommandInputs& in) {
    TCommandState s;
    // btSearch is assigned only while the search page is active; otherwise it keeps its default.
    if (in.searchPageActive) s.btSearch = in.documentOpen && !in.searchTextEmpty;
    s.mGoBack = in.canGoBack;
    s.mGoForward = in.canGoForward;
    const bool hasText = in.viewerHasLines;
    s.mPrintTopic = in.topicSelected && hasText;
    s.mZoomIn = s.mZoomOut = s.mCopyItem = hasText;
    s.eCopy = s.mCopyItem;
    s.mShowList = !in.listPanelVisible && in.documentOpen;
    s.mHideList = in.listPanelVisible && in.documentOpen;
    s.eSelectAll = hasText;
    s.btDisplayKeyword = in.selectedKeywords == 1;
    s.btExpandAll = s.btCollapseAll = s.btAutoExpand = in.documentOpen && in.treeHasFirstNode;
    s.btPromo = true;
    s.mNextTopic = in.topicShown && !in.shownIsLastNode;
    s.mPrevTopic = in.topicShown && !in.shownIsFirstNode;
    s.getVnPanelVisible = false;
    s.acCloseFile = in.documentOpen;
    s.acPrintTopic = s.mPrintTopic;
    s.acCopyItem = s.mCopyItem;
    // Reopen needs more than one recent file, so with a single entry it stays disabled.
    s.acReopenFile = in.recentFiles > 1;
    return s;
}

std::string LinkTopicCommand(std::string_view topicName) {
    // The test is a case-insensitive prefix match, so "~~jumpfile x" returns "JUMPFILE"; the
    // keyword returned is always upper case.
    for (const char* keyword : {"JUMPVKN", "JUMPFILE", "JUMPTXT"}) {
        if (common::AsciiStartsWithNoCase(topicName, std::string(JumpTopicPrefix) + keyword)) return keyword;
    }
    return {};
}

int TopicImageIndex(std::string_view topicName) {
    if (!LinkTopicCommand(topicName).empty()) return 2;
    // A jump-prefixed name that names no link keyword gets image 1; any other name gets 0.
    return topicName.starts_with(JumpTopicPrefix) ? 1 : 0;
}

std::string TopicHint(std::string_view topicName) {
    if (TopicImageIndex(topicName) == 2) return SLinkTopicHint;
    // A tooltip's plain text is one line however long: a long name is cut and
    // broken into lines, at a blank where a line has one.
    std::string_view rest = topicName.substr(0, TopicHintLength);
    std::string hint;
    // Each pass cuts at the last blank at or before TopicHintLineLength and drops that blank. When
    // there is no blank, or only one in first position, the cut is made hard at the limit, so
    // every pass shortens rest and the loop ends.
    while (rest.size() > TopicHintLineLength) {
        size_t end = rest.rfind(' ', TopicHintLineLength);
        if (end == std::string_view::npos || end == 0) end = TopicHintLineLength;
        hint.append(rest.substr(0, end)) += '\n';
        rest.remove_prefix(end);
        if (rest.starts_with(' ')) rest.remove_prefix(1);
    }
    hint.append(rest);
    // The ellipsis marks only names cut by TopicHintLength, not the line breaks.
    if (topicName.size() > TopicHintLength) hint += "...";
    return hint;
}

std::string JumpTextFromPlainText(std::string_view plainText) {
    // Only the cut head is split, and only its first line is kept; empty text gives an empty
    // string.
    const std::string head = common::TruncateTo4096(plainText);
    std::vector<std::string_view> lines = topics::SplitTextLineViews(head);
    return lines.empty() ? std::string() : std::string(lines.front());
}

bool TopicListShowProgress(TLongopFrame& ownPanel, int64_t current, int64_t total) {
    // While a wait form is current, progress goes to that form's panel instead of ownPanel, and
    // ReportProgress's result is returned unchanged.
    TLongopFrame& panel = TWaitForm::Current() ? *TWaitForm::Current()->LongopPanel() : ownPanel;
    return panel.ReportProgress(current, total);
}

}  // namespace app
