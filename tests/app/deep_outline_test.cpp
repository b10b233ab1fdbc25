// Outlines of 15 and 100,000 levels through the import roads of a shown frame:
// the shape in the tree, Expand All, a reopen with auto expand on and a jump by
// key to the deepest topic.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <fstream>
#include <string>

#include "app/import_driver.h"
#include "app/import_text_source.h"
#include "app/viewer_frame.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "topics/model/topic_list.h"
#include "topics/topic_tree_view.h"
#include "viewer/nv_rich_edit.h"

namespace app {
namespace {

constexpr int kLevels = 100000;
const std::string kDeepest = "T" + std::to_string(kLevels - 1);

struct DeepCase {
    TTextImportCase importCase;
    const char* extension;
};

class DeepOutlineTest : public testing::TestWithParam<DeepCase> {
protected:
    testing_support::ScriptedUi ui;
    testing_support::TempDir dir;
    TImportFrame frame{nullptr, dir.file("tessaly")};

    // Each topic is the only child of the one before; its name is the prefix and
    // its level, and its text names it.
    std::string WriteSource(int levels = kLevels, const std::string& prefix = "T") {
        const std::string source = dir.file(std::string("deep") + GetParam().extension);
        std::ofstream out(source, std::ios::binary);
        if (GetParam().importCase == TTextImportCase::Opml) {
            out << "<?xml version=\"1.0\"?>\n<opml version=\"2.0\"><body>";
            for (int i = 0; i < levels; ++i)
                out << "<outline text=\"" << prefix << i << "\" _note=\"Text " << i << "\">";
            for (int i = 0; i < levels; ++i) out << "</outline>";
            out << "</body></opml>\n";
        } else {
            for (int i = 0; i < levels; ++i)
                out << "Topic: " << prefix << i << "\r\n~level: " << i << "\r\nText " << i << "\r\n";
        }
        return source;
    }

    // The node's whole name lies inside the tree's viewport, its row clear of the
    // horizontal bar.
    void ExpectNameInView(topics::TTopicNode* node) {
        topics::TTopicTreeView* view = frame.TopicTree();
        const QModelIndex index = view->Model().IndexOf(node);
        const QRect row = view->visualRect(index);
        const int name = view->sizeHintForIndex(index).width();
        const QRect viewport = view->viewport()->rect();
        EXPECT_GE(row.left(), 0) << node->Level();
        EXPECT_LE(row.left() + name, viewport.width()) << node->Level();
        EXPECT_GE(row.top(), 0) << node->Level();
        EXPECT_LE(row.bottom(), viewport.bottom()) << node->Level();
    }

