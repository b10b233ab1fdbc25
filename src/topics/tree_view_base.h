#pragma once
// The base of the topic and keyword views. Every row of a tree has the one
// height its list font gives (the frame sets it for all nodes), so the view says
// so: otherwise Qt finds a row's place by asking the size of every row above it,
// and each answer reads a record, which made a repaint far down a large
// document (an unselected topic at the end, an ancestor expanded, the row under
// the mouse after a jump) walk much of the document.
#include <QTreeView>
#include <string>

#include "topics/topic_tree_model.h"
#include "topics/typed_search.h"

namespace topics {

class TTreeViewBase : public QTreeView {
    Q_OBJECT
public:
    explicit TTreeViewBase(QWidget* parent = nullptr) : QTreeView(parent) { setUniformRowHeights(true); }

protected:
    // The keys typed so far (this one with them) go to the first node in tree
    // order that matches(node, typed text) accepts.
    template <class Matches>
    void GoToTyped(const QString& key, TNodeTreeModel& model, Matches matches) {
        const QString& text = typed_.Add(key);
        if (text.isEmpty()) return;
        const std::string typed = ToDocumentText(text);
        TNodeTree& tree = model.Tree();
        for (TTopicNode* n = tree.GetFirst(); n; n = tree.GetNext(n)) {
            if (!matches(n, typed)) continue;
            const QModelIndex i = model.IndexOf(n);
            setCurrentIndex(i);
            scrollTo(i);
            return;
        }
    }

private:
    TTypedSearch typed_;
};

}  // namespace topics
