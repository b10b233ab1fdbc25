/*
 * Puts topics on screen for the viewer frame. It holds the shown topic, fills the caption, viewer
 * text and background colour, and records visits. ShowTopic sets the shown topic and expands the
 * tree to it under an hourglass, then DisplayShownTopic loads its record; ClearTopicDisplay undoes
 * this. A hidden work editor serves printing and RTF-to-plain-text conversion so the visible
 * viewer is left alone; it is made once and reset to the viewer's settings on every GetWorkEditor
 * call.
 */
#include "app/frame/topic_presenter.h"

#include "app/busy_count.h"
#include "app/command_state.h"
#include "app/data_module.h"
#include "app/viewer_frame.h"
#include "common/core/text_utils.h"
#include "common/ellipsis_label.h"
#include "common/sys_color.h"
#include "platform/codepage.h"
#include "store/nv_records.h"
#include "topics/model/topic_list.h"
#include "topics/topic_tree_view.h"
#include "viewer/my_rich_edit.h"
#include "viewer/nv_rich_edit.h"
#include "viewer/topic_rtf.h"

namespace app {

using topics::TTopicNode;

void TTopicPresenter::ClearTopicDisplay() {
    shownTopic_ = nullptr;
    frame_.view_.ForgetAutoExpanded();
    frame_.topicName_->setText(QString());
    frame_.viewer_->SetTopicText(std::string());
    // The viewer stays disabled until a topic shows again.
    frame_.disabler_.SetControlEnabled(frame_.viewer_, false);
}

QString TTopicPresenter::TopicListGetHint(TTopicNode* node) {
    if (!frame_.IsDocumentOpen() || !node) return {};
    // Hints are built from the cached name and converted from the code page for Qt.
    return platform::FromCodePage(TopicHint(frame_.topicList_->CachedTopicName(node)));
}

QString TTopicPresenter::CaptionText() const { return frame_.topicName_->text(); }

void TTopicPresenter::SetTopicCaption(TTopicNode* node) {
    if (!node) return;
    // A topic that is not visible gets a single space instead of its name; a visible one is cut to
    // kShownNameLength. The two leading spaces indent the caption.
    const std::string s =
        node->visible ? frame_.topicList_->GetDisplayText(node, true, topics::kShownNameLength) : std::string(" ");
    frame_.topicName_->setText("  " + platform::FromCodePage(s));
}

namespace {

QColor WindowColor(platform::TColor colour) {
    const uint32_t rgb = common::SysColorToRGB(colour);
    // Red is taken from the low byte and blue from the third. Example: 0x00FF8000 gives red 0,
    // green 128, blue 255.
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

}  // namespace

QColor TTopicPresenter::TopicColor(TTopicNode* node) {
    if (!frame_.IsDocumentOpen() || !node) return QColor(common::SysColorToRGB(platform::clWindow));
    return WindowColor(frame_.topicList_->GetItem(node)->GetWinColor());
}

void TTopicPresenter::ShowTopic(TTopicNode* node) {
    if (!frame_.IsDocumentOpen() || !node) return;
    frame_.topicTree_->viewport()->update();
    TvkdDataM* data = frame_.dataModule_;
    data->BeginHourglass();
    // The hourglass is ended and the commands refreshed on both paths, so a failure while loading
    // still restores them before the exception propagates.
    try {
        shownTopic_ = node;
        frame_.view_.AutoExpandTo(node);
        DisplayShownTopic();
    } catch (...) {
        data->EndHourglass();
        frame_.RefreshCommands();
        throw;
    }
    data->EndHourglass();
    frame_.RefreshCommands();
}

void TTopicPresenter::DisplayShownTopic() {
    if (!shownTopic_) return;
    topics::TVTTopicList& list = *frame_.topicList_;
    viewer::TNvRichEdit* viewer = frame_.viewer_;
    SetTopicCaption(shownTopic_);
    frame_.disabler_.SetControlEnabled(viewer, true);
    // The topic's record is read once for its text and colour: it holds the name,
    // which may be megabytes long.
    std::string text;
    QColor colour = WindowColor(platform::clWindow);
    try {
        // The place of a lost topic, opened read-only, holds no record: it shows no text.
        if (shownTopic_->recNum != 0) {
            const topics::ItemRef item = list.GetItem(shownTopic_);
            text = list.GetItemText(item);
            colour = WindowColor(item->GetWinColor());
        }
    } catch (const platform::Exception&) {
        // The text of the topic left is not shown under this one's caption.
        viewer->SetTopicText(std::string());
        throw;
    }
    viewer->SetTopicText(text);
    // The freshly loaded text starts out unmodified.
    viewer->Editor->document()->setModified(false);
    const std::string& name = list.CachedTopicName(shownTopic_);
    // Only visible topics in a recorded document go into the visited list; every shown topic,
    // visible or not, is noted with the session.
    if (shownTopic_->visible && frame_.session_.RecordsDocument()) frame_.visited_.AddHistoryEntry(frame_.CurrentFileName(), name, static_cast<int32_t>(shownTopic_->recNum));
    frame_.session_.NoteShownTopic(static_cast<int32_t>(shownTopic_->recNum));
    QPalette pal = viewer->Editor->palette();
    pal.setColor(QPalette::Base, colour);
    viewer->Editor->setPalette(pal);
    // Next and Previous are enabled by position in the whole tree, the same first/last test
    // NextTopic uses.
    frame_.disabler_.SetControlEnabled(frame_.mNextTopic, shownTopic_ != list.Tree().GetLast());
    frame_.disabler_.SetControlEnabled(frame_.mPrevTopic, shownTopic_ != list.Tree().GetFirst());
}

// With nothing selected, the whole text is copied. The Restore guard puts back the old selection
// length, turns updates on again and hides the caret, even if copying throws.
void TTopicPresenter::CopyItem() {
    common::TMyRxCustomRichEdit* r = frame_.viewer_->Editor;
    const int saved = r->SelLength();
    r->setUpdatesEnabled(false);
    struct Restore {
        common::TMyRxCustomRichEdit* r;
        int saved;
        ~Restore() {
            r->SetSelLength(saved);
            r->setUpdatesEnabled(true);
            r->SetHideCaret(true);
        }
    } restore{r, saved};
    if (saved == 0) r->selectAll();
    frame_.viewer_->CopyToClipboard();
}

void TTopicPresenter::SelectAll() { frame_.viewer_->Editor->selectAll(); }

viewer::TNvRichEdit* TTopicPresenter::GetWorkEditor() {
    viewer::TNvRichEdit* viewer = frame_.viewer_;
    if (!workEditor_) {
        // Made once with the viewer's panel as parent and never shown.
        workEditor_ = new viewer::TNvRichEdit(frame_.viewerPanel_, true, false, true);
        workEditor_->setObjectName("workEditor");
        workEditor_->hide();
        workEditor_->SetReadOnly(true);
        workEditor_->SetPlainTextMode(viewer->PlainTextMode());
    }
    // Settings are copied on every call because the viewer's size, font, tab size or link display
    // may have changed since the last use; plain jumps are always hidden here.
    workEditor_->resize(viewer->size());
    workEditor_->Editor->document()->setDefaultFont(viewer->Editor->document()->defaultFont());
    workEditor_->SetShowPlainJumps(false);
    workEditor_->SetShowHHMLJumps(viewer->ShowHHMLJumps());
    workEditor_->SetTabSize(viewer->TabSize());
    workEditor_->SetTopicText(std::string());
    return workEditor_;
}

void TTopicPresenter::PrintSelectedTopic(bool preview) {
    if (!frame_.IsDocumentOpen()) return;
    topics::TVTTopicList& list = *frame_.topicList_;
    const auto selected = list.Tree().SelectedNodes();
    if (selected.empty()) return;
    TTopicNode* node = selected.front();
    // One long operation: the work editor must not be reloaded while it prints.
    TBusySection busy(frame_.busy_);
    viewer::TNvRichEdit* w = GetWorkEditor();
    w->SetTopicText(list.GetTopicText(node));
    frame_.dataModule_->PrintTopic(*w->Editor, list.GetTopicName(node), frame_.topicTree_->font(), preview,
                                   frame_.DocumentTitle(), frame_.ParentForm());
}

std::string TTopicPresenter::RtfToPlainText(const std::string& rtf) {
    viewer::TNvRichEdit* w = GetWorkEditor();
    // HHML jumps are switched off for the conversion, so the link flags are saved and restored on
    // both exits.
    w->SaveLinkFlags();
    std::string plain;
    try {
        w->SetShowHHMLJumps(false);
        w->SetTopicText(rtf);
        plain = w->GetPlainText();
    } catch (...) {
        w->RestoreLinkFlags();
        throw;
    }
    w->RestoreLinkFlags();
    return plain;
}

std::string TTopicPresenter::GetJumpText(TTopicNode* node) {
    if (!frame_.IsDocumentOpen() || !node) return {};
    topics::TVTTopicList& list = *frame_.topicList_;
    std::string text = list.GetItemData(list.GetItem(node))->GetText();
    // Only text that starts with {\rtf is treated as RTF. It is cut after its leading paragraphs
    // before conversion, and either kind of text then goes through JumpTextFromPlainText.
    if (text.size() >= 5 && common::TextStartsWith(text, "{\\rtf"))
        text = RtfToPlainText(viewer::CutRtfAfterParagraphs(text));
    return JumpTextFromPlainText(text);
}

}  // namespace app
