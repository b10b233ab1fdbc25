/*
 * Tests for the topic tree view and the keywords list view. Most tests open a document through the
 * fixture, import topics written as "Topic:" lines with optional "~level:" lines, and build a view
 * on the list. They then drive the view with key events, in-place editor input and direct model
 * calls, and check the outline, model roles, view states and what the user was told. A view holds
 * its list by reference, so tests destroy the view before the list is reopened or replaced.
 * Structure changes such as NewTopic reset the model, and several tests check that hidden,
 * expanded, selected and focused states come back afterwards.
 */
#include <unistd.h>

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QScrollBar>

#include "topics/keywords_list_view.h"
#include "topics/topic_list_support.h"
#include "topics/topic_tree_view.h"

namespace topics::testing_topics {
namespace {

// The fixture imports First and Other at level 0 and Child at level 1, whose parent is Other, so
// Outline reads "First0 Other0 Child1". It builds and shows a 300x300 view, then clears ui.told so
// that checks see only the messages the test itself caused.
class TreeViewTest : public TopicListFixture {
protected:
    void SetUp() override {
        Open();
        Import("Topic: First\r\nTopic: Other\r\nTopic: Child\r\n~level: 1\r\n");
        view = std::make_unique<TTopicTreeView>(*list);
        view->resize(300, 300);
        view->show();
        ui.told.clear();
    }
    // The view is dropped before the fixture's list, because the view refers to the list.
    void TearDown() override { view.reset(); }

    // Returns the view's QLineEdit child, which exists only while an in-place edit runs; tests
    // assert it is not null before using it.
    QLineEdit* Editor() { return view->findChild<QLineEdit*>(); }
    // sendEvent delivers the events synchronously, so the target has handled both the press and
    // the release when Key returns.
    void Key(QWidget* target, int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    }
    // Types a new name into the in-place editor of the node and presses Enter.
    void RenameThroughEditor(TTopicNode* node, const QString& text) {
        // A failed ASSERT here returns only from this helper, not from the test, so callers must
        // not rely on the rename having happened.
        ASSERT_TRUE(list->EditNode(node));
        QLineEdit* editor = Editor();
        ASSERT_NE(editor, nullptr);
        // The editor opens holding the stored name, so the text set next replaces that name
        // entirely.
        EXPECT_EQ(editor->text(), QString::fromStdString(list->GetTopicName(node)));
        editor->setText(text);
        Key(editor, Qt::Key_Return);
        // Lets queued work after the commit run, such as reopening the editor after a rejected
        // name.
        QApplication::processEvents();
    }
    bool Editing() { return view->IsEditing(); }

