#include "app/frame/navigation.h"

#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <stdexcept>

#include "app/data_module.h"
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

void TFrameNavigation::SelectTopic(TTopicNode* node) {
    if (!frame_.IsDocumentOpen() || !node) return;
    topics::TVTTopicList& list = *frame_.topicList_;
    topics::TTopicTreeView* tree = frame_.topicTree_;
    list.SelectNode(node);
    list.FocusNode(node);
    const QModelIndex index = tree->Model().IndexOf(node);
    if (index.isValid()) {
        tree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        tree->scrollTo(index);
    }
}

bool TFrameNavigation::IsTopicShownAndFocused(TTopicNode* node) {
    return node && node == frame_.ShownTopic() && frame_.topicList_->Tree().FocusedNode() == node;
}

void TFrameNavigation::GoToTopicKey(const std::string& key) {
    if (!frame_.IsDocumentOpen()) return;
    if (key.empty()) {
        const auto selected = frame_.topicList_->Tree().SelectedNodes();
        if (!selected.empty()) SelectTopic(selected.front());
        return;
    }
    int number = -1;
    std::string text;
    TTopicNode* node = ParseTopicKey(key, number, text);
    if (!node) return;
    if (number == -1 && text.empty()) {
        if (!IsTopicShownAndFocused(node)) SelectTopic(node);
        if (!IsTopicShownAndFocused(node) || frame_.ShownTopic() != node) frame_.ShowTopic(node, true, true);
        return;
    }
    PositionAtKey(key, 0, 0, 0);
}

void TFrameNavigation::PositionAtKey(const std::string& key, int topPos, int caretPos, int selLength) {
    if (!frame_.IsDocumentOpen()) return;
    viewer::TNvRichEdit* viewer = frame_.viewer_;
    int number = -1;
    std::string text;
    if (!frame_.ShownTopic() || frame_.topicList_->GetTopicName(frame_.ShownTopic()) != key) {
        TTopicNode* node = ParseTopicKey(key, number, text);
        if (!node) return;
        SelectTopic(node);
        frame_.ShowTopic(node, false, true);
    }
    QTextEdit* edit = viewer->Editor;
    if (!text.empty()) {
        QTextCursor found = edit->document()->find(platform::FromCodePage(text), 0);
        if (!found.isNull()) {
            edit->setTextCursor(found);
            edit->ensureCursorVisible();
            return;
        }
    }
    if (number != -1) {
        const int shown = std::clamp(viewer->SourceToShownPos(number), 0, viewer->GetTextLength());
        QTextBlock block = edit->document()->findBlock(shown);
        for (int back = 0; back < 2 && block.previous().isValid(); ++back) block = block.previous();
        topPos = block.position();
        caretPos = number;
    }
    viewer->ScrollToPos(topPos);
    if (caretPos == -1) {
        frame_.topicTree_->setFocus();
    } else {
        viewer->SetActualSelPos(caretPos);
        if (selLength > 0) {
            QTextCursor c = edit->textCursor();
            c.setPosition(c.position() + selLength, QTextCursor::KeepAnchor);
            edit->setTextCursor(c);
        }
    }
}

void TFrameNavigation::GoBack() {
    TvkdDataM* data = frame_.dataModule_;
    if (!data->CanGoForward() && frame_.ShownTopic())
        data->PushJump(frame_.CurrentFileName(), frame_.topicList_->GetTopicName(frame_.ShownTopic()), 0,
                       frame_.viewer_->GetTopVisiblePos(), false, true);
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
    if (next && shown != list.Tree().GetLast())
        target = list.GetNextShownNode(shown);
    else if (!next && shown != list.Tree().GetFirst())
        target = list.GetPrevShownNode(shown);
    if (!target) return;
    SelectTopic(target);
    if (frame_.ShownTopic() != target) frame_.ShowTopic(target, true, true);
}

void TFrameNavigation::ShowJumpPlace(const TNJumpData& place) { PositionAtKey(place.topicName, place.topPos, -1, 0); }

void TFrameNavigation::TopicListChange() {
    topics::TVTTopicList& list = *frame_.topicList_;
    if (!frame_.IsDocumentOpen() || list.isImporting) return;
    TvkdDataM* data = frame_.dataModule_;
    frame_.RefreshCommands();
    const auto selected = list.Tree().SelectedNodes();
    TTopicNode* shown = frame_.ShownTopic();
    if (selected.size() == 1 && selected.front() != shown) {
        // The place being left goes into the history, so that Back returns to it.
        if (!data->History().JumpsChanged() && shown)
            data->PushJump(frame_.CurrentFileName(), list.GetTopicName(shown), 0, frame_.viewer_->GetTopVisiblePos(),
                           false, false);
        frame_.ShowTopic(selected.front(), true, true);
    }
    data->History().SetJumpsChanged(false);
}

TTopicNode* TFrameNavigation::ParseTopicKey(const std::string& key, int& number, std::string& text) {
    number = -1;
    text.clear();
    topics::TVTTopicList& list = *frame_.topicList_;
    const size_t p = key.find("::");
    if (p != std::string::npos && p > 0 && key.size() > p + 2) {
        const std::string rest = key.substr(p + 2);
        try {
            size_t used = 0;
            number = std::stoi(rest, &used);
            if (used != rest.size()) throw std::invalid_argument("rest");
        } catch (...) {
            number = -1;
            text = rest;
        }
        if (TTopicNode* node = list.FindNodeByName(key.substr(0, p))) return node;
    }
    return list.FindNodeByName(key);
}

}  // namespace app