    // The deepest topic is the shown one, selected and current in the tree, its
    // row laid out inside the tree's viewport with room for its name, and its
    // text in the viewer.
    void ExpectDeepestShown() {
        topics::TTopicNode* shown = frame.ShownTopic();
        ASSERT_TRUE(shown);
        EXPECT_EQ(frame.TopicList().GetTopicName(shown), kDeepest);
        EXPECT_EQ(shown->Level(), static_cast<uint32_t>(kLevels - 1));
        EXPECT_EQ(shown, frame.TopicList().Tree().GetLast());
        topics::TTopicTreeView* view = frame.TopicTree();
        const QModelIndex index = view->Model().IndexOf(shown);
        EXPECT_TRUE(view->selectionModel()->isSelected(index));
        EXPECT_EQ(view->currentIndex(), index);
        QTest::qWait(0);
        const QRect row = view->visualRect(index);
        EXPECT_GT(row.width(), 20);
        EXPECT_TRUE(view->viewport()->rect().contains(row.topLeft())) << row.x() << ',' << row.y();
        EXPECT_EQ(view->indexAt(row.center()), index);
        EXPECT_NE(frame.Viewer()->GetPlainText().find("Text " + std::to_string(kLevels - 1)), std::string::npos);
    }
};

TEST_P(DeepOutlineTest, ImportsShowsExpandsReopensAndGoesToTheDeepestTopic) {
    frame.resize(900, 500);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    const std::string source = WriteSource();
    ASSERT_TRUE(RunTextImport(frame, source, GetParam().importCase));
    ASSERT_TRUE(frame.IsDocumentOpen());
    EXPECT_EQ(frame.TopicList().Tree().TotalCount(), static_cast<size_t>(kLevels));
    if (GetParam().importCase == TTextImportCase::Opml) {
        // Case 6's settings step shows the first topic instead of the last one made.
        ASSERT_TRUE(frame.ShownTopic());
        EXPECT_EQ(frame.TopicList().GetTopicName(frame.ShownTopic()), "T0");
        frame.GoToTopicKey(kDeepest);
    }
    ExpectDeepestShown();

    frame.btExpandAll->trigger();
    QTest::qWait(0);
    topics::TTopicTreeView* view = frame.TopicTree();
    // Every row that has rows beneath it on the way down is expanded.
    for (topics::TTopicNode* n = frame.TopicList().Tree().GetFirst(); n; n = n->FirstChild()) {
        const QModelIndex index = view->Model().IndexOf(n);
        if (!view->model()->hasChildren(index)) break;
        ASSERT_TRUE(view->isExpanded(index)) << n->Level();
    }

    const std::string output = ImportOutputName(source);
    frame.CloseDocumentAndRefresh();
    ASSERT_TRUE(frame.btAutoExpand->isChecked());
    frame.OpenDocument(output, "", false, true, 0);
    ASSERT_TRUE(frame.IsDocumentOpen());
    ASSERT_EQ(frame.TopicList().Tree().TotalCount(), static_cast<size_t>(kLevels));
    EXPECT_EQ(frame.TopicList().Tree().GetLast()->Level(), static_cast<uint32_t>(kLevels - 1));
    // The first topic is shown on the reopen; the key leads down to the deepest.
    ASSERT_TRUE(frame.ShownTopic());
    frame.GoToTopicKey(kDeepest);
    ExpectDeepestShown();
    EXPECT_TRUE(ui.told.empty() || ui.told.back().text == SImportDone);
}

// A 15-level outline keeps its shape in the shown tree: each row is under its
// topic's parent, one indentation further in; Expand All nests every level; the
// deepest topic, selected, shows its whole name although its row is wider than
// the tree; Left goes to its parent.
TEST_P(DeepOutlineTest, AFifteenLevelOutlineKeepsItsShapeAndItsDeepestNameShows) {
    constexpr int kShape = 15;
    const std::string prefix = "A topic of a made outline at level ";
    frame.resize(900, 500);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    ASSERT_TRUE(RunTextImport(frame, WriteSource(kShape, prefix), GetParam().importCase));
    ASSERT_TRUE(frame.IsDocumentOpen());
    topics::TNodeTree& tree = frame.TopicList().Tree();
    ASSERT_EQ(tree.TotalCount(), static_cast<size_t>(kShape));
    topics::TTopicTreeView* view = frame.TopicTree();
    topics::TNodeTreeModel& model = view->Model();
    const std::string deepestName = prefix + std::to_string(kShape - 1);
    // Case 6 shows the first topic, case 3 the last one made.
    if (GetParam().importCase == TTextImportCase::Opml) frame.GoToTopicKey(deepestName);
    QTest::qWait(0);
    ASSERT_EQ(frame.ShownTopic(), tree.GetLast());
    ExpectNameInView(tree.GetLast());

    frame.btCollapseAll->trigger();
    frame.btExpandAll->trigger();
    QTest::qWait(0);
    topics::TTopicNode* deepest = tree.GetFirst();
    for (topics::TTopicNode* n = deepest; n; n = n->FirstChild()) {
        deepest = n;
        const QModelIndex index = model.IndexOf(n);
        EXPECT_EQ(model.parent(index), model.IndexOf(n->Parent())) << n->Level();
        if (n->FirstChild()) {
            EXPECT_TRUE(view->isExpanded(index)) << n->Level();
        }
        if (n->Parent()) {
            EXPECT_EQ(view->visualRect(index).left(),
                      view->visualRect(model.IndexOf(n->Parent())).left() + view->indentation())
                << n->Level();
        }
    }
    ASSERT_EQ(deepest->Level(), static_cast<uint32_t>(kShape - 1));

    frame.SelectTopic(tree.GetFirst());
    frame.GoToTopicKey(deepestName);
    QTest::qWait(0);
    ASSERT_EQ(frame.ShownTopic(), deepest);
    const QModelIndex index = model.IndexOf(deepest);
    EXPECT_EQ(view->currentIndex(), index);
    // The row is wider than the tree: the column takes it and the bar shows.
    const int rowEnd =
        view->visualRect(index).left() + view->horizontalScrollBar()->value() + view->sizeHintForIndex(index).width();
    EXPECT_GT(rowEnd, view->viewport()->width());
    EXPECT_GE(view->header()->sectionSize(0), rowEnd);
    EXPECT_TRUE(view->horizontalScrollBar()->isVisible());
    ExpectNameInView(deepest);

    QTest::keyClick(view, Qt::Key_Left);
    QTest::qWait(0);
    EXPECT_EQ(view->currentIndex(), model.IndexOf(deepest->Parent()));
    EXPECT_EQ(tree.FocusedNode(), deepest->Parent());
    ExpectNameInView(deepest->Parent());
}

INSTANTIATE_TEST_SUITE_P(Cases, DeepOutlineTest,
                         testing::Values(DeepCase{TTextImportCase::DelimitedLevels, ".txt"},
                                         DeepCase{TTextImportCase::Opml, ".opml"}),
                         [](const auto& info) {
                             return std::string(info.param.importCase == TTextImportCase::Opml ? "Opml" : "TopicText");
                         });

}  // namespace
}  // namespace app
