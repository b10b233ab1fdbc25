#include <algorithm>

#include "store/block_file.h"
#include "store/nv_records.h"
#include "store/recovery_log.h"
#include "store/tree_stream.h"
#include "platform/core/le_bytes.h"
#include "topics/topic_list_support.h"

namespace topics::testing_topics {
namespace {

// An item of an old document: its first flag and the index of its next item
// (-1: none, 99: a record that does not exist).
struct LegacyItem {
    std::string name;
    bool first;
    int next;
};

void MakeLegacyDocument(const std::string& path, const std::vector<LegacyItem>& items) {
    store::TKWODB db;
    db.Open(path, true, store::kFirstObjectRecNum);
    {
        std::vector<ItemRef> made;
        for (const LegacyItem& spec : items) {
            ItemRef item = db.NewObject<store::TNvListItem>(store::kGroupItem).As<store::INvListItem>();
            item->SetItemName(spec.name);
            item->SetIsFirstFlag(spec.first);
            item->Save();
            made.push_back(item);
        }
        for (size_t i = 0; i < items.size(); ++i) {
            const int next = items[i].next;
            made[i]->SetNextObjectId(next < 0 ? 0 : next == 99 ? 9999 : made[static_cast<size_t>(next)]->GetRecNum());
            made[i]->Save();
        }
    }
    db.Close();
}

struct LegacyCase {
    const char* name;
    std::vector<LegacyItem> items;
    std::string outline;  // "" when the order is corrupt
    std::string logLine;
};

class LegacyOrderTest : public TopicListFixture, public testing::WithParamInterface<LegacyCase> {};

TEST_P(LegacyOrderTest, WalkOrRepair) {
    const LegacyCase& c = GetParam();
    MakeLegacyDocument(doc, c.items);
    store::TakeLogText();
    if (!c.outline.empty()) {
        Open();
        EXPECT_EQ(Outline(), c.outline);
        EXPECT_TRUE(ui.asked.empty());
        return;
    }
    // Declined: the document stays closed.
    ui.answers = {platform::ModalResult::No};
    try {
        Open();
        FAIL();
    } catch (const ETopicListCorrupt& e) {
        EXPECT_STREQ(e.what(), "Topic list corrupted. Try recovery.");
    }
    EXPECT_FALSE(list->Active());
    ASSERT_EQ(ui.asked.size(), 1u);
    EXPECT_NE(ui.asked[0].find("Do you want to proceed with the recovery attempt?"), std::string::npos);

    // Accepted: flat in listing order, links rewritten, report with the log.
    list = std::make_unique<TVTTopicList>();
    ui.answers = {platform::ModalResult::Yes};
    Open();
    std::string flat;
    for (const LegacyItem& item : c.items) flat += (flat.empty() ? "" : " ") + item.name + "0";
    EXPECT_EQ(Outline(), flat);
    EXPECT_TRUE(ui.ToldContains("Recovery was successful."));
    EXPECT_TRUE(ui.ToldContains(c.logLine));
    const auto items = Group(store::kGroupItem);
    for (size_t i = 0; i < items.size(); ++i) {
        ItemRef item = list->GetItemByRecNum(static_cast<uint32_t>(items[i]));
        EXPECT_EQ(item->GetIsFirstFlag(), i == 0);
        EXPECT_EQ(item->GetNextObjectId(), i + 1 < items.size() ? items[i + 1] : 0);
    }
    Reopen();
    EXPECT_EQ(Outline(), flat);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LegacyOrderTest,
    testing::Values(
        LegacyCase{"Chain", {{"C", false, -1}, {"A", true, 2}, {"B", false, 0}}, "A0 B0 C0", ""},
        LegacyCase{"TwoFirstsLinked", {{"A", true, -1}, {"B", true, 0}}, "B0 A0", ""},
        LegacyCase{"TwoFirstsLinkedOtherWay", {{"A", true, 1}, {"B", true, -1}}, "A0 B0", ""},
        LegacyCase{"TwoFirstsUnlinked", {{"A", true, -1}, {"B", true, -1}}, "", "2 non-correctable first records found"},
        LegacyCase{"NoFirst", {{"A", false, -1}}, "", "No first record found"},
        LegacyCase{"SelfLink", {{"A", true, 0}, {"B", false, -1}}, "", "Recursive next pointer found for \"A\""},
        LegacyCase{"TwoItemCycle", {{"A", true, 1}, {"B", false, 0}}, "", "Recursive next pointer found for \"B\""},
        LegacyCase{"DanglingLink", {{"A", true, 99}}, "", "Block not found when fetching item next to \"A\""}),
    [](const testing::TestParamInfo<LegacyCase>& info) { return std::string(info.param.name); });

TEST_F(LegacyOrderTest, TwoFirstsLinkedClearsTheLoser) {
    MakeLegacyDocument(doc, {{"A", true, -1}, {"B", true, 0}});
    Open();
    EXPECT_FALSE(list->GetItem(Node("A"))->GetIsFirstFlag());
    EXPECT_TRUE(list->GetItem(Node("B"))->GetIsFirstFlag());
}

TEST_F(LegacyOrderTest, CorruptReadOnlyDocumentIsNotRepaired) {
    MakeLegacyDocument(doc, {{"A", true, 0}});
    list->isForcedReadOnly = true;
    EXPECT_THROW(Open(), ETopicListCorrupt);
    EXPECT_TRUE(ui.asked.empty());
    EXPECT_TRUE(ui.ToldContains("This file is corrupted and needs to be fixed using Varnook Organizer."));
}

using OrderTest = TopicListFixture;

TEST_F(OrderTest, EmptyDocumentOpensQuietly) {
    MakeLegacyDocument(doc, {});
    Open();
    EXPECT_EQ(list->Tree().TotalCount(), 0u);
    EXPECT_TRUE(ui.told.empty());
    EXPECT_TRUE(ui.asked.empty());
}

class UnsavedItemsTest : public TopicListFixture {
protected:
    // A document whose tree holds A and its child B, and whose store also holds
    // the items X, Y and Z that no tree names; closed.
    void MakeUnsavedItems() {
        Open();
        Import("Topic: A\r\nTopic: B\r\n~level: 1\r\n");
        list->SetActive(false);
        store::TKWODB db;
        db.Open(doc, false);
        for (const char* name : {"X", "Y", "Z"}) {
            ItemRef item = db.NewObject<store::TNvListItem>(store::kGroupItem).As<store::INvListItem>();
            item->SetItemName(name);
            item->Save();
        }
        db.Close();
        list = std::make_unique<TVTTopicList>();
    }
};

TEST_F(UnsavedItemsTest, UnsavedItemsAreRecovered) {
    MakeUnsavedItems();
    Open();
    EXPECT_EQ(Outline(), "A0 B1 X0 Y0 Z0");
    EXPECT_TRUE(ui.ToldContains("Some problem in the last session left \"unsaved\" items. They will now be recovered."));
    EXPECT_TRUE(ui.ToldContains("Total 3 items were recovered and added to the end of the list."));
    ui.told.clear();
    Reopen();
    EXPECT_EQ(Outline(), "A0 B1 X0 Y0 Z0");
    EXPECT_TRUE(ui.told.empty());
}

// A failure of the listing other than a chain it cannot walk is no reason to go
// on quietly with items missing: it is logged and the order repaired.
TEST_F(UnsavedItemsTest, AFailedListingIsLoggedAndTheOrderRepaired) {
    MakeUnsavedItems();
    store::TakeLogText();
    bool failed = false;
    // The tree has two nodes: the listing reports its finds against that count.
    list->onShowProgressEvent = [&](int, int total) {
        if (total == 2 && !failed) {
            failed = true;
            throw platform::Exception("Read error");
        }
        return true;
    };
    ui.answers = {platform::ModalResult::Yes};
    Open();
    EXPECT_TRUE(failed);
    ASSERT_EQ(ui.asked.size(), 1u);
    EXPECT_NE(ui.asked[0].find("Do you want to proceed with the recovery attempt?"), std::string::npos);
    EXPECT_TRUE(ui.ToldContains("Recovery was successful."));
    EXPECT_TRUE(ui.ToldContains("Read of vtlist failed"));
    std::string names = Outline();
    for (const char* name : {"A0", "B0", "X0", "Y0", "Z0"}) EXPECT_NE(names.find(name), std::string::npos) << names;
}

// The place of a topic whose item is gone stays, with the topics beneath it in
// theirs: read-only it is shown as a lost topic and told; writable, an empty
// topic takes it after a Yes, and a No fails the opening and writes nothing.
TEST_F(OrderTest, MissingItemKeepsItsPlaceAndDeletesNothing) {
    Open();
    Import("Topic: P\r\n~level: 0\r\nTopic: Q\r\n~level: 1\r\nTopic: R\r\n~level: 1\r\nTopic: S\r\n~level: 0\r\n");
    const uint32_t p = Node("P")->recNum;
    list->SetActive(false);
    {
        store::TKWODB db;
        db.Open(doc, false);
        db.DeleteObjectRecord(static_cast<int32_t>(p));
        db.Close();
    }
    const std::string damaged = testing_support::ReadFileBytes(doc);
    const std::string question =
        "ATTENTION! There is some problem in this file. 1 topic stored in it could not be found. Do you want to "
        "substitute an empty topic named \"Lost topic\" in its place? The topics beneath it keep their places.";
    list = std::make_unique<TVTTopicList>();
    list->isForcedReadOnly = true;
    Open();
    EXPECT_EQ(Outline(), "Lost topic0 Q1 R1 S0");
    EXPECT_EQ(list->GetDisplayText(list->Tree().GetFirst(), false), "Lost topic");
    EXPECT_EQ(list->CountUnreadableTopics(), 0u);
    EXPECT_EQ(ui.told.back().text, "This file is damaged: 1 topic stored in it could not be shown.");
    EXPECT_TRUE(ui.asked.empty());

    ui.told.clear();
    ui.answers = {platform::ModalResult::No};
    list = std::make_unique<TVTTopicList>();
    EXPECT_THROW(Open(), ETopicListCorrupt);
    EXPECT_EQ(ui.asked, std::vector<std::string>{question});
    EXPECT_EQ(testing_support::ReadFileBytes(doc), damaged);

    ui.told.clear();
    ui.asked.clear();
    ui.answers = {platform::ModalResult::Yes};
    list = std::make_unique<TVTTopicList>();
    Open();
    EXPECT_EQ(ui.asked, std::vector<std::string>{question});
    EXPECT_TRUE(ui.told.empty());
    const uint32_t lost = list->Tree().GetFirst()->recNum;
    const std::string kept = "Lost topic." + std::to_string(lost) + "0 Q1 R1 S0";
    EXPECT_EQ(Outline(), kept);
    EXPECT_EQ(list->GetDisplayText(list->Tree().GetFirst(), false), "Lost topic");
    EXPECT_EQ(list->GetTopicText(list->Tree().GetFirst()), "");
    // Nothing deleted: the three items left and the new one; four texts and the new one.
    EXPECT_EQ(Group(store::kGroupItem).size(), 4u);
    EXPECT_EQ(Group(store::kGroupText).size(), 5u);
    for (bool readOnly : {false, true}) {
        ui.told.clear();
        ui.asked.clear();
        list = std::make_unique<TVTTopicList>();
        list->isForcedReadOnly = readOnly;
        Open();
        EXPECT_EQ(Outline(), kept) << readOnly;
        EXPECT_TRUE(ui.told.empty()) << readOnly;
        EXPECT_TRUE(ui.asked.empty()) << readOnly;
    }
}

TEST_F(OrderTest, StoredSelectionNeedsRestoreFlag) {
    Open();
    Import("Topic: A\r\n~level: 0\r\nTopic: B\r\n~level: 1\r\n");
    list->SelectNode(Node("B"));
    list->SaveTree();
    Reopen();
    EXPECT_EQ(list->Tree().SelectedCount(), 0u);
    list->GetListMisc()->SetRestoreFlag(true);
    list->GetListMisc()->Save();
    Reopen();
    ASSERT_EQ(list->Tree().SelectedCount(), 1u);
    EXPECT_TRUE(Node("B")->selected);
    EXPECT_TRUE(Node("A")->expanded);
}

TEST_F(OrderTest, ClosingAndReopeningKeepsEveryRecord) {
    Open();
    Import("Topic: A\r\nx\r\nTopic: B\r\n~level: 1\r\ny\r\nTopic: C\r\n");
    const auto items = Group(store::kGroupItem);
    const auto texts = Group(store::kGroupText);
    list->Clear();
    Reopen();
    EXPECT_EQ(Group(store::kGroupItem), items);
    EXPECT_EQ(Group(store::kGroupText), texts);
    list.reset();
    list = std::make_unique<TVTTopicList>();
    Open();
    EXPECT_EQ(Outline(), "A0 B1 C0");
    EXPECT_EQ(Group(store::kGroupItem), items);
}

TEST_F(OrderTest, StoredStatesComeBackWithTheOrder) {
    Open();
    Import("Topic: A\r\n~level: 0\r\nTopic: B\r\n~level: 1\r\nTopic: C\r\n~level: 1\r\nTopic: D\r\n~level: 0\r\n");
    list->HideNode(Node("C"));
    list->HideNode(Node("D"));
    list->Tree().SetExpanded(Node("A"), true);
    Node("B")->checkState = TCheckState::Checked;
    list->SaveTree();
    Reopen();
    EXPECT_EQ(Outline(), "A0 B1 C1 D0");
    EXPECT_EQ(list->hiddenCount, 2);
    EXPECT_TRUE(Node("A")->expanded);
    EXPECT_FALSE(Node("B")->expanded);
    EXPECT_TRUE(Node("B")->visible);
    EXPECT_FALSE(Node("C")->visible);
    EXPECT_FALSE(Node("D")->visible);
    EXPECT_EQ(Node("B")->checkState, TCheckState::Checked);
    EXPECT_EQ(Node("A")->checkState, TCheckState::Unchecked);
    EXPECT_EQ(list->topicsCount, 4u);
    EXPECT_EQ(list->indent, 18);
}

// The topic tree writes its stream straight from its nodes: it must be the
// stream of the same nodes as the tree stream format writes it, also after bytes
// of the caller's.
TEST_F(OrderTest, SavedStreamIsTheStreamOfTheNodes) {
    Open();
    Import("Topic: A\r\n~level: 0\r\nTopic: B\r\n~level: 1\r\nTopic: C\r\n~level: 2\r\n"
           "Topic: D\r\n~level: 3\r\nTopic: E\r\n~level: 0\r\nTopic: F\r\n~level: 1\r\n"
           "Topic: G\r\n~level: 1\r\nTopic: H\r\n");
    list->Tree().SetExpanded(Node("B"), true);
    list->Tree().SetVisible(Node("F"), false);
    list->Tree().SetSelected(Node("A"), false);
    Node("G")->checkState = TCheckState::Checked;
    Node("G")->checkType = TCheckType::CheckBox;

    const std::vector<uint8_t> bytes = list->SaveTreeStream();
    const store::TTreeStreamData data = store::ReadTreeStream(bytes);
    ASSERT_EQ(data.Nodes().size(), 8u);
    EXPECT_EQ(data.RootCount(), 3u);
    std::vector<TTopicNode*> order;
    for (TTopicNode* n = list->Tree().GetFirst(); n; n = list->Tree().GetNext(n)) order.push_back(n);
    for (size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(i);
        const TTopicNode* n = order[i];
        const auto& got = data.Nodes()[i];
        const int32_t parent = n->Parent() ? static_cast<int32_t>(std::find(order.begin(), order.end(), n->Parent()) -
                                                                  order.begin())
                                           : store::TTreeStreamData::kNoParent;
        EXPECT_EQ(got.parent, parent);
        EXPECT_EQ(got.childCount, n->ChildCount());
        EXPECT_EQ(got.header.states, (n->expanded ? store::kNodeExpanded : 0) | (n->visible ? store::kNodeVisible : 0) |
                                         (n->selected ? store::kNodeSelected : 0));
        EXPECT_EQ(got.header.checkState, n->checkState == TCheckState::Checked ? 1 : 0);
        EXPECT_EQ(got.header.checkType, n->checkType == TCheckType::CheckBox ? 1 : 0);
        const auto payload = data.UserData(static_cast<int32_t>(i));
        ASSERT_EQ(payload.size(), 10u);
        EXPECT_EQ(platform::ReadU32LE(payload, 0), n->recNum);
        EXPECT_NE(platform::ReadU32LE(payload, 4), 0u);  // outside a save: the tree's own reference
        EXPECT_EQ(payload[8], n->expanded ? 1 : 0);
        EXPECT_EQ(payload[9], n->selected ? 1 : 0);
    }
    EXPECT_EQ(store::WriteTreeStream(data), bytes);

    std::vector<uint8_t> after = {1, 2, 3};
    list->AppendTreeStream(after);
    ASSERT_EQ(after.size(), bytes.size() + 3);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), after.begin() + 3));

    list->SaveTree();
    Reopen();
    EXPECT_EQ(Outline(), "A0 B1 C2 D3 E0 F1 G1 H0");
    EXPECT_TRUE(Node("B")->expanded);
    EXPECT_FALSE(Node("F")->visible);
    EXPECT_EQ(Node("G")->checkState, TCheckState::Checked);
}

