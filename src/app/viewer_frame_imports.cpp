// The viewer frame's side of the RTF and OPML imports: the work editor as RTF
// outline converter and the settings step after an import.
#include <QCoreApplication>
#include <QTreeView>

#include "app/viewer_frame.h"
#include "common/core/text_utils.h"
#include "topics/model/topic_list.h"
#include "topics/topic_tree_view.h"
#include "viewer/my_rich_edit.h"
#include "viewer/rtf_outline_writer.h"
#include "viewer/nv_rich_edit.h"

namespace app {

void TImportFrame::ConvertIndentedRtf(const std::string& rtf, topics::TTopicTextWriter& out) {
    // Read as the work editor reads a topic (blanks and control bytes around the
    // text do not count), but paragraph by paragraph: a source of millions of
    // formatting changes is never held as a document. A UTF-8 mark before the RTF goes.
    std::string_view text(rtf);
    if (text.starts_with("\xEF\xBB\xBF") && common::TextStartsWith(text.substr(3), "{\\rtf")) text.remove_prefix(3);
    text = common::TrimmedView(text);
    const QFont defaultFont = GetWorkEditor()->Editor->document()->defaultFont();
    viewer::WriteIndentedTopics(QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())), defaultFont,
                                out);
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
