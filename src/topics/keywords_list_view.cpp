/*
 * Shows the keyword list's tree through a node model, paints keywords without targets red with a
 * tooltip, and sends typed-ahead search to the list's own prefix match.
 */
#include "topics/keywords_list_view.h"

#include <QColor>

namespace topics {

TKeywordsListView::TKeywordsListView(TVTKeywordsList& list, QWidget* parent)
    : TTreeViewBase(parent), list_(list), model_(new TNodeTreeModel(list.Tree(), this)) {
    model_->displayText = [](TTopicNode* n) { return FromDocumentText(n->keyword); };
    model_->extraData = [](TTopicNode* n, int role) -> QVariant {
        if (!TVTKeywordsList::HasNoTargets(n)) return {};
        if (role == Qt::ForegroundRole) return QColor(255, 0, 0);
        if (role == Qt::ToolTipRole) return QString::fromLatin1(NoTargetsHint);
        return {};
    };
    setModel(model_);
    setHeaderHidden(true);
    // A flat list: the keyword list adds every keyword at the top level, so there is nothing to
    // expand.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
}

void TKeywordsListView::keyboardSearch(const QString& search) {
    GoToTyped(search, *model_, [this](TTopicNode* n, const std::string& typed) {
        // The list's match also skips keywords the tree does not show.
        return list_.MatchesSearch(n, typed);
    });
}

}  // namespace topics
