#include "topics/keywords_list_view.h"

#include <QApplication>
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
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
}

void TKeywordsListView::keyboardSearch(const QString& search) {
    // Keys typed within the keyboard interval add up to one search text, as Qt's own.
    const bool goOn = typedTimer_.isValid() && typedTimer_.elapsed() <= QApplication::keyboardInputInterval();
    typed_ = search.isEmpty() || !goOn ? search : typed_ + search;
    typedTimer_.start();
    if (typed_.isEmpty()) return;
    const std::string typed = ToDocumentText(typed_);
    for (TTopicNode* n = list_.Tree().GetFirst(); n; n = list_.Tree().GetNext(n)) {
        if (!list_.MatchesSearch(n, typed)) continue;
        const QModelIndex i = model_->IndexOf(n);
        setCurrentIndex(i);
        scrollTo(i);
        return;
    }
}

}  // namespace topics
