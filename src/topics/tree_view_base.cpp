#include "topics/tree_view_base.h"

#include <QScrollBar>
#include <algorithm>
#include <vector>

namespace topics {

namespace {

// Rows from the top level down to the index.
std::vector<int> RowPath(QModelIndex index) {
    std::vector<int> path;
    for (; index.isValid(); index = index.parent()) path.push_back(index.row());
    std::reverse(path.begin(), path.end());
    return path;
}

// Sets a flag for the length of a call, also when it throws.
class FlagScope {
public:
    FlagScope(bool& flag, bool value) : flag_(flag), old_(flag) { flag_ = value; }
    ~FlagScope() { flag_ = old_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool old_;
};

}  // namespace

TTreeViewBase::TRowPlace TTreeViewBase::RowPlace(const QModelIndex& index) const {
    const QModelIndex wanted = index.siblingAtColumn(0);
    if (!wanted.isValid()) return TRowPlace::NotShown;
    // A view rooted below the top level is none of ours; Qt's own answer is asked.
    if (rootIndex().isValid()) return TRowPlace::OnScreen;
    for (QModelIndex at = wanted; at.isValid(); at = at.parent()) {
        if (isRowHidden(at.row(), at.parent())) return TRowPlace::NotShown;
        if (at != wanted && !isExpanded(at)) return TRowPlace::NotShown;
    }
    const QModelIndex top = indexAt(QPoint(0, 0)).siblingAtColumn(0);
    if (!top.isValid()) return TRowPlace::OnScreen;
    const int height = viewport()->height();
    int y = 0;
    for (QModelIndex at = top; at.isValid() && y < height; at = indexBelow(at)) {
        if (at == wanted) return TRowPlace::OnScreen;
        y += std::max(rowHeight(at), 1);
    }
    return RowPath(wanted) < RowPath(top) ? TRowPlace::Above : TRowPlace::Below;
}

QRect TTreeViewBase::visualRect(const QModelIndex& index) const {
    if (!repainting_) return QTreeView::visualRect(index);
    const int width = std::max(viewport()->width(), 1);
    switch (RowPlace(index)) {
        case TRowPlace::OnScreen: return QTreeView::visualRect(index);
        case TRowPlace::Above: return QRect(0, -2, width, 1);
        case TRowPlace::Below: return QRect(0, viewport()->height() + 1, width, 1);
        case TRowPlace::NotShown: break;
    }
    return {};
}

void TTreeViewBase::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    FlagScope scope(repainting_, true);
    QTreeView::dataChanged(topLeft, bottomRight, roles);
}

void TTreeViewBase::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    FlagScope scope(repainting_, true);
    QTreeView::selectionChanged(selected, deselected);
}

void TTreeViewBase::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    FlagScope scope(repainting_, true);
    QTreeView::currentChanged(current, previous);
}

// After a jump the row under the mouse is repainted; the one it left may be far off.
void TTreeViewBase::verticalScrollbarValueChanged(int value) {
    FlagScope scope(repainting_, true);
    QTreeView::verticalScrollbarValueChanged(value);
}

}  // namespace topics