    std::unique_ptr<TTopicTreeView> view;
};

// An all-blanks name is refused: the user is told, the stored name stays "First", and editing
// starts again.
TEST_F(TreeViewTest, RenameToBlanksKeepsNameAndReopensEditor) {
    TTopicNode* node = Node("First");
    RenameThroughEditor(node, "   ");
    EXPECT_TRUE(ui.ToldContains("The name can't be all blanks or empty name."));
    EXPECT_EQ(list->GetTopicName(node), "First");
    // The editor is reopened through the event queue, so events must run before Editing is
    // checked.
    QApplication::processEvents();
    EXPECT_TRUE(Editing());
}

// A name containing "::" is accepted with a warning, and the model's display role shows the new
// name at once.
TEST_F(TreeViewTest, RenameWithSeparatorWarns) {
    TTopicNode* node = Node("First");
    RenameThroughEditor(node, "Part::One");
    EXPECT_TRUE(ui.ToldContains("which will not work properly with certain types of Jump links."));
    EXPECT_EQ(list->GetTopicName(node), "Part::One");
    EXPECT_EQ(view->Model().data(view->Model().IndexOf(node), Qt::DisplayRole).toString(), "Part::One");
    EXPECT_FALSE(Editing());
}

// "other" clashes with "Other" without regard to case and gets the suffix ".1" without any
// message. After a reopen the renamed topic keeps First's place at level 0.
TEST_F(TreeViewTest, RenameToTakenNameGetsSuffix) {
    TTopicNode* node = Node("First");
    RenameThroughEditor(node, "other");
    EXPECT_EQ(list->GetTopicName(node), "other.1");
    EXPECT_TRUE(ui.told.empty());
    view.reset();  // a view never outlives its list
    Reopen();
    EXPECT_EQ(Outline(), "other.10 Other0 Child1");
}

// F4 inserts the current date in the locale's short format followed by a space. F5 appends text
// that starts with the date and ends with a space.
TEST_F(TreeViewTest, FunctionKeysInsertDateAndTime) {
    ASSERT_TRUE(list->EditNode(Node("First")));
    QLineEdit* editor = Editor();
    ASSERT_NE(editor, nullptr);
    editor->clear();
    Key(editor, Qt::Key_F4);
    const QString date = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
    EXPECT_EQ(editor->text(), date + " ");
    Key(editor, Qt::Key_F5);
    EXPECT_TRUE(editor->text().startsWith(date + " " + date));
    EXPECT_TRUE(editor->text().endsWith(" "));
}

TEST_F(TreeViewTest, InsertKeyAddsTopicAndEditsIt) {
    // Both the view's selection and the tree's own selection are cleared, so the insert has no
    // selected topic to attach to and appends at the top level.
    view->clearSelection();
    list->Tree().ClearSelection();
    Key(view.get(), Qt::Key_Insert);
    // The new topic is named "New Topic", goes last at level 0, and is opened for editing.
    EXPECT_EQ(Outline(), "First0 Other0 Child1 New Topic0");
    EXPECT_TRUE(Editing());
}

// A forced read-only document refuses the insert, tells the user, and keeps all three topics.
TEST_F(TreeViewTest, InsertOnReadOnlyDocumentTellsTheError) {
    list->isForcedReadOnly = true;
    Key(view.get(), Qt::Key_Insert);
    EXPECT_TRUE(ui.ToldContains("This file is Read Only and can not be modified."));
    EXPECT_EQ(list->Tree().TotalCount(), 3u);
}

// The Delete key deletes nothing itself; it hands the selection to OnDeleteTopics exactly once.
TEST_F(TreeViewTest, DeleteKeyAsksTheOwner) {
    int asked = 0;
    list->OnDeleteTopics = [&](TVTTopicList&) { ++asked; };
    Key(view.get(), Qt::Key_Delete);
    EXPECT_EQ(asked, 1);
}

TEST_F(TreeViewTest, ModelStatesComeBackAfterAReset) {
    list->HideNode(Node("Other"));
    list->SelectNode(Node("Child"));
    list->Tree().ExpandAncestors(Node("Child"));
    // After the reset, Other's row must still be hidden and expanded, and the new topic, added
    // last, must be the selected row.
    list->NewTopic(false);  // a structure change resets the view
    const QModelIndex other = view->Model().IndexOf(Node("Other"));
    EXPECT_TRUE(view->isRowHidden(other.row(), other.parent()));
    EXPECT_TRUE(view->isExpanded(other));
    EXPECT_TRUE(view->selectionModel()->isSelected(view->Model().IndexOf(list->Tree().GetLast())));
}

// The view takes the states in one walk that counts rows itself: nodes below a
// subtree, after it and at the third level get their own rows, and a node shown
// again after a reset is not left hidden.
TEST_F(TreeViewTest, StatesOfEveryLevelComeBackAfterAReset) {
    // Deep goes to level 2 under Child, and Last goes to level 0, so the tree order is First,
    // Other, Child, Deep, Last.
    Import("Topic: Deep\r\n~level: 2\r\nTopic: Last\r\n");
    TNodeTree& tree = list->Tree();
    ASSERT_EQ(Node("Deep")->Level(), 2);
    list->HideNode(Node("Deep"));
    list->HideNode(Node("Last"));
    tree.SetExpanded(Node("Other"), true);
    tree.SetExpanded(Node("Child"), true);
    tree.SetFocusedNode(Node("Child"));
    list->NewTopic(false);
    // Each node's row must be hidden exactly when the node is not visible, and each node with
    // children must have the expansion its node holds.
    for (TTopicNode* n = tree.GetFirst(); n; n = tree.GetNext(n)) {
        const QModelIndex i = view->Model().IndexOf(n);
        EXPECT_EQ(view->isRowHidden(i.row(), i.parent()), !n->visible) << list->GetTopicName(n);
        if (n->FirstChild()) {
            EXPECT_EQ(view->isExpanded(i), n->expanded) << list->GetTopicName(n);
        }
    }
    // The view's current index follows the tree's focused node after the reset.
    EXPECT_EQ(view->Model().NodeOf(view->currentIndex()), tree.FocusedNode());

    // Last is shown again in the tree only. After the next reset its row must not stay hidden from
    // the earlier state, while Deep remains hidden.
    tree.SetVisible(Node("Last"), true);
    list->NewTopic(false);
    const QModelIndex last = view->Model().IndexOf(Node("Last"));
    EXPECT_FALSE(view->isRowHidden(last.row(), last.parent()));
    const QModelIndex deep = view->Model().IndexOf(Node("Deep"));
    EXPECT_TRUE(view->isRowHidden(deep.row(), deep.parent()));
}

// Below the nested levels a topic is a row under its ancestor on the last nested
// level, in tree order: the view never nests deeper, whatever the outline's depth.
// The node tree keeps every level, and states of folded rows still come back.
TEST_F(TreeViewTest, TopicsBelowTheNestedLevelsAreRowsUnderTheLastNestedOne) {
    // Builds a chain L0..L(k-1), each topic one level deeper, then five topics whose levels lie 0
    // to 2 below the last nested level.
    std::string text;
    for (uint32_t level = 0; level < kNestedLevels; ++level)
        text += "Topic: L" + std::to_string(level) + "\r\n~level: " + std::to_string(level) + "\r\n";
    // Names with their levels below the last nested one.
    const std::pair<const char*, uint32_t> below[] = {{"A", 0}, {"A1", 1}, {"A2", 2}, {"B", 0}, {"B1", 1}};
    for (auto& [name, depth] : below)
        text += std::string("Topic: ") + name + "\r\n~level: " + std::to_string(kNestedLevels + depth) + "\r\n";
    list->isImporting = true;  // names stay as they come in a tree this large
    Import(text);
    TNodeTreeModel& model = view->Model();
    // The node tree keeps the true depth: A2 sits two levels below the last nested level, with A1
    // as its parent.
    ASSERT_EQ(Node("A2")->Level(), kNestedLevels + 2);
    ASSERT_EQ(Node("A2")->Parent(), Node("A1"));
    const QModelIndex anchor = model.IndexOf(Node("L" + std::to_string(kNestedLevels - 1)));
    // All five deeper topics become flat rows under L(k-1) in tree order: A, A1, A2, B, B1.
    ASSERT_EQ(model.rowCount(anchor), 5);
    for (int row = 0; row < 5; ++row) {
        const QModelIndex i = model.index(row, 0, anchor);
        TTopicNode* n = model.NodeOf(i);
        ASSERT_TRUE(n);
        EXPECT_EQ(list->GetTopicName(n), below[row].first);
        // IndexOf and NodeOf round-trip for each flat row; each row has the anchor as parent, no
        // child rows, and the never-has-children flag.
        EXPECT_EQ(model.IndexOf(n), i);
        EXPECT_EQ(model.parent(i), anchor);
        EXPECT_EQ(model.rowCount(i), 0);
        EXPECT_TRUE(model.flags(i) & Qt::ItemNeverHasChildren);
    }
    list->HideNode(Node("A1"));
    list->SelectNode(Node("B1"));
    list->NewTopic(false);  // goes after B1, selected; a reset: the states come back
    const QModelIndex a1 = model.IndexOf(Node("A1"));
    EXPECT_TRUE(view->isRowHidden(a1.row(), a1.parent()));
    TTopicNode* added = list->Tree().FocusedNode();
    ASSERT_TRUE(added && added->Parent() == Node("B"));
    const QModelIndex shown = model.IndexOf(added);
    // The new topic is a child of B placed after B1, so it becomes the sixth flat row, row 5,
    // under the anchor.
    EXPECT_EQ(shown.row(), 5);
    EXPECT_TRUE(view->selectionModel()->isSelected(shown));
    // Scrolling to the new flat row gives it a valid rectangle, so it can be reached on screen.
    view->scrollTo(shown);
    EXPECT_TRUE(view->visualRect(shown).isValid());
}

// The column is as wide as the widest row on screen and never narrower than the
// viewport; the horizontal bar shows only while a row is wider, never covers the
// current row, and a focused row's name is brought into view by just enough.
TEST_F(TreeViewTest, TheTreeScrollsSidewaysToTheFocusedName) {
    std::string text;
    // Thirty flat rows make the list taller than the viewport. The "Deep topic" chain goes one
    // level deeper per topic, so the last one is indented 11 levels.
    for (int i = 0; i < 30; ++i) text += "Topic: Row " + std::to_string(i) + "\r\n";
    for (int i = 0; i < 12; ++i) text += "Topic: Deep topic " + std::to_string(i) + "\r\n~level: " + std::to_string(i) + "\r\n";
    Import(text);
    QHeaderView* column = view->header();
    QScrollBar* bar = view->horizontalScrollBar();
    // Selects and focuses a node, then runs events twice so that work queued during the first pass
    // also runs before the checks.
    auto focus = [&](TTopicNode* n) {
        list->SelectNode(n);
        list->FocusNode(n);
        QApplication::processEvents();
        QApplication::processEvents();
    };
    // The name's span in the viewport.
    auto name = [&](TTopicNode* n) {
        const QModelIndex i = view->Model().IndexOf(n);
        const QRect row = view->visualRect(i);
        // The span runs from the row's left edge to that edge plus the size hint's width for the
        // row.
        return std::pair{row.left(), row.left() + view->sizeHintForIndex(i).width()};
    };
    focus(Node("First"));
    // With only short rows around First on screen, the column is exactly the viewport's width and
    // no horizontal bar shows.
    EXPECT_EQ(column->sectionSize(0), view->viewport()->width());
    EXPECT_FALSE(bar->isVisible());

    TTopicNode* deep = Node("Deep topic 11");
    focus(deep);
    ASSERT_TRUE(bar->isVisible());
    const QRect row = view->visualRect(view->Model().IndexOf(deep));
    // The focused deep row lies wholly within the viewport, so the horizontal bar does not cover
    // it.
    EXPECT_GE(row.top(), 0);
    EXPECT_LE(row.bottom(), view->viewport()->rect().bottom());
    EXPECT_EQ(name(deep).second, view->viewport()->width());  // just enough
    // The column, in content coordinates, reaches at least to the scrolled name's right end.
    EXPECT_GE(column->sectionSize(0), name(deep).second + view->horizontalScrollBar()->value());

    // A name already in view keeps the sideways place.
    const int x = bar->value();
    // The parent's name is already visible at the current offset, so focusing it leaves the bar's
    // value unchanged.
    focus(deep->Parent());
    EXPECT_EQ(bar->value(), x);
    EXPECT_GE(name(deep->Parent()).first, 0);

    // Back at First the scroll returns to 0, the column shrinks to the viewport, and the bar hides
    // again.
    focus(Node("First"));
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(column->sectionSize(0), view->viewport()->width());
    EXPECT_FALSE(bar->isVisible());
}

// A reset that brings a larger list font and opens a deep row: the column is
// fitted to the rows as they are once the states are in, not as they were.
TEST_F(TreeViewTest, TheColumnFitsTheRowsAfterAResetWithAnotherFont) {
    std::string text;
    for (int i = 0; i < 8; ++i) text += "Topic: Deep topic " + std::to_string(i) + "\r\n~level: " + std::to_string(i) + "\r\n";
    Import(text);
    TTopicNode* deep = Node("Deep topic 7");
    list->Tree().ExpandAncestors(deep);
    // The list font uses the view's family at 6 points larger; the reset applies it to the view.
    list->fontName = view->font().family().toStdString();
    list->fontSize = view->font().pointSize() + 6;
    list->NewTopic(false);  // a structure change resets the view
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(view->font().pointSize(), list->fontSize);
    const QModelIndex i = view->Model().IndexOf(deep);
    const QRect row = view->visualRect(i);
    ASSERT_TRUE(row.isValid());
    // The expected width is the larger of the viewport width and the deep row's right edge in
    // content coordinates: its left edge plus the scroll offset plus its hint width.
    EXPECT_EQ(view->header()->sectionSize(0),
              std::max(view->viewport()->width(),
                       row.left() + view->horizontalScrollBar()->value() + view->sizeHintForIndex(i).width()));
}

// A name of any length stays whole in the document and the editor; the row shows
// its head only.
TEST_F(TreeViewTest, ALongNameShowsItsHeadAndStaysWhole) {
    // Builds a name of over 200000 characters from "wordN " pieces, with X added last so that the
    // tail can be checked.
    std::string name;
    while (name.size() < 200000) name += "word" + std::to_string(name.size()) + ' ';
    Import("Topic: " + name + "X\r\n");
    const std::string stored = name + "X";
    TTopicNode* node = list->Tree().GetLast();
    ASSERT_EQ(list->GetTopicName(node), stored);
    const QModelIndex i = view->Model().IndexOf(node);
    // The display role gives only the first kShownNameLength characters; the edit role keeps the
    // full length.
    EXPECT_EQ(view->Model().data(i, Qt::DisplayRole).toString().toStdString(), stored.substr(0, kShownNameLength));
    EXPECT_EQ(view->Model().data(i, Qt::EditRole).toString().size(), static_cast<qsizetype>(stored.size()));
    view.reset();
    // After a reopen the whole name, ending in X, is still stored.
    Reopen();
    EXPECT_EQ(list->GetTopicName(list->Tree().GetLast()), stored);
}

// Leaves tell the view they have no children, so it skips them when it lays
// out rows; a leaf that gains a child shows it, with the expansion its node holds.
TEST_F(TreeViewTest, ALeafThatGainsAChildOpensLikeAnyParent) {
    TTopicNode* first = Node("First");
    // First has no children and carries the never-has-children flag; Other, which has Child, does
    // not.
    EXPECT_TRUE(view->Model().flags(view->Model().IndexOf(first)) & Qt::ItemNeverHasChildren);
    EXPECT_FALSE(view->Model().flags(view->Model().IndexOf(Node("Other"))) & Qt::ItemNeverHasChildren);
    // The node's expanded flag is set before it gains a child, so the view must take the expansion
    // from the node once the row has children.
    first->expanded = true;
    list->SelectNode(first);
    TTopicNode* child = list->NewTopic(true);
    QApplication::processEvents();
    ASSERT_EQ(child->Parent(), first);
    const QModelIndex index = view->Model().IndexOf(first);
    EXPECT_FALSE(view->Model().flags(index) & Qt::ItemNeverHasChildren);
    EXPECT_TRUE(view->isExpanded(index));
    // Collapsing and expanding in the view write the state back to the node's expanded flag.
    view->collapse(index);
    EXPECT_FALSE(first->expanded);
    view->expand(index);
    EXPECT_TRUE(first->expanded);
    EXPECT_TRUE(view->visualRect(view->Model().IndexOf(child)).isValid());
}

// The frame builds its view before any document is open; the levels must show
// as soon as one with children is, and a flat one shows flat again.
TEST_F(TreeViewTest, IndentFollowsTheDocumentOpenedUnderTheView) {
    // The old view goes first, and the old list is deactivated, before the list is replaced with
    // one that has no open document.
    view.reset();
    list->SetActive(false);
    list = std::make_unique<TVTTopicList>();
    view = std::make_unique<TTopicTreeView>(*list);
    // With no document open the indentation is 0. After Open, Child at level 1 gives 18 and root
    // decorations. Deleting Child leaves a flat outline, so the indentation drops back to 0.
    EXPECT_EQ(view->indentation(), 0);
    Open();
    QApplication::processEvents();
    EXPECT_EQ(view->indentation(), 18);
    EXPECT_TRUE(view->rootIsDecorated());
    list->Tree().DeleteNode(Node("Child"));
    QApplication::processEvents();
    EXPECT_EQ(view->indentation(), 0);
    EXPECT_FALSE(view->rootIsDecorated());
}

TEST_F(TreeViewTest, DragDataNamesNodesOfThisTreeOnly) {
    list->SelectNode(Node("Other"));
    std::unique_ptr<QMimeData> mime(view->MimeForSelection(false));
    EXPECT_EQ(view->NodesFromMime(mime.get()), std::vector<TTopicNode*>{Node("Other")});
    // The text form of the drag data is each node's name followed by CRLF.
    EXPECT_EQ(mime->text(), "Other\r\n");

    TVTTopicList otherList;
    // A view on another list takes no nodes from this drag data.
    TTopicTreeView otherView(otherList);
    EXPECT_TRUE(otherView.NodesFromMime(mime.get()).empty());

    QMimeData forged;
    QByteArray data = mime->data(TopicHandlesMimeType);
    // The handle data starts with a process id up to the first space. Replacing it with the pid
    // plus 1 makes the data look as if it came from another process, so it is rejected.
    data.replace(0, data.indexOf(' '), QByteArray::number(static_cast<qlonglong>(::getpid()) + 1));
    forged.setData(TopicHandlesMimeType, data);
    EXPECT_TRUE(view->NodesFromMime(&forged).empty());
    QMimeData junk;
    // Data with no space-separated fields yields no nodes.
    junk.setData(TopicHandlesMimeType, "12");
    EXPECT_TRUE(view->NodesFromMime(&junk).empty());
}

TEST_F(TreeViewTest, MovingSavesTheOrder) {
    // Moving First after Child places it at Child's level 1 under Other, and the new order
    // survives a reopen.
    list->MoveTopicNodes({Node("First")}, Node("Child"), TAttachMode::After);
    EXPECT_EQ(Outline(), "Other0 Child1 First1");
    view.reset();
    Reopen();
    EXPECT_EQ(Outline(), "Other0 Child1 First1");
}

TEST(KeywordsListView, KeywordWithoutTargetsIsRedWithHint) {
    TVTKeywordsList keywords;
    // Adds two top-level keywords directly to the tree; only "Used" gets a non-empty targets text.
    TTopicNode* bare = keywords.Tree().AddChild(nullptr);
    bare->keyword = "Bare";
    TTopicNode* used = keywords.Tree().AddChild(nullptr);
    used->keyword = "Used";
    used->targets = "500~\r\n";
    TKeywordsListView view(keywords);
    const QModelIndex b = view.Model().IndexOf(bare);
    const QModelIndex u = view.Model().IndexOf(used);
    EXPECT_EQ(view.Model().data(b, Qt::DisplayRole).toString(), "Bare");
    EXPECT_EQ(view.Model().data(b, Qt::ToolTipRole).toString(), "This keyword has no targets.");
    // A keyword without targets is drawn pure red with a hint; one with targets leaves both roles
    // unset.
    EXPECT_EQ(view.Model().data(b, Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
    EXPECT_FALSE(view.Model().data(u, Qt::ToolTipRole).isValid());
    EXPECT_FALSE(view.Model().data(u, Qt::ForegroundRole).isValid());
    // Once its node is deleted, the old index gives no display data.
    keywords.Tree().DeleteNode(bare);
    EXPECT_FALSE(view.Model().data(b, Qt::DisplayRole).isValid());
}

TEST(KeywordsListView, TypingGoesToTheFirstKeywordTheListsSearchMatches) {
    TVTKeywordsList keywords;
    std::vector<TTopicNode*> nodes;
    for (const char* word : {"apple", "apricot", "banana"}) {
        nodes.push_back(keywords.Tree().AddChild(nullptr));
        nodes.back()->keyword = word;
    }
    // A text longer than a keyword finds it, where a prefix search finds nothing.
    TKeywordsListView view(keywords);
    // Starting at banana keeps the search from succeeding just by staying put.
    view.setCurrentIndex(view.Model().IndexOf(nodes[2]));
    view.keyboardSearch("apples");
    EXPECT_EQ(view.NodeAt(view.currentIndex()), nodes[0]);
    // Keys typed one after another add up.
    TKeywordsListView typed(keywords);
    typed.setCurrentIndex(typed.Model().IndexOf(nodes[2]));
    // Only presses are sent. The typed text "apr" adds up and reaches apricot, while "a" alone
    // would stop at apple.
    for (const QChar c : QStringLiteral("apr")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&typed, &press);
    }
    EXPECT_EQ(typed.NodeAt(typed.currentIndex()), nodes[1]);
}

}  // namespace
}  // namespace topics::testing_topics

namespace topics::testing_topics {
namespace {

TEST_F(TreeViewTest, IncrementalSearchSkipsHiddenTopics) {
    // The search ignores case: "OTH" reaches Other.
    view->keyboardSearch("OTH");
    EXPECT_EQ(view->Model().NodeOf(view->currentIndex()), Node("Other"));
    // With Other hidden, searching "oth" from First finds no visible match, so the current row
    // stays on First.
    list->HideNode(Node("Other"));
    view->setCurrentIndex(view->Model().IndexOf(Node("First")));
    view->keyboardSearch("");  // a new search text
    view->keyboardSearch("oth");
    EXPECT_EQ(view->Model().NodeOf(view->currentIndex()), Node("First"));
    // A search text longer than the name, "firstly", still matches First, as with keywords.
    EXPECT_TRUE(list->MatchesIncrementalSearch(Node("First"), "firstly"));
}

// Qt hands the view one typed key at a time; keys typed one after another make
// one search text: "fo" names no topic, where the key o alone would find Other.
TEST_F(TreeViewTest, TypedKeysAddUpToOneSearchText) {
    // Starting at Child makes a move to First visible; o alone would reach Other.
    view->setCurrentIndex(view->Model().IndexOf(Node("Child")));
    for (const QChar c : QStringLiteral("fo")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(view.get(), &press);
    }
    EXPECT_EQ(view->Model().NodeOf(view->currentIndex()), Node("First"));
}

TEST_F(TreeViewTest, LinkTopicIconsAreLookedUpOnce) {
    // Writes a real file so a jump to it can resolve later in the test.
    const std::string target = dir.file("a.txt");
    testing_support::WriteFileBytes(target, "x");
    std::string jump;
    int asked = 0;
    list->OnNeedImageIndex = [&](TTopicNode*, int& index) {
        ++asked;
        index = 2;
    };
    list->onNeedJumpText = [&](TTopicNode*) { return jump; };
    TTopicNode* node = Node("Other");
    const QModelIndex index = view->Model().IndexOf(node);
    view->Model().data(index, Qt::DecorationRole);
    view->Model().data(index, Qt::DecorationRole);
    // With an empty jump text, each decoration request asks OnNeedImageIndex again.
    EXPECT_EQ(asked, 2);  // an empty target keeps asking
    jump = dir.file("missing.txt") + "::Topic";
    view->Model().data(index, Qt::DecorationRole);
    // A jump to a missing file stores -1, and that result is kept: the next request does not ask
    // again, so the count stays at 3.
    EXPECT_EQ(node->imageIndex, -1);
    view->Model().data(index, Qt::DecorationRole);
    EXPECT_EQ(asked, 3);
    node = Node("First");
    jump = target;
    // For an existing target the stored index is non-zero, and an icon comes back only when that
    // index is positive.
    const QVariant icon = view->Model().data(view->Model().IndexOf(node), Qt::DecorationRole);
    EXPECT_NE(node->imageIndex, 0);
    EXPECT_EQ(icon.isValid(), node->imageIndex > 0);
}

TEST_F(TreeViewTest, RepaintsWhileAnImportRunsStaySafe) {
    int calls = 0;
    // The progress handler repaints the viewport and runs events in the middle of the import, so
    // painting happens while the tree is changing.
    list->onShowProgressEvent = [&](int, int) {
        ++calls;
        view->viewport()->repaint();
        QApplication::processEvents();
        return true;
    };
    // Deleting First leaves Other and Child before the 50 topics are imported at levels cycling 0,
    // 1, 2.
    list->DeleteTopicNodes({Node("First")});
    std::string text;
    for (int i = 0; i < 50; ++i) text += "Topic: T" + std::to_string(i) + "\r\n~level: " + std::to_string(i % 3) + "\r\n";
    Import(text);
    // Progress is reported once per imported topic, the top-level rows match the tree's top count,
    // and all 50 imported topics end up selected.
    EXPECT_EQ(calls, 50);
    EXPECT_EQ(view->Model().rowCount(), static_cast<int>(list->Tree().TopCount()));
    EXPECT_EQ(view->selectionModel()->selectedIndexes().size(), 50);
}

}  // namespace
}  // namespace topics::testing_topics

namespace topics::testing_topics {
namespace {

TEST_F(TopicListFixture, CheckBoxesMarkChecksChanged) {
    // Sets the check-list option while the document's extra options are set up on Open, so the
    // rows become user-checkable.
    list->OnInitExtraOptions = [](TVTTopicList&, const store::Ref<store::INvExtraOptions>& o) {
        o->SetValue("isCheckList", "y");
    };
    Open();
    Import("Topic: A\r\n");
    {
        TTopicTreeView view(*list);
        const QModelIndex a = view.Model().IndexOf(list->Tree().GetFirst());
        EXPECT_EQ(view.Model().data(a, Qt::CheckStateRole).toInt(), Qt::Unchecked);
        EXPECT_TRUE(view.Model().flags(a) & Qt::ItemIsUserCheckable);
        EXPECT_FALSE(list->checksChanged);
        // Checking a row through the model marks checksChanged; SaveTree clears the mark and
        // stores the state, which is read back as Checked after a reopen.
        view.Model().setData(a, Qt::Checked, Qt::CheckStateRole);
        EXPECT_TRUE(list->checksChanged);
        list->SaveTree();
        EXPECT_FALSE(list->checksChanged);
    }
    Reopen();
    EXPECT_EQ(list->Tree().GetFirst()->checkState, TCheckState::Checked);
}

}  // namespace
}  // namespace topics::testing_topics

namespace topics::testing_topics {
namespace {

TEST_F(TopicListFixture, TopicsCopyBetweenTreesWithTheirTexts) {
    Open();
    Import("Topic: A\r\nalpha\r\nmore\r\nTopic: B\r\n~level: 1\r\nbeta\r\nmore\r\nTopic: C\r\n");
    TVTTopicList other;
    Open(other, dir.file("other.varnook"));
    const std::string file = dir.file("other.tmp");
    // The other document gets A and Z from a file imported with "Topic:" as the topic marker.
    testing_support::WriteFileBytes(file, "Topic: A\r\nTopic: Z\r\n");
    other.ImportTopicText(file, nullptr, "Topic:");

    TTopicTreeView sourceView(*list);
    TTopicTreeView targetView(other);
    list->SelectNode(Node("A"));
    std::unique_ptr<QMimeData> mime(sourceView.MimeForSelection(false));
    std::vector<TTopicNode*> nodes;
    // SourceFromMime names the source list and fills in the dragged nodes, while the target view
    // rejects the nodes because they belong to another tree.
    EXPECT_EQ(TTopicTreeView::SourceFromMime(mime.get(), nodes), list.get());
    EXPECT_TRUE(targetView.NodesFromMime(mime.get()).empty());

    // Copying A with its child B before Z renames the clashing A to A.1, keeps B at level 1 under
    // it, and copies the texts.
    other.CopyTopicsFrom(*list, nodes, other.FindNodeByName("Z", nullptr, true), TAttachMode::Before);
    std::string outline;
    for (TTopicNode* n = other.Tree().GetFirst(); n; n = other.Tree().GetNext(n))
        outline += other.GetTopicName(n) + std::to_string(n->Level()) + " ";
    EXPECT_EQ(outline, "A0 A.10 B1 Z0 ");
    TTopicNode* copy = other.FindNodeByName("B", nullptr, true);
    EXPECT_EQ(other.GetTopicText(copy), "beta\r\nmore\r\n");
    // The copy gets its own record in the target document, and the source outline is unchanged.
    EXPECT_NE(copy->recNum, Node("B")->recNum);
    EXPECT_EQ(Outline(), "A0 B1 C0");
    // The other document is closed and opened again to show that the copied text was stored.
    other.SetActive(false);
    Open(other, dir.file("other.varnook"));
    EXPECT_EQ(other.GetTopicText(other.FindNodeByName("A.1", nullptr, true)), "alpha\r\nmore\r\n");
    other.SetActive(false);
}

}  // namespace
}  // namespace topics::testing_topics