TEST_F(OrderTest, NameLookupsAfterLoadingFindTheFirstInTreeOrder) {
    Open();
    Import("Topic: P\r\n~level: 0\r\nTopic: Q\r\n~level: 1\r\nTopic: R\r\n~level: 0\r\n");
    const uint32_t q = Node("Q")->recNum;
    const uint32_t r = Node("R")->recNum;
    list->SetActive(false);
    {
        // Two items with one name (in two cases), made behind the tree's back:
        // R was written after Q but comes first only if the tree says so.
        store::TKWODB db;
        db.Open(doc, false);
        for (const auto& [recNum, name] : {std::pair{q, "same"}, std::pair{r, "SAME"}}) {
            ItemRef item = db.GetObject<store::TNvListItem>(static_cast<int32_t>(recNum)).As<store::INvListItem>();
            item->SetItemName(name);
            item->Save();
        }
        db.Close();
    }
    list = std::make_unique<TVTTopicList>();
    Open();
    EXPECT_EQ(list->FindNodeByName("Same", nullptr, false)->recNum, q);
    EXPECT_EQ(list->FindNodeByName("Same", list->FindNodeByRecNum(q), false)->recNum, r);
    list->MoveTopicNodes({list->FindNodeByRecNum(r)}, Node("P"), TAttachMode::Before);
    EXPECT_EQ(list->FindNodeByName("same", nullptr, false)->recNum, r);
    EXPECT_EQ(list->FindNodeByRecNum(q)->Parent(), Node("P"));
}

