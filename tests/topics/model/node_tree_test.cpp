/*
 * Tests TNodeTree and PlaceTopicNode: placing topics by level, deleting, moving and clearing, row
 * numbers for a view, observer notices, node handles, and the fields a new node starts with.
 * Outline prints the tree in order as keyword plus level, with keyword used as a name.
 * ExpectRowsMatchLinks checks SiblingIndex and ChildAt against the sibling links after each
 * change. Several tests hook onFreeNode to record the order in which nodes are freed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "topics/model/node_tree.h"
#include "topics/model/topic_placement.h"

namespace topics {
namespace {

// The tree as "name(level)" in tree order, names kept in the keyword field.
std::string Outline(const TNodeTree& tree) {
    std::string out;
    for (TTopicNode* n = tree.GetFirst(); n; n = tree.GetNext(n)) {
        if (!out.empty()) out += ' ';
        out += n->keyword + std::to_string(n->Level());
    }
    return out;
}

struct Placed {
    std::string name;
    int level;
};

struct PlacementCase {
    const char* name;
    std::vector<Placed> topics;
    std::string outline;
};

class PlacementTest : public testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, Outline) {
    TNodeTree tree;
    // The insertion node is null, so every topic is placed after the last node in tree order.
    for (const Placed& p : GetParam().topics) PlaceTopicNode(tree, p.level, nullptr)->keyword = p.name;
    EXPECT_EQ(Outline(tree), GetParam().outline);
}

// The rows show how the level works. A level deeper than one below the last node is raised to one
// below it, so E at 3 after D0 becomes E1. A level of -1 appends at the top, and -2 makes a child
// of the last node. A first topic at level 5 lands at level 0.
INSTANTIATE_TEST_SUITE_P(
    Table, PlacementTest,
    testing::Values(
        PlacementCase{"UpDownAndSkipped",
                      {{"A", 0}, {"B", 1}, {"C", 1}, {"D", 0}, {"E", 3}},
                      "A0 B1 C1 D0 E1"},
        PlacementCase{"NegativeLevelIsChildOfLast",
                      {{"A", 0}, {"B", 1}, {"C", 1}, {"D", 0}, {"E", 3}, {"F", -2}},
                      "A0 B1 C1 D0 E1 F2"},
        PlacementCase{"NoLevelAppendsAtTop", {{"A", 0}, {"B", 1}, {"C", -1}, {"D", 2}}, "A0 B1 C0 D1"},
        PlacementCase{"DeepThenBackUp",
                      {{"A", 0}, {"B", 1}, {"C", 2}, {"D", 3}, {"E", 1}, {"F", 0}},
                      "A0 B1 C2 D3 E1 F0"},
        PlacementCase{"FirstTopicDeep", {{"A", 5}, {"B", 5}}, "A0 B1"}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

TEST(Placement, InsertionNodeGivesPlaceBeforeIt) {
    TNodeTree tree;
    TTopicNode* a = tree.AddChild(nullptr);
    a->keyword = "A";
    TTopicNode* b = tree.AddChild(nullptr);
    b->keyword = "B";
    PlaceTopicNode(tree, -1, b)->keyword = "X";
    PlaceTopicNode(tree, 1, b)->keyword = "Y";  // child of the node before B: X
    EXPECT_EQ(Outline(tree), "A0 X0 Y1 B0");
}

// Node a has children b (with child c) and d, so deleting a removes four nodes and leaves only E.
TEST(NodeTree, DeleteFreesChildrenFirstAndKeepsCounts) {
    TNodeTree tree;
    TTopicNode* a = tree.AddChild(nullptr);
    TTopicNode* b = tree.AddChild(a);
    TTopicNode* c = tree.AddChild(b);
    TTopicNode* d = tree.AddChild(a);
    TTopicNode* e = tree.AddChild(nullptr);
    a->keyword = "A", b->keyword = "B", c->keyword = "C", d->keyword = "D", e->keyword = "E";
    tree.SetSelected(c, true);
    tree.SetFocusedNode(d);
    std::string freed;
    tree.onFreeNode = [&](TTopicNode* n) { freed += n->keyword; };
    // Children are freed before their parent, and the selected count and focus are updated for
    // nodes that go with the subtree.
    tree.DeleteNode(a);
    EXPECT_EQ(freed, "CBDA");
    EXPECT_EQ(tree.TotalCount(), 1u);
    EXPECT_EQ(tree.SelectedCount(), 0u);
    EXPECT_EQ(tree.FocusedNode(), nullptr);
    EXPECT_EQ(Outline(tree), "E0");
}

TEST(NodeTree, MoveUpdatesLevelsAndRefusesOwnSubtree) {
    TNodeTree tree;
    TTopicNode* a = tree.AddChild(nullptr);
    TTopicNode* b = tree.AddChild(a);
    TTopicNode* c = tree.AddChild(b);
    TTopicNode* d = tree.AddChild(nullptr);
    a->keyword = "A", b->keyword = "B", c->keyword = "C", d->keyword = "D";
    // Moving a node under its own descendant is refused and changes nothing.
    EXPECT_FALSE(tree.MoveTo(a, c, TAttachMode::LastChild));
    // A move takes the whole subtree with it, so C moves along with B and stays one level below
    // it.
    EXPECT_TRUE(tree.MoveTo(b, d, TAttachMode::After));
    EXPECT_EQ(Outline(tree), "A0 D0 B0 C1");
    EXPECT_TRUE(tree.MoveTo(b, a, TAttachMode::FirstChild));
    EXPECT_EQ(Outline(tree), "A0 B1 C2 D0");
    // The node before d in tree order is the deepest last descendant of the subtree above it, not
    // its sibling a.
    EXPECT_EQ(tree.GetPrevious(d), c);
    EXPECT_EQ(tree.GetLast(), d);
}

// Rows as a view asks for them, checked against the sibling links after every
// kind of change (rows are listed once per parent and must not go stale).
void ExpectRowsMatchLinks(const TNodeTree& tree) {
    // A null parent stands for the top level. After it, every node in tree order is taken as a
    // parent, so each sibling list is checked once, and one row past the end must give nullptr.
    for (TTopicNode* parent = nullptr;;) {
        uint32_t row = 0;
        for (TTopicNode* n = parent ? parent->FirstChild() : tree.GetFirstTop(); n; n = n->NextSibling(), ++row) {
            EXPECT_EQ(tree.SiblingIndex(n), row);
            EXPECT_EQ(tree.ChildAt(parent, row), n);
        }
        EXPECT_EQ(tree.ChildAt(parent, row), nullptr);
        parent = parent ? tree.GetNext(parent) : tree.GetFirst();
        if (!parent) break;
    }
}

TEST(NodeTree, RowsFollowEveryChangeOfStructure) {
    TNodeTree tree;
    std::vector<TTopicNode*> tops;
    for (int i = 0; i < 5; ++i) tops.push_back(tree.AddChild(nullptr));
    TTopicNode* child = tree.AddChild(tops[1]);
    tree.AddChild(tops[1]);
    ExpectRowsMatchLinks(tree);
    EXPECT_EQ(tree.SiblingIndex(tops[4]), 4u);
    // Add with Before puts a new sibling in front of tops[0], so each later top-level row moves up
    // by one.
    tree.Add(tops[0], TAttachMode::Before);  // insert in front: every later row moves
    ExpectRowsMatchLinks(tree);
    EXPECT_EQ(tree.SiblingIndex(tops[4]), 5u);
    // tops[4] leaves the top level and becomes row 0 under tops[1], and the top-level rows after
    // it move back.
    ASSERT_TRUE(tree.MoveTo(tops[4], child, TAttachMode::Before));
    ExpectRowsMatchLinks(tree);
    EXPECT_EQ(tree.ChildAt(tops[1], 0), tops[4]);
    tree.DeleteNode(tops[2]);
    ExpectRowsMatchLinks(tree);
    // After Clear, row 0 is empty until a new node is added, which then takes row 0.
    tree.Clear();
    EXPECT_EQ(tree.ChildAt(nullptr, 0), nullptr);
    TTopicNode* fresh = tree.AddChild(nullptr);
    EXPECT_EQ(tree.ChildAt(nullptr, 0), fresh);
    EXPECT_EQ(tree.SiblingIndex(fresh), 0u);
}

// More siblings than are counted rather than listed, asked for in every order,
// with a walk broken off by a change and taken up again.
TEST(NodeTree, RowsOfManySiblingsAskedInAnyOrder) {
    TNodeTree tree;
    std::vector<TTopicNode*> tops;
    for (int i = 0; i < 150; ++i) tops.push_back(tree.AddChild(nullptr));
    for (int i = 0; i < 3; ++i) tree.AddChild(tops[100]);
    // Rows are asked from the last to the first, so any lookup that depends on walking forward is
    // tested in reverse.
    auto expectBackwards = [&] {
        std::vector<TTopicNode*> order;
        for (TTopicNode* n = tree.GetFirstTop(); n; n = n->NextSibling()) order.push_back(n);
        for (size_t i = order.size(); i-- > 0;) {
            EXPECT_EQ(tree.SiblingIndex(order[i]), i);
            EXPECT_EQ(tree.ChildAt(nullptr, static_cast<uint32_t>(i)), order[i]);
        }
    };
    expectBackwards();
    ExpectRowsMatchLinks(tree);
    EXPECT_EQ(tree.SiblingIndex(tops[149]), 149u);

    // Rows 0..79 are asked in order, and then the Add below makes this walk out of date.
    for (uint32_t row = 0; row < 80; ++row) ASSERT_EQ(tree.ChildAt(nullptr, row), tops[row]);
    TTopicNode* added = tree.Add(tops[10], TAttachMode::Before);
    // The new node sits in front of row 10, so row 80 now holds tops[79] and tops[120] has moved
    // to row 121.
    EXPECT_EQ(tree.ChildAt(nullptr, 80), tops[79]);
    EXPECT_EQ(tree.ChildAt(nullptr, 81), tops[80]);
    EXPECT_EQ(tree.ChildAt(nullptr, 81), tops[80]);  // asked again
    EXPECT_EQ(tree.ChildAt(nullptr, 80), tops[79]);  // and the row before
    EXPECT_EQ(tree.SiblingIndex(tops[120]), 121u);
    EXPECT_EQ(tree.SiblingIndex(added), 10u);

    tree.DeleteNode(added);
    // This removes the added node again and moves the last node to the front, so tops[148] ends at
    // row 149.
    ASSERT_TRUE(tree.MoveTo(tops[149], tops[0], TAttachMode::Before));
    EXPECT_EQ(tree.SiblingIndex(tops[148]), 149u);
    expectBackwards();
    ExpectRowsMatchLinks(tree);
    // tops[100] already has three children, so tops[0] becomes row 3 there, and the top level
    // shrinks to 149 rows, 0..148.
    ASSERT_TRUE(tree.MoveTo(tops[0], tops[100], TAttachMode::LastChild));
    EXPECT_EQ(tree.ChildAt(tops[100], 3), tops[0]);
    EXPECT_EQ(tree.SiblingIndex(tops[0]), 3u);
    EXPECT_EQ(tree.ChildAt(nullptr, 149), nullptr);
    ExpectRowsMatchLinks(tree);
}

struct CountingObserver : TNodeTreeObserver {
    int structure = 0;
    int clearing = 0;
    void StructureChanged() override { ++structure; }
    void TreeClearing() override { ++clearing; }
};

TEST(NodeTree, OneStructureNotificationAtOutermostEndUpdate) {
    TNodeTree tree;
    CountingObserver observer;
    tree.AddObserver(&observer);
    // Update calls nest. Changes inside them, including a delete, send nothing until the outermost
    // EndUpdate, which sends one notice.
    tree.BeginUpdate();
    tree.BeginUpdate();
    TTopicNode* a = tree.AddChild(nullptr);
    tree.AddChild(a);
    tree.EndUpdate();
    EXPECT_EQ(observer.structure, 0);
    tree.DeleteNode(a);
    tree.EndUpdate();
    EXPECT_EQ(observer.structure, 1);
    // An update pair with no change in between sends no notice, while a change outside any update
    // sends its notice at once.
    tree.BeginUpdate();
    tree.EndUpdate();
    EXPECT_EQ(observer.structure, 1);
    tree.AddChild(nullptr);
    EXPECT_EQ(observer.structure, 2);
}

TEST(NodeTree, HandlesNameOnlyLiveNodesOfTheirTree) {
    TNodeTree tree, other;
    TTopicNode* a = tree.AddChild(nullptr);
    // A handle resolves only in the tree that issued it and only while its node lives. A node made
    // later gets a new handle.
    const TNodeHandle h = a->Handle();
    EXPECT_EQ(tree.FromHandle(h), a);
    EXPECT_EQ(other.FromHandle(h), nullptr);
    EXPECT_NE(tree.TreeId(), other.TreeId());
    tree.DeleteNode(a);
    EXPECT_EQ(tree.FromHandle(h), nullptr);
    EXPECT_NE(tree.AddChild(nullptr)->Handle(), h);
}

TEST(NodeTree, HandlesOfOneTreeNeverNameNodesOfAnother) {
    TNodeTree tree, other;
    TTopicNode* a = tree.AddChild(nullptr);
    other.AddChild(nullptr);  // the same slot in the other tree
    EXPECT_EQ(other.FromHandle(a->Handle()), nullptr);
    // Handle 0 resolves to no node.
    EXPECT_EQ(tree.FromHandle(0), nullptr);
    EXPECT_EQ(tree.FromHandle(a->Handle() + 1), nullptr);  // a slot never handed out
}

TEST(NodeTree, ClearTellsEveryNodeChildrenFirstAndForgetsThem) {
    TNodeTree tree;
    CountingObserver observer;
    tree.AddObserver(&observer);
    TTopicNode* a = tree.AddChild(nullptr);
    TTopicNode* b = tree.AddChild(a);
    TTopicNode* c = tree.AddChild(b);
    TTopicNode* d = tree.AddChild(a);
    TTopicNode* e = tree.AddChild(nullptr);
    TTopicNode* f = tree.AddChild(e);
    a->keyword = "A", b->keyword = "B", c->keyword = "C", d->keyword = "D", e->keyword = "E", f->keyword = "F";
    tree.SetSelected(c, true);
    tree.SetFocusedNode(d);
    tree.SetTopNode(e);
    std::vector<TNodeHandle> handles;
    for (TTopicNode* n = tree.GetFirst(); n; n = tree.GetNext(n)) handles.push_back(n->Handle());
    std::string freed;
    tree.onFreeNode = [&](TTopicNode* n) { freed += n->keyword; };
    const int before = observer.structure;
    // Clear sends one TreeClearing notice and one structure notice, frees every node with children
    // first, and resets the counts, focus and top node. A second Clear on an empty tree sends
    // nothing.
    tree.Clear();
    // The last top-level subtree goes first, as when deleting from the end.
    EXPECT_EQ(freed, "FECBDA");
    EXPECT_EQ(observer.structure, before + 1);
    EXPECT_EQ(observer.clearing, 1);
    EXPECT_EQ(tree.TotalCount(), 0u);
    EXPECT_EQ(tree.TopCount(), 0u);
    EXPECT_EQ(tree.SelectedCount(), 0u);
    EXPECT_EQ(tree.FocusedNode(), nullptr);
    EXPECT_EQ(tree.TopNode(), nullptr);
    EXPECT_EQ(tree.GetFirst(), nullptr);
    for (TNodeHandle h : handles) EXPECT_EQ(tree.FromHandle(h), nullptr);
    tree.Clear();
    EXPECT_EQ(observer.structure, before + 1);  // nothing left to remove
    EXPECT_EQ(observer.clearing, 1);
}

TEST(NodeTree, NodesMadeAfterClearStartAfresh) {
    std::vector<TNodeHandle> old;
    {
        // Nodes of a tree that goes away, with every field set.
        TNodeTree gone;
        for (int i = 0; i < 600; ++i) {
            // Odd-numbered nodes become children of the latest top node, so the discarded tree
            // holds both top-level nodes and children.
            TTopicNode* n = gone.AddChild(i % 2 ? gone.GetLastTop() : nullptr);
            n->recNum = 7, n->store = 8, n->color = 9, n->imageIndex = 10;
            n->keyword = "a keyword longer than a short string";
            n->targets = n->name = "x";
            n->nameKnown = n->expanded = n->selected = true;
            n->visible = false;
            n->checkType = TCheckType::CheckBox;
            n->checkState = TCheckState::Checked;
            old.push_back(n->Handle());
        }
    }
    TNodeTree tree;
    // Round 0 checks new nodes against a tree that has been destroyed, and round 1 checks them
    // after Clear. Both times every field must hold its default, and no earlier handle may
    // resolve.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 600; ++i) {
            TTopicNode* n = tree.AddChild(nullptr);
            ASSERT_EQ(n->recNum, 0u);
            ASSERT_EQ(n->store, 0u);
            ASSERT_EQ(n->color, -1);
            ASSERT_EQ(n->imageIndex, 0);
            ASSERT_TRUE(n->keyword.empty() && n->targets.empty() && n->name.empty());
            ASSERT_FALSE(n->nameKnown || n->expanded || n->selected);
            ASSERT_TRUE(n->visible);
            ASSERT_EQ(n->checkType, TCheckType::None);
            ASSERT_EQ(n->checkState, TCheckState::Unchecked);
            ASSERT_EQ(n->FirstChild(), nullptr);
            ASSERT_EQ(n->ChildCount(), 0u);
            n->keyword = "set in round " + std::to_string(round) + " to a long value";
            n->selected = true;
        }
        for (TNodeHandle h : old) ASSERT_EQ(tree.FromHandle(h), nullptr);
        old.clear();
        for (TTopicNode* n = tree.GetFirst(); n; n = tree.GetNext(n)) old.push_back(n->Handle());
        tree.Clear();
    }
}

TEST(NodeTree, ShownNeedsExpandedVisibleAncestors) {
    TNodeTree tree;
    TTopicNode* a = tree.AddChild(nullptr);
    TTopicNode* b = tree.AddChild(a);
    // A new child is not shown until its ancestors are expanded, and a hidden ancestor hides it
    // again.
    EXPECT_FALSE(tree.IsShown(b));
    tree.ExpandAncestors(b);
    EXPECT_TRUE(tree.IsShown(b));
    tree.SetVisible(a, false);
    EXPECT_FALSE(tree.IsShown(b));
    // AbsoluteIndex counts position in full tree order, so hidden b still gets 1.
    EXPECT_EQ(tree.AbsoluteIndex(b), 1u);
}

}  // namespace
}  // namespace topics
