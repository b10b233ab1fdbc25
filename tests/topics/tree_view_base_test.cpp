// The topic views over a large list: a change far off screen must not ask the
// rows between for their data, and rows keep the places Qt gives them.
#include "topics/tree_view_base.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <set>

#include "topics/topic_tree_model.h"

namespace topics {
namespace {

class TreeViewBaseTest : public testing::Test {
protected:
    static constexpr int kTop = 3000;

    void SetUp() override {
        for (int i = 0; i < kTop; ++i) top.push_back(tree.AddChild(nullptr));
        expandedChild = tree.AddChild(top[3]);
        collapsedChild = tree.AddChild(top[4]);
        model = std::make_unique<TNodeTreeModel>(tree);
        model->displayText = [this](TTopicNode* n) {
            asked.insert(n);
            return QStringLiteral("Topic %1").arg(n->Handle());
        };
        view = std::make_unique<TTreeViewBase>();
        view->setModel(model.get());
        view->setHeaderHidden(true);
        view->resize(300, 300);
        view->setExpanded(model->IndexOf(top[3]), true);
        view->setRowHidden(2, {}, true);
        view->show();
        QApplication::processEvents();
        view->repaint();
        asked.clear();
    }
    void TearDown() override {
        view.reset();
        model.reset();
    }
    QModelIndex Index(TTopicNode* n) { return model->IndexOf(n); }

    TNodeTree tree;
    std::vector<TTopicNode*> top;
    TTopicNode* expandedChild = nullptr;
    TTopicNode* collapsedChild = nullptr;
    std::unique_ptr<TNodeTreeModel> model;
    std::unique_ptr<TTreeViewBase> view;
    std::set<TTopicNode*> asked;
};

// Qt places rows as ever: a far row lies below, a row under a collapsed one nowhere.
TEST_F(TreeViewBaseTest, RowsKeepQtsOwnPlaces) {
    const QRect last = view->visualRect(Index(top[kTop - 1]));
    EXPECT_GT(last.top(), view->viewport()->height() * 10);
    const QRect first = view->visualRect(Index(top[0]));
    EXPECT_EQ(first.top(), 0);
    EXPECT_TRUE(view->visualRect(Index(collapsedChild)).isNull());
}

TEST_F(TreeViewBaseTest, FarRowChangesAskNoDataOfTheRowsBetween) {
    TTopicNode* last = top[kTop - 1];
    tree.SetSelected(last, true);       // a change of data far below
    tree.NotifyNodeChanged(last);
    view->selectionModel()->select(Index(last), QItemSelectionModel::ClearAndSelect);
    view->selectionModel()->setCurrentIndex(Index(last), QItemSelectionModel::NoUpdate);
    view->selectionModel()->setCurrentIndex(Index(top[0]), QItemSelectionModel::ClearAndSelect);
    QApplication::processEvents();
    EXPECT_LT(asked.size(), 100u);
    // The state itself is whole: the top row selected and current, the view at the top.
    EXPECT_TRUE(view->selectionModel()->isSelected(Index(top[0])));
    EXPECT_FALSE(view->selectionModel()->isSelected(Index(last)));
    EXPECT_EQ(view->currentIndex(), Index(top[0]));
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
}

TEST_F(TreeViewBaseTest, ScrollingToAFarRowStillReachesIt) {
    view->selectionModel()->setCurrentIndex(Index(top[kTop - 1]), QItemSelectionModel::ClearAndSelect);
    view->scrollTo(Index(top[kTop - 1]));
    const QRect rect = view->visualRect(Index(top[kTop - 1]));
    EXPECT_TRUE(view->viewport()->rect().intersects(rect));
}

}  // namespace
}  // namespace topics