// Progress while the stored tree loads: (position, number of top-level nodes
// stored), once per top-level node read and once per node that leaves the tree.
struct LoadProgressCase {
    const char* name;
    bool dropFirst;  // the first topic's item is gone: its place stays with its two children
    std::vector<std::pair<int, int>> reports;
};

class ProgressFixture : public TopicListFixture {
protected:
    // Opens the document in a new list, read-only so that no recovery of
    // unsaved items reports progress as well; returns the progress reported.
    std::vector<std::pair<int, int>> OpenReadOnlyCountingProgress() {
        list = std::make_unique<TVTTopicList>();
        list->FileIsReadOnly = [](const std::string&) { return true; };
        std::vector<std::pair<int, int>> reports;
        list->onShowProgressEvent = [&](int current, int total) {
            reports.emplace_back(current, total);
            return true;
        };
        Open();
        list->onShowProgressEvent = nullptr;
        return reports;
    }
};

class LoadProgressTest : public ProgressFixture, public testing::WithParamInterface<LoadProgressCase> {};

TEST_P(LoadProgressTest, ReportsTopLevelNodesAgainstTheStoredCount) {
    const LoadProgressCase& c = GetParam();
    Open();
    Import("Topic: P\r\n~level: 0\r\nTopic: Q\r\n~level: 1\r\nTopic: R\r\n~level: 1\r\nTopic: S\r\n~level: 0\r\n");
    const uint32_t p = Node("P")->recNum;
    list->SetActive(false);
    if (c.dropFirst) {
        store::TKWODB db;
        db.Open(doc, false);
        db.DeleteObjectRecord(static_cast<int32_t>(p));
        db.Close();
    }
    const auto reports = OpenReadOnlyCountingProgress();
    EXPECT_EQ(reports, c.reports);
    EXPECT_EQ(Outline(), c.dropFirst ? "Lost topic0 Q1 R1 S0" : "P0 Q1 R1 S0");
}

