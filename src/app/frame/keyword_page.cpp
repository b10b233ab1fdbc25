/*
 * Drives the keyword index page of the frame. The Display button is enabled only while exactly one
 * keyword is selected. A click lists that keyword's targets: none brings an info message, one is
 * followed directly, and several go to the found-topics dialog. GoToTarget finds the topic by
 * record number and either positions within it or shows it.
 */
#include "app/frame/keyword_page.h"

#include <QListWidget>
#include <QPushButton>
#include <algorithm>

#include "app/found_topics_form.h"
#include "app/frame/navigation.h"
#include "app/viewer_frame.h"
#include "common/core/text_utils.h"
#include "platform/codepage.h"
#include "platform/core/ui_port.h"
#include "topics/keywords_list_view.h"
#include "topics/model/keywords_list.h"
#include "topics/model/topic_list.h"

namespace app {

using topics::TTopicNode;

int TKeywordPage::SelectedKeywordCount() const {
    // Counts rows in the view's selection model, so it matches what the view shows.
    return static_cast<int>(frame_.keywordsView_->selectionModel()->selectedRows().size());
}

TTopicNode* TKeywordPage::FirstSelectedKeyword() const {
    auto rows = frame_.keywordsView_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return nullptr;
    // Sorting the indexes puts them in view order, so the topmost selected keyword wins, not the
    // first one clicked.
    std::sort(rows.begin(), rows.end());
    return frame_.keywordsView_->NodeAt(rows.front());
}

void TKeywordPage::VTKeywordsChange() {
    frame_.disabler_.SetControlEnabled(frame_.btDisplayKeyword, SelectedKeywordCount() == 1);
}

void TKeywordPage::btDisplayKeywordClick() {
    TTopicNode* keyword = FirstSelectedKeyword();
    if (!keyword) return;
    // The frame's bottom-right corner in screen coordinates, taken before the dialog exists.
    const QPoint corner = frame_.mapToGlobal(QPoint(frame_.width(), frame_.height()));
    // With the rest after "::": a target may name a place in its topic.
    const std::vector<topics::TKeywordTarget> targets =
        frame_.keywords_->ListTargetEntriesByKeyword(*frame_.topicList_, keyword->keyword, false);
    if (targets.empty()) {
        platform::TellInfo(SKeywordNoTargets);
        return;
    }
    if (targets.size() == 1) {
        GoToTarget(targets.front());
        return;
    }
    TFormFoundTopicsOnkeyword dialog(&frame_);
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(targets.size()));
    for (const topics::TKeywordTarget& t : targets) lines.push_back(platform::FromCodePage(t.line));
    dialog.ListBox->addItems(lines);
    // The dialog's Display button starts disabled, so a current row and an enabled button are set
    // here.
    dialog.ListBox->setCurrentRow(0);
    dialog.btDisplay->setEnabled(true);
    // For example, with the frame's corner at (1000,700) and a dialog of 326 by 234, the dialog is
    // placed at (624,416).
    dialog.move(corner.x() - dialog.width() - FoundTopicsCornerInset,
                corner.y() - dialog.height() - FoundTopicsCornerInset);
    // Any result other than ResultOk, including closing the dialog, does nothing.
    if (RunFoundTopics(dialog) != TFormFoundTopicsOnkeyword::ResultOk) return;
    const int row = dialog.ListBox->currentRow();
    // The row indexes targets directly, because the lines were added in the same order.
    if (row >= 0 && row < static_cast<int>(targets.size())) GoToTarget(targets[static_cast<size_t>(row)]);
}

void TKeywordPage::GoToTarget(const topics::TKeywordTarget& target) {
    topics::TVTTopicList& list = *frame_.topicList_;
    TTopicNode* node = list.FindNodeByRecNum(target.recNum);
    if (!node) return;
    const std::string name = common::Trim(list.GetTopicName(node));
    // The line starts with the topic name and "::". For example, name "Intro" (5) and line
    // "Intro::Setup" (12) give 12 > 7, so the rest "Setup" is parsed. The rest is cut at name
    // length plus 2 whatever those characters are.
    const bool hasRest = target.line.size() > name.size() + 2;
    // The rest after "::" places the view in this very topic, found by its record
    // number even where its name repeats.
    if (hasRest) {
        int number = -1;
        std::string text;
        ParseKeyRest(target.line.substr(name.size() + 2), number, text);
        frame_.navigation_.PositionAtNode(node, number, text, 0, 0, 0);
        return;
    }
    // Selects only when needed, and shows explicitly when the selection did not already show the
    // topic.
    if (!frame_.IsTopicShownAndFocused(node)) frame_.SelectTopic(node);
    if (frame_.ShownTopic() != node) frame_.ShowTopic(node, true, true);
}

}  // namespace app
