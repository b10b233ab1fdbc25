#pragma once
// The topic tree on screen: a QTreeView over a TVTTopicList. It paints, edits
// names in place and forwards keys, clipboard and drag to the list; the list
// keeps every state (expansion, hidden rows, selection, focus), and the view
// puts them back after each structure reset. The list must outlive the view.
#include <QIcon>
#include <functional>
#include <string>

#include "topics/model/topic_list.h"
#include "topics/topic_tree_model.h"
#include "topics/tree_view_base.h"

namespace topics {

// Drag and clipboard data of the trees: this process, this tree, node handles.
inline constexpr const char* TopicHandlesMimeType = "application/x-tessaly-topic-handles";

class TTopicTreeView : public TTreeViewBase {
    Q_OBJECT
public:
    explicit TTopicTreeView(TVTTopicList& list, QWidget* parent = nullptr);
    ~TTopicTreeView() override;

    TNodeTreeModel& Model() { return *model_; }
    TVTTopicList& List() { return list_; }

    // Clipboard and drag text of the selection: forClipboard, out RTF and plain
    // text; true asks for the default rendering (names, one per line).
    std::function<bool(bool forClipboard, std::string& rtf, std::string& text)> OnGetTextSelected;
    // Enter on the tree.
    std::function<void()> OnEnter;
    // A row's tooltip; none when unset.
    std::function<QString(TTopicNode*)> OnGetHint;
    // The tree's own keys outside name editing: Insert adds a topic, Enter and
    // Delete go to OnEnter and the list's OnDeleteTopics; true when the key was
    // taken. Set to KeyAction at construction; a tree that must never change its
    // document clears it, and the keys then do what the view does by default.
    std::function<bool(QKeyEvent*)> OnKeyAction;

    // The tree's images, by the index OnNeedImageIndex gives a node (a link topic's
    // target file icon, when found, stands in for image 2).
    void SetImages(std::vector<QIcon> images) { images_ = std::move(images); }

    // Expands or collapses the node's row; nothing for a row shown without
    // children (Qt looks a row up among all laid-out rows to collapse it).
    void SetNodeExpanded(TTopicNode* node, bool expand);

    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }

    // Paints the list's background colour (the unfocused selection's is read as rows paint).
    void ApplyListColor();

    // Copies the selected topics (handles and text) to the clipboard.
    void CopySelection();
    // The nodes named by drag or clipboard data of this tree, empty for any other.
    std::vector<TTopicNode*> NodesFromMime(const QMimeData* data) const;
    // The live topic tree of this process that the data came from, with its nodes;
    // nullptr for data of another process or of a tree that is gone.
    static TVTTopicList* SourceFromMime(const QMimeData* data, std::vector<TTopicNode*>& nodes);
    QMimeData* MimeForSelection(bool forClipboard) const;

    void keyboardSearch(const QString& search) override;
    // Vertically as the tree view scrolls; sideways only when the row's name lies
    // outside the viewport, just enough to show it.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    void updateGeometries() override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions actions) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool KeyAction(QKeyEvent* event);
    void ApplyStates();
    void ApplyIndent();
    QVariant NodeIcon(TTopicNode* node);
    QVariant Image(int index) const;
    void SyncSelection();
    void SetUpSidewaysScrolling();
    bool FitColumn();
    void ShowName(const QModelIndex& index);

    TVTTopicList& list_;
    TNodeTreeModel* model_;
    bool applying_ = false;
    bool fitting_ = false;
    bool fitQueued_ = false;
    // Icons of link topics' target files, by imageIndex - 1.
    std::vector<QIcon> icons_;
    std::vector<QIcon> images_;
};

}  // namespace topics
