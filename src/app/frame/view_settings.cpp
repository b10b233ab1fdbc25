/*
 * Carries out the viewer frame's look commands on the frame's widgets: showing or hiding the list
 * panel while resizing the window, the viewer and list fonts, zoom, the list's share of the
 * splitter and the auto-expanded branch of the shown topic. Zoom and font changes both end in
 * ApplyListFont, which restyles the tree, the keyword and search-hit views and the caption, then
 * reloads the shown topic's text in the new font. ApplyZoom scales the size RememberBaseFontSize
 * last stored (8 until then). SplitterMoved records the ratio that KeepListShare applies again
 * after a resize.
 */
#include "app/frame/view_settings.h"

#include <QSplitter>
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "app/app_constants.h"
#include "app/search_page.h"
#include "app/viewer_frame.h"
#include "common/ellipsis_label.h"
#include "common/rich_edit_attributes.h"
#include "common/sys_color.h"
#include "topics/keywords_list_view.h"
#include "topics/model/topic_list.h"
#include "topics/topic_tree_model.h"
#include "topics/topic_tree_view.h"
#include "viewer/my_rich_edit.h"
#include "viewer/nv_rich_edit.h"

namespace app {

using topics::TTopicNode;

void TViewSettings::SetListVisible(bool visible) {
    // Returns when the list is already in the asked state: hidden while hiding, or shown while
    // showing.
    if (frame_.listPanel_->isHidden() != visible) return;
    // The viewer keeps its place on the screen: the window grows or shrinks on the
    // list's side.
    // A hidden list keeps no width of its own in the splitter: the one it had is kept.
    const int lw = visible && hiddenListWidth_ > 0 ? hiddenListWidth_ : frame_.listPanel_->width();
    // Hiding stores the current width, so that showing the list again gives it back that width.
    if (!visible) hiddenListWidth_ = lw;
    frame_.listPanel_->setVisible(visible);
    if (frame_.parentWidget()) {
        QWidget* form = frame_.window();
        QRect g = form->geometry();
        // Example: showing a 200-pixel list moves the window's left edge from 300 to 100, so the
        // viewer stays where it was on screen.
        g.setLeft(visible ? g.left() - lw : g.left() + lw);
        form->setGeometry(g);
    }
    if (visible) {
        QSplitter* splitter = frame_.splitter_;
        const QList<int> sizes = splitter->sizes();
        // Only with exactly two panes: the list gets lw and the viewer the rest of the total;
        // sizes {0, 800} with lw 200 become {200, 600}.
        if (sizes.size() == 2) splitter->setSizes({lw, std::max(0, sizes[0] + sizes[1] - lw)});
    }
    frame_.RefreshCommands();
}

void TViewSettings::SetViewerFont(const QString& name, int size) {
    // An empty name falls back to the default font and default size; `size` is then ignored.
    const QFont font = name.isEmpty() ? QFont(DefaultViewerFontName, DefaultViewerFontSize) : QFont(name, size);
    frame_.viewer_->Editor->document()->setDefaultFont(font);
    frame_.viewer_->Editor->setFont(font);
    // The lists follow, so that no zoomed font of a closed document stays in them
    // (a new document stores the list's font as its own).
    ApplyListFont(font.family(), font.pointSize(), false);
}

void TViewSettings::SetTabSize(int size) { frame_.viewer_->SetTabSize(size); }

void TViewSettings::SplitterMoved() {
    // A frame of no width would divide by zero, so the ratio is left as it was.
    if (frame_.width() <= 0) return;
    // Example: a 240-pixel list in an 800-pixel frame gives 0.3; a list that fills the frame gets
    // the default ratio instead.
    listWidthRatio_ = static_cast<double>(frame_.listPanel_->width()) / frame_.width();
    if (listWidthRatio_ >= 1.0) listWidthRatio_ = DefaultListWidthRatio;
    frame_.UpdateTopicCaption();
}

void TViewSettings::KeepListShare() {
    // 0 means SplitterMoved has not run yet, so the splitter keeps its sizes.
    if (listWidthRatio_ == 0) return;
    QSplitter* splitter = frame_.splitter_;
    // Example: a 1000-pixel frame at 0.25 gives the list 250, never less than SplitterMinimumSize;
    // the viewer gets the rest of the splitter less its handle, never below 0.
    const int w = std::max(static_cast<int>(std::lround(frame_.width() * listWidthRatio_)), SplitterMinimumSize);
    const int total = splitter->width() - splitter->handleWidth();
    splitter->setSizes({w, std::max(total - w, 0)});
}

void TViewSettings::ApplyAutoExpand() {
    frame_.btAutoExpand->setChecked(autoExpand_);
    // Forgetting the old branch means those nodes stay open rather than being closed by the next
    // AutoExpandTo.
    autoExpanded_.clear();
    if (autoExpand_) AutoExpandTo(frame_.ShownTopic());
}

void TViewSettings::AutoExpandTo(TTopicNode* node) {
    if (!autoExpand_ || !node) return;
    topics::TTopicTreeView* tree = frame_.topicTree_;
    std::vector<TTopicNode*> path;
    // The path runs from the node up to the root.
    for (TTopicNode* n = node; n; n = n->Parent()) path.push_back(n);
    // A set: a path may run down 100,000 levels.
    const std::unordered_set<TTopicNode*> onPath(path.begin(), path.end());
    // Closes the nodes opened last time that are not on the new path; nodes shared by both stay
    // open.
    for (TTopicNode* old : autoExpanded_)
        if (!onPath.contains(old)) tree->SetNodeExpanded(old, false);
    // Opens from the root down to the node.
    for (auto it = path.rbegin(); it != path.rend(); ++it) tree->SetNodeExpanded(*it, true);
    autoExpanded_ = std::move(path);
}

void TViewSettings::ZoomBy(int step) {
    // No limits: zooming out from 10 gives 0 (no zoom), the next step 90.
    zoomPercent_ = zoomPercent_ == 0 ? 100 + step : zoomPercent_ + step;
    ApplyZoom();
}

void TViewSettings::ResetZoom() {
    zoomPercent_ = 0;
    ApplyZoom();
}

void TViewSettings::ApplyZoom() {
    frame_.viewer_->SetZoom(zoomPercent_);
    // Example: a base of 8 at 150 percent gives 12.
    int size = static_cast<int>(std::nearbyint(static_cast<double>(baseFontSize_) * zoomPercent_ / 100.0));
    // No zoom (0 percent), or a zoom small enough to round to 0, keeps the base size.
    if (size == 0) size = baseFontSize_;
    ApplyListFont(frame_.topicTree_->font().family(), size, false);
    frame_.popupHost_.SetZoom(zoomPercent_);
}

void TViewSettings::RememberBaseFontSize() { baseFontSize_ = frame_.topicTree_->font().pointSize(); }

// The third parameter is not used.
void TViewSettings::ApplyListFont(const QString& name, int size, bool) {
    topics::TTopicTreeView* tree = frame_.topicTree_;
    topics::TVTTopicList& list = *frame_.topicList_;
    QFont f = tree->font();
    // An empty name or a size of 0 or less keeps the tree's current family or size.
    if (!name.isEmpty()) f.setFamily(name);
    if (size > 0) f.setPointSize(size);
    if (frame_.IsDocumentOpen()) {
        // With a document open, the list takes that document's stored style and text colour.
        const auto style = static_cast<common::TFontStyles>(list.GetListFontStyle());
        f.setBold((style & common::fsBold) != 0);
        f.setItalic((style & common::fsItalic) != 0);
        f.setUnderline((style & common::fsUnderline) != 0);
        f.setStrikeOut((style & common::fsStrikeOut) != 0);
        QPalette palette = tree->palette();
        const uint32_t rgb = common::SysColorToRGB(static_cast<platform::TColor>(list.GetListFontColor()));
        // The RGB value holds red in the low byte and blue in bits 16 to 23, which is why it is
        // unpacked this way round.
        palette.setColor(QPalette::Text, QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF));
        tree->setPalette(palette);
    }
    // The same font again still makes the tree lay out every row anew.
    if (f != tree->font()) tree->setFont(f);
    QFont names = frame_.keywordsView_->font();
    // The keyword and search-hit views take only the family and size, keeping their own style.
    names.setFamily(f.family());
    names.setPointSize(f.pointSize());
    frame_.keywordsView_->setFont(names);
    frame_.searchPage_->hitTree->setFont(names);
    if (frame_.ParentForm()) {
        common::TNvUOWNEllipsedStaticText* caption = frame_.topicName_;
        QFont captionFont = f;
        // The caption is capped at 14 points and is bold; its height is 1.25 line heights, so a
        // 16-pixel line gives 20 pixels.
        if (captionFont.pointSize() > 14) captionFont.setPointSize(14);
        captionFont.setBold(true);
        caption->setFixedHeight(static_cast<int>(std::lround(QFontMetrics(captionFont).height() * 1.25)));
        caption->setFont(captionFont);
        QPalette palette = caption->palette();
        // The caption text turns blue only on a white window background; otherwise it keeps its
        // current colour.
        const bool whiteWindow = common::SysColorToRGB(platform::clWindow) == 0xFFFFFF;
        palette.setColor(QPalette::WindowText, whiteWindow ? QColor(0, 0, 255) : palette.color(QPalette::WindowText));
        const uint32_t window = common::SysColorToRGB(platform::clWindow);
        palette.setColor(QPalette::Window, QColor(window & 0xFF, (window >> 8) & 0xFF, (window >> 16) & 0xFF));
        caption->setAutoFillBackground(true);
        caption->setPalette(palette);
    }
    frame_.UpdateTopicCaption();
    if (frame_.IsDocumentOpen()) {
        // The shown topic comes back in the new font, keeping its position.
        TTopicNode* shown = frame_.ShownTopic();
        // With no topic shown, empty text is loaded.
        const std::string text = shown ? list.GetTopicText(shown) : std::string();
        const uint32_t rgb = common::SysColorToRGB(platform::clWindowText);
        frame_.viewer_->SetFontAndReload(f.family(), f.pointSize(), text, 0,
                                         QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF));
    }
}

int TViewSettings::ListFontSize() const { return frame_.topicTree_->font().pointSize(); }

int TViewSettings::ListWidth() const { return frame_.listPanel_->width(); }

}  // namespace app
