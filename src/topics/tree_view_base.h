#pragma once
// The base of the topic and keyword views. Qt finds a row's place on screen by
// adding up the heights of the rows from the top of the view to it, asking each
// row's size (and so its record) on the way; a repaint after a change of data,
// selection or current row far off screen (the topic unselected at the end of a
// large list, an ancestor expanded) cost a walk over much of the document, for a
// repaint the screen never shows (so did the row under the mouse after a jump).
// While those repaints are worked out, a row off screen gets a place just above
// or below the viewport instead; everything else (heights, scrolling, editors,
// accessibility) goes on as before.
#include <QTreeView>

namespace topics {

class TTreeViewBase : public QTreeView {
    Q_OBJECT
public:
    using QTreeView::QTreeView;

    QRect visualRect(const QModelIndex& index) const override;

    enum class TRowPlace { OnScreen, Above, Below, NotShown };
    // Where the row is now: within the viewport's height, above or below it, or
    // not in the view at all (under a collapsed or hidden row, or hidden itself).
    TRowPlace RowPlace(const QModelIndex& index) const;

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void verticalScrollbarValueChanged(int value) override;

private:
    bool repainting_ = false;
};

}  // namespace topics
