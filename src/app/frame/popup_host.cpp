/*
 * Shows a topic or a help text in a popup window that is made once and reused. The window is held
 * in a QPointer, which reads as null if it is destroyed, so the next call makes a new one.
 */
#include "app/frame/popup_host.h"

#include "app/popup_topic.h"
#include "app/viewer_frame.h"
#include "store/nv_records.h"
#include "topics/model/topic_list.h"
#include "topics/topic_tree_view.h"
#include "viewer/nv_rich_edit.h"

namespace app {

bool TPopupHost::ShowPopupTopic(topics::TTopicNode* node, QPoint point, bool helpText, const std::string& rtf) {
    viewer::TNvRichEdit* viewer = frame_.viewer_;
    // Popups show only over a read-only viewer, and only with a node or RTF text to show.
    if (!frame_.IsDocumentOpen() || !viewer->GetReadOnly() || (!node && rtf.empty())) return false;
    frame_.topicTree_->viewport()->update();
    if (!popup_) {
        popup_ = new TFormPopupTopic(frame_);
        popup_->SetTransientMode(true);
        // A window of its own: the frame's busy state cannot reach it otherwise.
        frame_.disabler_.Add(popup_->topicText);
        // Its web links resolve and ask as the viewer's do.
        frame_.linkRunner_.PrepareViewer(*popup_->topicText);
    }
    topics::TVTTopicList& list = *frame_.topicList_;
    const int zoom = frame_.ZoomPercent();
    // RTF text takes precedence over the node and shows with no caption on a white background.
    if (rtf.empty())
        popup_->ShowTopic(list.GetDisplayText(node, true), list.GetTopicText(node), viewer,
                          list.GetItem(node)->GetWinColor(), point, zoom, helpText);
    else
        popup_->ShowTopic({}, rtf, viewer, platform::clWhite, point, zoom, helpText);
    // An already visible popup gets PostShowTopicPopup instead of a second show.
    if (popup_->isVisible())
        popup_->PostShowTopicPopup();
    else
        popup_->show();
    // Raised in both cases so it sits above the frame.
    popup_->raise();
    frame_.RefreshCommands();
    return true;
}

TFormPopupTopic* TPopupHost::Popup() const { return popup_; }

void TPopupHost::SetZoom(int percent) {
    if (popup_) popup_->SetZoom(percent);
}

}  // namespace app
