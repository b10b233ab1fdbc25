#pragma once
// The keyword index on screen: keywords without targets in red with a hint.
#include "topics/model/keywords_list.h"
#include "topics/topic_tree_model.h"
#include "topics/tree_view_base.h"

namespace topics {

class TKeywordsListView : public TTreeViewBase {
    Q_OBJECT
public:
    explicit TKeywordsListView(TVTKeywordsList& list, QWidget* parent = nullptr);
    TNodeTreeModel& Model() { return *model_; }
    // The keyword node at the index, nullptr when none.
    TTopicNode* NodeAt(const QModelIndex& index) const { return model_->NodeOf(index); }

    // Typed keys go to the first keyword that the list's own search matches.
    void keyboardSearch(const QString& search) override;

private:
    TVTKeywordsList& list_;
    TNodeTreeModel* model_;
};

}  // namespace topics
