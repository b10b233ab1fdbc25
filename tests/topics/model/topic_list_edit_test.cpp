/*
 * Exercises the topic list's editing operations through a shared fixture that opens a document,
 * imports topics from text and reopens it to check what was stored. Each test drives the list
 * through its public calls, such as new topics, renames, deletes, moves, name lookups, display
 * text, keyword targets and saved list state. Each test then checks the outline, the stored record
 * groups and the messages the fixture's ui collected. Callbacks set on the list record which nodes
 * it reports, and two parameterised tables name their rename and display cases. As the expected
 * outlines show, each entry is a topic name followed directly by its level digit.
 */
#include "store/block_file.h"
#include "topics/model/keywords_list.h"
#include "topics/topic_list_support.h"

namespace topics::testing_topics {
namespace {

using EditTest = TopicListFixture;

TEST_F(EditTest, NewTopicsAppendAndAskForEditing) {
    Open();
    std::vector<TTopicNode*> edited;
    // Every new topic is handed to this callback; returning true lets the edit go ahead, and the
    // vector records the order.
    list->OnStartEditing = [&](TTopicNode* n) {
        edited.push_back(n);
        return true;
    };
    TTopicNode* a = list->NewTopic(false);
    // The second default name is already taken, so it comes out as "New Topic.1" at level 0.
    TTopicNode* b = list->NewTopic(false);
    EXPECT_EQ(Outline(), "New Topic0 New Topic.10");
    EXPECT_EQ(edited, (std::vector<TTopicNode*>{a, b}));
    // Focus follows the most recently created topic.
    EXPECT_EQ(list->Tree().FocusedNode(), b);
    // With true the new topic goes one level down, under the focused b, as "New Topic.2" at level
    // 1.
    TTopicNode* child = list->NewTopic(true);
    // The expected outline puts "Cover" ahead of every other topic with colour 255, while the
    // child made by NewTopic keeps clNone and empty text.
    TTopicNode* top = list->AddNewTopic("Cover", false, false, true);
    EXPECT_EQ(Outline(), "Cover0 New Topic0 New Topic.10 New Topic.21");
    EXPECT_EQ(list->GetItem(top)->GetColor(), 255);
    EXPECT_EQ(list->GetItem(child)->GetColor(), platform::clNone);
    EXPECT_EQ(list->GetTopicText(child), "");
    // Reopening shows the names, order and levels were written to the store, not just held in the
    // tree.
    Reopen();
    EXPECT_EQ(Outline(), "Cover0 New Topic0 New Topic.10 New Topic.21");
}

// One rename case: a label for the test name, the text typed, the name expected afterwards, a
// message expected in ui.told (empty means none), and whether the list should ask to edit again
// instead of reporting the edit.
struct RenameCase {
    const char* name;
    std::string newText;
    std::string result;
    std::string told;
    bool reEdit;
};

class RenameTest : public TopicListFixture, public testing::WithParamInterface<RenameCase> {};

TEST_P(RenameTest, Rename) {
    const RenameCase& c = GetParam();
    Open();
    Import("Topic: First\r\nTopic: Other\r\n");
    TTopicNode* node = Node("First");
    TTopicNode* reEdit = nullptr;
    TTopicNode* edited = nullptr;
    list->OnReEditRequested = [&](TTopicNode* n) { reEdit = n; };
    list->OnTopicNameEdited = [&](TTopicNode* n) { edited = n; };
    // Drop whatever Open and Import reported so only messages from the rename are checked.
    ui.told.clear();
    list->TopicRenamed(node, c.newText);
    EXPECT_EQ(list->GetTopicName(node), c.result);
    EXPECT_EQ(list->GetItem(node)->GetItemName(), c.result);
    EXPECT_EQ(reEdit == node, c.reEdit);
    // Exactly one of the two callbacks is expected to fire: re-edit on a rejected name,
    // name-edited otherwise.
    EXPECT_EQ(edited == node, !c.reEdit);
    if (c.told.empty()) EXPECT_TRUE(ui.told.empty());
    else EXPECT_TRUE(ui.ToldContains(c.told));
}

// Blanks are rejected and keep "First". "::" is kept but warned about. "other" clashes with
// "Other" regardless of case and gets ".1". Renaming to its own name also gets ".1", since "First"
// is still taken. Only the trimmed first line of multi-line text is used.
INSTANTIATE_TEST_SUITE_P(
    Table, RenameTest,
    testing::Values(
        RenameCase{"Plain", " Second ", "Second", "", false},
        RenameCase{"Blanks", "   ", "First", "The name can't be all blanks or empty name.", true},
        RenameCase{"Separator", "A::B", "A::B",
                   "WARNING: The topic name contains the character combination \"::\" which will not work properly "
                   "with certain types of Jump links.",
                   false},
        RenameCase{"TakenName", "other", "other.1", "", false},
        RenameCase{"OwnName", "First", "First.1", "", false},
        RenameCase{"FirstLine", "  Line one\r\nLine two", "Line one", "", false}),
    [](const testing::TestParamInfo<RenameCase>& info) { return std::string(info.param.name); });

TEST_F(EditTest, DeleteRemovesItemAndTextRecordsOfTheSubtree) {
    Open();
    // B sits at level 1 under A, so deleting A must take B with it while C stays.
    Import("Topic: A\r\na\r\nTopic: B\r\n~level: 1\r\nb\r\nTopic: C\r\nc\r\n");
    std::vector<std::string> told;
    list->OnTopicBeingDeleted = [&](TTopicNode* n) { told.push_back(list->GetTopicName(n)); };
    const uint32_t c = Node("C")->recNum;
    const uint32_t cText = static_cast<uint32_t>(list->GetItem(Node("C"))->GetDataObjectId());
    list->DeleteTopicNodes({Node("A")});
    // The callback sees the child before its parent.
    EXPECT_EQ(told, (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(Outline(), "C0");
    // Only C's item record and its text record are left in their groups.
    EXPECT_EQ(Group(store::kGroupItem), std::vector<int32_t>{static_cast<int32_t>(c)});
    EXPECT_EQ(Group(store::kGroupText), std::vector<int32_t>{static_cast<int32_t>(cText)});
    Reopen();
    EXPECT_EQ(Outline(), "C0");
    EXPECT_TRUE(ui.told.empty());
}

TEST_F(EditTest, MissingTextAsksBeforeSubstitutingAnEmptyOne) {
    Open();
    Import("Topic: A\r\nsome text\r\nmore\r\n");
    TTopicNode* a = list->Tree().GetFirst();
    const int32_t textId = list->GetItem(a)->GetDataObjectId();
    // Removing the text object leaves the item pointing at a record that no longer exists.
    list->theKWODB()->UncacheAndDelete(textId);
    // Answering No makes the read fail with EBlockNotFoundError after exactly one question.
    ui.answers = {platform::ModalResult::No};
    EXPECT_THROW(list->GetTopicText(a), store::EBlockNotFoundError);
    ASSERT_EQ(ui.asked.size(), 1u);
    EXPECT_EQ(ui.asked[0],
              "ATTENTION! There is some problem in this file. The topic data is not found for the topic \"A.\" Do you "
              "want to substitute an empty topic data instead?");
    // Answering Yes substitutes empty text stored under a new, existing object id.
    ui.answers = {platform::ModalResult::Yes};
    EXPECT_EQ(list->GetTopicText(a), "");
    const int32_t newId = list->GetItem(a)->GetDataObjectId();
    EXPECT_NE(newId, textId);
    EXPECT_TRUE(list->theKWODB()->ObjectExists(newId));
}

// One display case: a label, the stored topic name, whether numbering is switched on, and the text
// expected on screen.
struct DisplayCase {
    const char* name;
    std::string stored;
    bool numbered;
    std::string shown;
};

class DisplayTest : public TopicListFixture, public testing::WithParamInterface<DisplayCase> {};

TEST_P(DisplayTest, DisplayText) {
    const DisplayCase& c = GetParam();
    // The option is set in the extra-options hook, before Open, so the list reads it as it opens.
    list->OnInitExtraOptions = [&](TVTTopicList&, const store::Ref<store::INvExtraOptions>& o) {
        o->SetValue("isNumberedList", c.numbered ? "y" : "n");
    };
    Open();
    // The tree is printcover, One, Two, Three at level 0, then "a" and the case's topic at level 1
    // under Three. With numbering on, printcover is not counted, so Three is 3 and the last node
    // is 3.2.
    Import("Topic: printcover\r\nTopic: One\r\nTopic: Two\r\nTopic: Three\r\nTopic: a\r\n~level: 1\r\nTopic: " +
           c.stored + "\r\n~level: 1\r\n");
    TTopicNode* node = list->Tree().GetLast();
    EXPECT_EQ(list->GetDisplayText(node, false), c.shown);
    EXPECT_EQ(list->GetDisplayText(list->Tree().GetFirst(), false), "printcover");
}

// A trailing ".4" is cut before numbering. A jumpfile prefix is stripped in either case, showing
// the path. "~." names are shown unnumbered. A bare prefix stays as is. "Version 2.5" loses its
// last dot and what follows.
INSTANTIATE_TEST_SUITE_P(
    Table, DisplayTest,
    testing::Values(DisplayCase{"NumberedSecondChild", "Child", true, "3.2  Child"},
                    DisplayCase{"NumberedSuffixCut", "Child.4", true, "3.2  Child"},
                    DisplayCase{"LinkTopic", "~~JUMPFILE c:\\docs\\a.pdf", false, "c:\\docs\\a.pdf"},
                    DisplayCase{"LinkTopicLowerCase", "~~jumpfile x", false, "x"},
                    DisplayCase{"Unnumbered", "~.aside", true, "~.aside"},
                    DisplayCase{"OnlyPrefix", "~~JUMPTXT", false, "~~JUMPTXT"},
                    DisplayCase{"Suffix", "Version 2.5", false, "Version 2"}),
    [](const testing::TestParamInfo<DisplayCase>& info) { return std::string(info.param.name); });

TEST_F(EditTest, KeywordIndexOverTheTopicList) {
    Open();
    Import("Topic: Alpha\r\nTopic: Beta\r\n");
    TVTKeywordsList keywords;
    // "key" and "Key" land on one keyword, so its node k collects both targets.
    TTopicNode* k = keywords.AddKeyword(*list, "key", "Alpha::3");
    keywords.AddKeyword(*list, "Key", "beta");
    std::string text;
    keywords.ListTargets(*list, k, text, false);
    // The first target keeps its "::3" tail, and "beta" is listed under the topic's own spelling
    // "Beta".
    EXPECT_EQ(text, "Alpha::3\r\nBeta\r\n");
    // A target naming no existing topic is refused with an exception.
    EXPECT_THROW(keywords.AddKeyword(*list, "key", "Gamma"), platform::Exception);
    list->DeleteTopicNodes({Node("Alpha"), Node("Beta")});
    // Deleting the target topics also empties the keyword's target list.
    keywords.ListTargetsByKeyword(*list, "KEY", text, true);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(TVTKeywordsList::HasNoTargets(k));
}

// Name lookups go through an index by folded name: it follows new, renamed,
// deleted and moved topics, slots that deleted topics free for new ones, and
// trees large enough to grow it several times.
TEST_F(EditTest, NameLookupsFollowEveryChange) {
    Open();
    std::string text;
    // From the thousandth topic on, an import keeps names as they come.
    for (int i = 0; i < 1000; ++i) text += "Topic: T" + std::to_string(i) + "\r\n";
    text += "Topic: Note\r\nTopic: Note\r\nTopic: Other\r\n";
    // Import 1000 numbered topics plus two Notes, then sample every 37th name in lower case to
    // show lookups ignore case.
    list->isImporting = true;
    Import(text);
    for (int i = 0; i < 1000; i += 37) {
        TTopicNode* n = list->FindNodeByName("t" + std::to_string(i), nullptr, false);
        ASSERT_NE(n, nullptr) << i;
        EXPECT_EQ(list->GetTopicName(n), "T" + std::to_string(i));
    }
    EXPECT_EQ(list->FindNodeByName("T1000", nullptr, false), nullptr);

    // Two Notes: the first in tree order wins.
    TTopicNode* first = Node("NOTE");
    ASSERT_NE(first, nullptr);
    TTopicNode* second = list->FindNodeByName("note", first, false);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // Moving the second Note before the first tree node makes it first in tree order, so the plain
    // lookup now returns it.
    list->MoveTopicNodes({second}, list->Tree().GetFirst(), TAttachMode::Before);
    EXPECT_EQ(Node("Note"), second);
    // The rename frees "Note" for the remaining one and files the node under its new name.
    list->TopicRenamed(second, "Renamed");
    EXPECT_EQ(Node("Note"), first);
    EXPECT_EQ(Node("renamed"), second);
    list->DeleteTopicNodes({first, Node("T5"), Node("T6")});
    EXPECT_EQ(Node("Note"), nullptr);
    EXPECT_EQ(Node("T5"), nullptr);
    // New topics take the freed slots; their names are found, the old ones not.
    TTopicNode* again = list->AddNewTopic("Note", false, false, false);
    TTopicNode* more = list->AddNewTopic("T5x", false, false, true);
    EXPECT_EQ(Node("note"), again);
    EXPECT_EQ(Node("t5X"), more);
    EXPECT_EQ(Node("T6"), nullptr);
    EXPECT_EQ(list->GetTopicName(again), "Note");
}

// Before the name index is built a lookup reads the items up to its topic only;
// either way the answer is the first node in tree order with the name.
TEST_F(EditTest, ALookupBeforeTheIndexStopsAtItsTopic) {
    // Reopen leaves the last node's name unread, as the nameKnown check confirms.
    Open();
    Import("Topic: A\r\nTopic: B\r\nTopic: C\r\nTopic: D\r\n");
    Reopen();
    TTopicNode* first = list->Tree().GetFirst();
    TTopicNode* last = list->Tree().GetLast();
    TTopicNode* b = list->FindNodeByName("b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(list->GetTopicName(b), "B");
    EXPECT_FALSE(last->nameKnown);
    // Setting the name by hand gives a duplicate the index has not seen yet.
    last->name = "A";  // two topics of one name
    last->nameKnown = true;
    for (int pass = 0; pass < 2; ++pass) {  // before the index is complete, then from it
        EXPECT_EQ(list->FindNodeByName("a"), first) << pass;
        EXPECT_EQ(list->FindNodeByName("A", first, false), last) << pass;
        // Starting after b, no other B exists; the walk reaching the end is what completes the
        // index for the second pass.
        EXPECT_EQ(list->FindNodeByName("B", b, false), nullptr) << pass;  // a walk to the end completes it
    }
}

// The name index read ahead in steps finds what a lookup in one go finds, also
// after the next node to read is deleted, and keeps up with later renames.
TEST_F(EditTest, NamesReadAheadInStepsServeLookups) {
    Open();
    Import("Topic: A\r\nTopic: B\r\nTopic: C\r\nTopic: D\r\nTopic: E\r\n");
    Reopen();  // an opened document has read no names yet
    // Two steps are not enough for five topics, so the call reports the index as incomplete.
    EXPECT_FALSE(list->IndexNamesAhead(2));
    list->DeleteTopicNodes({Node("C")});  // the next one to read
    list->IndexNamesAhead(1);
    // Once finished, further calls with any step count, even zero, report true.
    EXPECT_TRUE(list->IndexNamesAhead(10));
    EXPECT_TRUE(list->IndexNamesAhead(0));
    for (const char* name : {"A", "b", "D", "E"}) EXPECT_NE(list->FindNodeByName(name), nullptr) << name;
    EXPECT_EQ(list->FindNodeByName("C"), nullptr);
    list->TopicRenamed(Node("E"), "Epsilon");
    EXPECT_NE(list->FindNodeByName("epsilon"), nullptr);
    EXPECT_EQ(list->FindNodeByName("E"), nullptr);
}

TEST_F(EditTest, FindingAndHiding) {
    Open();
    Import("Topic: A\r\nTopic: B\r\nTopic: C\r\n");
    TTopicNode* b = Node("b");
    ASSERT_NE(b, nullptr);
    // A lookup starting from b skips b itself, and there is no other B.
    EXPECT_EQ(list->FindNodeByName("B", b, false), nullptr);
    EXPECT_EQ(list->FindNodeByRecNum(b->recNum), b);
    list->HideNode(b);
    // Hiding an already hidden node does not count it twice.
    list->HideNode(b);
    EXPECT_EQ(list->hiddenCount, 1);
    EXPECT_EQ(list->GetNextShownNode(Node("A")), Node("C"));
    EXPECT_EQ(list->GetPrevShownNode(Node("C")), Node("A"));
    // Before any SelectNode the last imported topic counts as last selected; SelectNode also moves
    // focus.
    EXPECT_EQ(list->LastSelectedNode(), Node("C"));
    list->SelectNode(Node("A"));
    EXPECT_EQ(list->LastSelectedNode(), Node("A"));
    EXPECT_EQ(list->Tree().FocusedNode(), Node("A"));
}

}  // namespace
}  // namespace topics::testing_topics

namespace topics::testing_topics {
namespace {

TEST_F(EditTest, KeywordIndexKeptInItsRecords) {
    Open();
    Import("Topic: Alpha\r\nTopic: Beta\r\n");
    TVTKeywordsList keywords;
    // The keywords are separated by "; ", and both get Beta as their target.
    keywords.AddKeywords(*list, "zeta; alpha", false, "Beta");
    list->theKWODB()->SaveTree(keywords, store::kRecKeywordTree);
    Reopen();
    TVTKeywordsList loaded;
    list->theKWODB()->LoadTree(loaded, store::kRecKeywordTree, "Keywords");
    ASSERT_EQ(loaded.Tree().TotalCount(), 2u);
    // The loaded tree holds two keywords, and the first reads "Alpha" although it was given as
    // "alpha".
    EXPECT_EQ(loaded.Tree().GetFirst()->keyword, "Alpha");
    std::string text;
    loaded.ListTargetsByKeyword(*list, "zeta", text, true);
    EXPECT_EQ(text, "Beta\r\n");
}

}  // namespace
}  // namespace topics::testing_topics

namespace topics::testing_topics {
namespace {

TEST_F(EditTest, SaveListStateWritesTopIndexAndOpenItems) {
    Open();
    Import("Topic: A\r\nTopic: B\r\nTopic: C\r\n");
    auto misc = list->GetListMisc();
    // The stale value shows that SaveListState rewrites the selection list and leaves it empty
    // here.
    misc->SetListOfSelItems("stale");
    list->Tree().SetTopNode(Node("B"));
    list->SaveListState(misc);
    EXPECT_EQ(misc->GetListOfSelItems(), "");
    // B is the second row, so the saved top index is 1; with no top node UINT32_MAX is written.
    EXPECT_EQ(misc->GetTopIndex(), 1u);
    list->Tree().SetTopNode(nullptr);
    misc->SetRestoreFlag(true);
    list->SaveListState(misc);
    EXPECT_EQ(misc->GetTopIndex(), UINT32_MAX);
    EXPECT_EQ(misc->GetListOfOpenItems(), "");
}

TEST_F(EditTest, ListColourPicksUnfocusedSelectionColour) {
    // A dark list colour gives white for the unfocused selection, a light one gives 0xFFFF00.
    list->SetListColor(0x202020);
    EXPECT_EQ(list->unfocusedSelectionColor, 0xFFFFFF);
    list->SetListColor(0xF0F0F0);
    EXPECT_EQ(list->unfocusedSelectionColor, 0xFFFF00);
    list->OnInitExtraOptions = [](TVTTopicList&, const store::Ref<store::INvExtraOptions>& o) {
        // Once Open has loaded the "listUSColor" option, its value 4660 overrides the computed
        // colour.
        o->SetValue("listUSColor", "4660");
    };
    Open();
    list->SetListColor(0x202020);
    EXPECT_EQ(list->unfocusedSelectionColor, 4660);
}

TEST_F(EditTest, MissingOlderFormatFileIsRefused) {
    // The older-format file name points at a file that does not exist, so activation throws and
    // the list stays inactive.
    list->VKNFileName = dir.file("old.vkn");
    list->SetODBFileName(doc);
    EXPECT_THROW(list->SetActive(true), platform::Exception);
    EXPECT_FALSE(list->Active());
    // The new document made for it goes with the failed open.
    EXPECT_FALSE(std::filesystem::exists(doc));
}

}  // namespace
}  // namespace topics::testing_topics
