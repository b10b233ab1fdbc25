// The topic tree scrolls sideways. Its one column is as wide as the widest row on
// screen (indentation and name) and never narrower than the viewport, so a deep
// row's name is never cut at the column's edge, and the horizontal bar shows only
// when a row is wider than the viewport. Only the rows on screen are measured:
// measuring every laid-out row would read a record per row at every expand.
#include <QHeaderView>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

#include "topics/topic_tree_view.h"

namespace topics {

void TTopicTreeView::SetUpSidewaysScrolling() {
    header()->setStretchLastSection(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Other rows come on screen: measured once the scrolling is over.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (fitQueued_) return;
        fitQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                fitQueued_ = false;
                if (FitColumn()) updateGeometries();
            },
            Qt::QueuedConnection);
    });
}

// True when the column's width changed.
bool TTopicTreeView::FitColumn() {
    // While the states are applied after a reset, measuring would lay out every
    // row for rows about to change; the layout that follows fits the column.
    if (fitting_ || applying_) return false;
    fitting_ = true;
    // The rows the viewport shows without the horizontal bar, so that the bar's
    // coming and going never changes what is measured.
    QScrollBar* bar = horizontalScrollBar();
    const int height = viewport()->height() + (bar->isVisible() ? bar->height() : 0);
    const int offset = horizontalOffset();
    int widest = viewport()->width();
    for (QModelIndex i = indexAt(QPoint(0, 0)); i.isValid(); i = indexBelow(i)) {
        const QRect cell = visualRect(i);
        if (cell.top() >= height) break;
        widest = std::max(widest, cell.left() + offset + sizeHintForIndex(i).width());
    }
    fitting_ = false;
    if (header()->sectionSize(0) == widest) return false;
    header()->resizeSection(0, widest);
    return true;
}

void TTopicTreeView::updateGeometries() {
    FitColumn();
    TTreeViewBase::updateGeometries();
}

// The tree view would also go back to the column's start whenever the column is
// wider than the viewport; here the sideways place stays unless the row's name
// is off screen.
void TTopicTreeView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    QScrollBar* bar = horizontalScrollBar();
    const int x = bar->value();
    TTreeViewBase::scrollTo(index, hint);
    if (FitColumn()) TTreeViewBase::updateGeometries();
    bar->setValue(x);
    ShowName(index);
}

// A name that fits is brought whole into the viewport; a wider one is read from
// its start, which is brought to the left edge when it lies off screen or in the
// viewport's right half.
void TTopicTreeView::ShowName(const QModelIndex& index) {
    const QRect cell = visualRect(index);
    if (!cell.isValid()) return;
    const int width = viewport()->width();
    const int name = sizeHintForIndex(index).width();
    int shift = 0;
    if (name <= width) {
        if (cell.left() < 0) shift = cell.left();
        else if (cell.left() + name > width) shift = cell.left() + name - width;
    } else if (cell.left() < 0 || cell.left() > width / 2) {
        shift = cell.left();
    }
    if (shift != 0) horizontalScrollBar()->setValue(horizontalScrollBar()->value() + shift);
}

// The horizontal bar never covers the current row: when the bar comes where the
// row was shown, the rows move up.
void TTopicTreeView::resizeEvent(QResizeEvent* event) {
    const QModelIndex current = currentIndex();
    const QRect before = current.isValid() ? visualRect(current) : QRect();
    TTreeViewBase::resizeEvent(event);
    if (!before.isValid() || before.top() < 0 || before.bottom() >= event->oldSize().height()) return;
    if (!horizontalScrollBar()->isVisible() || visualRect(current).bottom() < viewport()->height()) return;
    scrollTo(current);
}

}  // namespace topics