INSTANTIATE_TEST_SUITE_P(
    Stored, LoadProgressTest,
    testing::Values(LoadProgressCase{"Whole", false, {{1, 2}, {2, 2}}},
                    LoadProgressCase{"Lost", true, {{1, 2}, {2, 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The newer stored tree cannot be used, so the older one is loaded instead:
// with damage in its stream no node of it is made; with a node that names
// another store, the nodes read before it are made and then leave again.
struct FallbackCase {
    const char* name;
    bool damagedStream;  // else the newer tree's last top-level node carries a store reference
    std::vector<std::pair<int, int>> reports;
};

class TreeFallbackTest : public ProgressFixture, public testing::WithParamInterface<FallbackCase> {};

// Saves the given streams as stored trees, oldest first.
struct FixedStreams : store::IStreamTree {
    std::vector<std::vector<uint8_t>> streams;
    size_t next = 0;
    std::vector<uint8_t> SaveTreeStream() override { return streams.at(next++); }
    void LoadTreeStream(std::span<const uint8_t>) override {}
    void ClearTree() override {}
};

std::vector<uint8_t> TopicPayload(uint32_t recNum, uint32_t storeRef) {
    std::vector<uint8_t> out;
    platform::AppendU32LE(out, recNum);
    platform::AppendU32LE(out, storeRef);
    out.push_back(0);
    out.push_back(0);
    return out;
}

TEST_P(TreeFallbackTest, OlderTreeIsLoaded) {
    const FallbackCase& c = GetParam();
    Open();
    Import("Topic: A\r\n~level: 0\r\nTopic: B\r\n~level: 1\r\nTopic: C\r\n~level: 0\r\n");
    const uint32_t a = Node("A")->recNum, b = Node("B")->recNum, cc = Node("C")->recNum;
    list->SetActive(false);

    store::TTreeStreamData older;  // C, A, B all at the top level
    for (uint32_t r : {cc, a, b}) older.Add(store::TTreeStreamData::kNoParent, {}, TopicPayload(r, 0));
    store::TTreeStreamData newer;  // A with B beneath it, then C
    const int32_t top = newer.Add(store::TTreeStreamData::kNoParent, {}, TopicPayload(a, 0));
    newer.Add(top, {}, TopicPayload(b, 0));
    newer.Add(store::TTreeStreamData::kNoParent, {}, TopicPayload(cc, c.damagedStream ? 0 : 7));
    FixedStreams saved;
    saved.streams = {store::WriteTreeStream(older), store::WriteTreeStream(newer)};
    if (c.damagedStream) saved.streams[1].resize(saved.streams[1].size() - 3);
    {
        store::TKWODB db;
        db.Open(doc, false);
        db.SaveTopicTree(saved);
        db.SaveTopicTree(saved);
        db.Close();
    }

    const auto reports = OpenReadOnlyCountingProgress();
    EXPECT_EQ(Outline(), "C0 A0 B0");
    EXPECT_EQ(reports, c.reports);
    EXPECT_EQ(Group(store::kGroupItem).size(), 3u);

    // Writable, the recovery is told.
    list = std::make_unique<TVTTopicList>();
    Open();
    EXPECT_EQ(Outline(), "C0 A0 B0");
    EXPECT_TRUE(ui.ToldContains("Varnook just recovered from a read error on the topics list."));
}

INSTANTIATE_TEST_SUITE_P(
    Stored, TreeFallbackTest,
    testing::Values(FallbackCase{"DamagedStream", true, {{1, 3}, {2, 3}, {3, 3}}},
                    FallbackCase{"ForeignNode", false,
                                 {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 3}, {7, 3}, {8, 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace topics::testing_topics
