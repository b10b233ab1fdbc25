// The viewer frame's side of the RTF and OPML imports: the work editor as RTF
// outline converter and the settings step after an import.
#include <QCoreApplication>
#include <QTreeView>

#include "app/viewer_frame.h"
#include "common/core/text_utils.h"
#include "topics/model/topic_list.h"
#include "topics/topic_tree_view.h"
#include "viewer/nv_rich_edit.h"

namespace app {

void TImportFrame::ConvertIndentedRtf(const std::string& rtf, topics::TTopicTextWriter& out) {
    viewer::TNvRichEdit* ed = GetWorkEditor();
    // Link commands stay plain text, and the source is read as RTF even when the
    // editor shows plain text (as it does after an older-format document).
    ed->SaveLinkFlags();
    const bool plainTextMode = ed->PlainTextMode();
    struct Restore {
        viewer::TNvRichEdit* ed;
        bool plainTextMode;
        ~Restore() {
            ed->SetPlainTextMode(plainTextMode);
            ed->RestoreLinkFlags();
        }
    } restore{ed, plainTextMode};
    ed->SetShowHHMLJumps(false);
    ed->SetPlainTextMode(false);
    // A UTF-8 mark before the RTF goes; otherwise the source is read without a copy.
    if (rtf.starts_with("\xEF\xBB\xBF") && common::TextStartsWith(std::string_view(rtf).substr(3), "{\\rtf"))
        ed->SetTopicText(rtf.substr(3));
    else
        ed->SetTopicText(rtf);
    ed->WriteIndentedTopics(out);
    ed->SetTopicText(std::string());
}

void TImportFrame::ProcessPendingEvents() { QCoreApplication::processEvents(); }

void TImportFrame::LoadSettings(const TIniFile* ini, bool openLastTopic, bool selectFirst) {
    if (!IsDocumentOpen()) return;
    if (selectFirst && !persistence_.NoPersist()) {
        topics::TNodeTree& tree = topicList_->Tree();
        for (topics::TTopicNode* n = tree.GetFirst(); n; n = tree.GetNext(n)) {
            if (!tree.IsShown(n)) continue;
            SelectTopic(n);
            ShowTopic(n, false, true);
            break;
        }
    }
    if (listPanel_->isVisible()) topicTree_->setFocus();
}

}  // namespace app
