#pragma once
// The base of the topic and keyword views. Every row of a tree has the one
// height its list font gives (the frame sets it for all nodes), so the view says
// so: otherwise Qt finds a row's place by asking the size of every row above it,
// and each answer reads a record, which made a repaint far down a large
// document (an unselected topic at the end, an ancestor expanded, the row under
// the mouse after a jump) walk much of the document.
#include <QTreeView>

namespace topics {

class TTreeViewBase : public QTreeView {
    Q_OBJECT
public:
    explicit TTreeViewBase(QWidget* parent = nullptr) : QTreeView(parent) { setUniformRowHeights(true); }
};

}  // namespace topics
