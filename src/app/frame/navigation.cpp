/*
 * Moves the viewer frame between topics and places within them, working directly on the frame's
 * topic list, tree view, viewer and data module. ParseTopicKey splits a key into a node plus
 * either a source position or a search text. GoToTopicKey and PositionAtKey pass these to
 * PositionAtNode, which selects and shows the topic, then sets the scroll and caret.
 * PushShownPlace records history entries when the list selection moves or Back is pressed, and
 * ShowJumpPlace or OpenJumpDocument replays them. The history's JumpsChanged flag is set by Back
 * and Forward and cleared at the end of TopicListChange, which keeps a history step from pushing
 * the place it leaves.
 */
#include "app/frame/navigation.h"

#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <stdexcept>

#include "app/data_module.h"
#include "app/file_names.h"
#include "app/jump_stack.h"
#include "app/viewer_frame.h"
#include "platform/codepage.h"
#include "topics/model/topic_list.h"
#include "topics/topic_tree_model.h"
#include "topics/topic_tree_view.h"
#include "viewer/my_rich_edit.h"
#include "viewer/nv_rich_edit.h"

namespace app {

using topics::TTopicNode;

// Focus is read from the whole window, so the answer can be a control outside this frame.
QWidget* TFrameNavigation::ActiveFormControl() const {
    return frame_.window()->focusWidget();
}

void TFrameNavigation::SetFormActiveControl(QWidget* control) {
    if (control) control->setFocus(Qt::OtherFocusReason);
}

void TFrameNavigation::FocusControl(QWidget* control) {
    if (!control || !frame_.window()->isVisible()) return;
    // The tree sits on a tab page; bringing that page to the front first lets the visibility test
    // below pass for the tree.
    if (control == frame_.topicTree_) frame_.pages_->setCurrentWidget(frame_.pageTopics_);
    if (frame_.isEnabled() && control->isEnabled() && control->isVisible() && control->focusPolicy() != Qt::NoFocus)
        SetFormActiveControl(control);
}

void TFrameNavigation::SelectTopic(TTopicNode* node) {
    if (!frame_.IsDocumentOpen() || !node) return;
    topics::TVTTopicList& list = *frame_.topicList_;
    topics::TTopicTreeView* tree = frame_.topicTree_;
    if (ActiveFormControl() != tree) FocusControl(tree);
    // Both the list's own node state and the view's selection model are set. When the model has no
    // index for the node, only the list changes.
    list.SelectNode(node);
    list.FocusNode(node);
    const QModelIndex index = tree->Model().IndexOf(node);
    if (index.isValid()) {
        tree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        tree->scrollTo(index);
    }
}

// True only when exactly one node is selected, it is the shown topic, and the tree has focus;
// GoToTopicKey then skips selecting it again.
bool TFrameNavigation::IsTopicShownAndFocused(TTopicNode* node) {
    const topics::TNodeTree& tree = frame_.topicList_->Tree();
    return node && node == frame_.ShownTopic() && tree.SelectedCount() == 1 && node->selected &&
           ActiveFormControl() == frame_.topicTree_;
}

void TFrameNavigation::GoToTopicKey(const std::string& key) {
    if (!frame_.IsDocumentOpen()) return;
    // An empty key selects the first selected node again, moving focus to the tree only when its
    // panel is visible.
    if (key.empty()) {
        if (frame_.listPanel_->isVisible()) FocusControl(frame_.topicTree_);
        const auto selected = frame_.topicList_->Tree().SelectedNodes();
        if (!selected.empty()) SelectTopic(selected.front());
        return;
    }
    int number = -1;
    std::string text;
    TTopicNode* node = ParseTopicKey(key, number, text);
    if (!node) return;
    // A plain topic name, with neither a position nor a text.
    if (number == -1 && text.empty()) {
        if (!IsTopicShownAndFocused(node)) SelectTopic(node);
        // The selection change has shown it, unless the tree's selection stood still.
        if (frame_.ShownTopic() != node) frame_.ShowTopic(node, true, true);
        return;
    }
    // These zeros are only the fallback: a found text or a parsed number replaces them in
    // PositionAtNode.
    PositionAtKey(key, 0, 0, 0);
}

void TFrameNavigation::PositionAtKey(const std::string& key, int topPos, int caretPos, int selLength) {
    if (!frame_.IsDocumentOpen()) return;
    int number = -1;
    std::string text;
    TTopicNode* node = nullptr;
    // When the key equals the shown topic's name, node stays null and number stays -1.
    // PositionAtNode then keeps the topic and only scrolls to topPos and sets the caret to
    // caretPos.
    if (!frame_.ShownTopic() || frame_.topicList_->GetTopicName(frame_.ShownTopic()) != key) {
        node = ParseTopicKey(key, number, text);
        if (!node) return;
    }
    PositionAtNode(node, number, text, topPos, caretPos, selLength);
}

void TFrameNavigation::PositionAtNode(TTopicNode* node, int number, const std::string& text, int topPos,
                                      int caretPos, int selLength) {
    viewer::TNvRichEdit* viewer = frame_.viewer_;
    if (node) {
        SelectTopic(node);
        if (frame_.ShownTopic() != node) frame_.ShowTopic(node, false, true);
    }
    FocusControl(viewer->Editor);
    QTextEdit* edit = viewer->Editor;
    if (!text.empty()) {
        // The search starts at the beginning of the document and the first match wins; the
        // code-page text is converted before searching.
        QTextCursor found = edit->document()->find(platform::FromCodePage(text), 0);
        if (!found.isNull()) {
            edit->setTextCursor(found);
            edit->ensureCursorVisible();
            return;
        }
    }
    if (number != -1) {
        const int shown = std::clamp(viewer->SourceToShownPos(number), 0, viewer->GetTextLength());
        int line = viewer->Editor->LineFromChar(shown);
        if (line > 2) line -= 2;
        topPos = viewer->ShownToSourcePos(viewer->Editor->GetLineIndex(line));
        caretPos = number;
    }
    viewer->ScrollToPos(topPos);
    // A caretPos of -1 means no caret place, so focus goes back to the tree.
    if (caretPos == -1) {
        FocusControl(frame_.topicTree_);
    } else {
        viewer->SetActualSelPos(caretPos);
        if (selLength > 0) {
            QTextCursor c = edit->textCursor();
            // The selection extends forward from the caret by selLength, counted in shown-text
            // positions.
            c.setPosition(c.position() + selLength, QTextCursor::KeepAnchor);
            edit->setTextCursor(c);
        }
    }
}

void TFrameNavigation::PushShownPlace(int topicId, int topPos, bool makeCurrent) {
    TTopicNode* shown = frame_.ShownTopic();
    // Nothing is pushed without a shown topic or when the session does not record this document.
    if (!shown || !frame_.session_.RecordsDocument()) return;
    frame_.dataModule_->PushJump(frame_.CurrentFileName(), frame_.topicList_->GetTopicName(shown), topicId, topPos,
                                 false, makeCurrent, static_cast<int32_t>(shown->recNum));
}

void TFrameNavigation::GoBack() {
    TvkdDataM* data = frame_.dataModule_;
    // At the newest place (nothing to go forward to), the shown place is pushed and made current
    // first, so Forward can return to it.
    if (!data->CanGoForward()) PushShownPlace(0, frame_.viewer_->GetTopVisiblePos(), true);
    // Marking jumps as changed before stepping means a list change caused by the step does not
    // push the place it leaves.
    data->History().SetJumpsChanged(true);
    data->GoBack();
    frame_.RefreshCommands();
}

void TFrameNavigation::GoForward() {
    frame_.dataModule_->History().SetJumpsChanged(true);
    frame_.dataModule_->GoForward();
    frame_.RefreshCommands();
}

void TFrameNavigation::NextTopic(bool next) {
    TTopicNode* shown = frame_.ShownTopic();
    if (!frame_.IsDocumentOpen() || !shown) return;
    topics::TVTTopicList& list = *frame_.topicList_;
    TTopicNode* target = nullptr;
    // The last node has no next and the first has no previous; a missing shown neighbour also
    // stops the move.
    if (next && shown != list.Tree().GetLast())
        target = list.GetNextShownNode(shown);
    else if (!next && shown != list.Tree().GetFirst())
        target = list.GetPrevShownNode(shown);
    if (!target) return;
    SelectTopic(target);
    if (frame_.ShownTopic() != target) frame_.ShowTopic(target, true, true);
}

void TFrameNavigation::ShowJumpPlace(const TNJumpData& place) {
    if (!frame_.IsDocumentOpen()) return;
    // A record number of 0 or less means none was stored, so the place is found by topic name
    // instead; the stored topicId serves as the caret position.
    TTopicNode* node = place.recNum > 0 ? frame_.topicList_->FindNodeByRecNum(static_cast<uint32_t>(place.recNum))
                                        : nullptr;
    if (!node) {
        PositionAtKey(place.topicName, place.topPos, place.topicId, 0);
        return;
    }
    // Passing null when the node is already shown avoids selecting and showing it again.
    PositionAtNode(node == frame_.ShownTopic() ? nullptr : node, -1, {}, place.topPos, place.topicId, 0);
}

void TFrameNavigation::OpenJumpDocument(const TNJumpData& place) {
    // Opening can fail or end on a different file, so the place is shown only when the open
    // document is the one named.
    frame_.session_.OpenKeepingHistory(place.fileName, {}, false);
    if (frame_.IsDocumentOpen() && SameFileName(frame_.CurrentFileName(), place.fileName)) ShowJumpPlace(place);
}

void TFrameNavigation::TopicListChange() {
    topics::TVTTopicList& list = *frame_.topicList_;
    // Selection changes made during an import are ignored and leave the JumpsChanged flag as it
    // is.
    if (!frame_.IsDocumentOpen() || list.isImporting) return;
    TvkdDataM* data = frame_.dataModule_;
    frame_.RefreshCommands();
    const auto selected = list.Tree().SelectedNodes();
    TTopicNode* shown = frame_.ShownTopic();
    // Only a single selection that differs from the shown topic moves the viewer; multiple
    // selections leave it unchanged.
    if (selected.size() == 1 && selected.front() != shown) {
        // The place being left goes into the history, so that Back returns to it;
        // not while a link or a history step opens a document.
        if (!data->History().JumpsChanged() && !frame_.session_.OpeningKeepsHistory())
            PushShownPlace(0, frame_.viewer_->GetTopVisiblePos(), false);
        frame_.ShowTopic(selected.front(), true, true);
    }
    // Cleared once the change is handled, so the skip applies to only one list change after Back
    // or Forward.
    data->History().SetJumpsChanged(false);
}

// Example: "12" gives number 12 and no text; "12a" or "abc" give -1 with the whole rest as text;
// stoi also accepts a sign and leading spaces.
void ParseKeyRest(const std::string& rest, int& number, std::string& text) {
    number = -1;
    text.clear();
    try {
        size_t used = 0;
        number = std::stoi(rest, &used);
        // A number followed by anything else counts as text.
        if (used != rest.size()) throw std::invalid_argument("rest");
    } catch (...) {
        number = -1;
        text = rest;
    }
}

TTopicNode* TFrameNavigation::ParseTopicKey(const std::string& key, int& number, std::string& text) {
    number = -1;
    text.clear();
    topics::TVTTopicList& list = *frame_.topicList_;
    const size_t p = key.find("::");
    // A separator at the very start or end does not split the key. Example: "Intro::40" finds
    // topic "Intro" with number 40.
    if (p != std::string::npos && p > 0 && key.size() > p + 2) {
        ParseKeyRest(key.substr(p + 2), number, text);
        if (TTopicNode* node = list.FindNodeByName(key.substr(0, p))) return node;
    }
    // A topic whose name is the whole key ("X::12") is shown from its start.
    number = -1;
    text.clear();
    return list.FindNodeByName(key);
}

}  // namespace app
