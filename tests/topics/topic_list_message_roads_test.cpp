// The roads of a damaged stored topic tree on opening and saving: the messages,
// the questions and what the document shows afterwards.
#include <sys/stat.h>

#include "store/block_file.h"
#include "store/object_store.h"
#include "support/block_damage.h"
#include "topics/topic_list_support.h"

namespace topics::testing_topics {
namespace {

const char* const kSource = "Topic: A\r\nbody a\r\nTopic: B\r\n~level: 1\r\nbody b\r\nTopic: C\r\nbody c\r\n";

// ---- "Read of vtlist failed": the stored tree reads but cannot be loaded, so the
// order is rebuilt from the items after the repair question.

struct VtListCase {
    const char* name;
    bool readOnly;
    platform::ModalResult answer;
    const char* outline;  // "" when the opening fails with "Topic list corrupted. Try recovery."
};

void PrintTo(const VtListCase& c, std::ostream* os) { *os << c.name; }

class ReadOfVtListFailed : public TopicListFixture, public testing::WithParamInterface<VtListCase> {};

TEST_P(ReadOfVtListFailed, LeadsToTheRepair) {
    const VtListCase& c = GetParam();
    Open();
    Import(kSource);
    // A stamp, then bytes that are no tree stream.
    const std::vector<uint8_t> garbage = {0, 0, 0, 0, 0, 0x40, 0xE5, 0x40, 'n', 'o', ' ', 't', 'r', 'e', 'e'};
    list->theKWODB()->BlockFile()->PutRecord(store::kGroupTopicTree, 300, garbage);
    list->SetActive(false);
    if (c.readOnly) {
        ASSERT_EQ(::chmod(doc.c_str(), 0444), 0);
    }
    ui.told.clear();
    ui.answers = {c.answer};
    list = std::make_unique<TVTTopicList>();
    if (!*c.outline) {
        EXPECT_THROW(Open(), ETopicListCorrupt);
        EXPECT_FALSE(list->Active());
        if (c.readOnly) {
            EXPECT_TRUE(ui.asked.empty());
            EXPECT_TRUE(ui.ToldContains("This file is corrupted and needs to be fixed using Varnook Organizer."));
        } else {
            EXPECT_EQ(ui.asked.size(), 1u);
        }
        return;
    }
    Open();
    ASSERT_EQ(ui.asked.size(), 1u);
    EXPECT_EQ(ui.asked[0].rfind("ATTENTION! There is some problem in this file.", 0), 0u);
    EXPECT_EQ(Outline(), c.outline);
    EXPECT_EQ(list->GetTopicText(Node("B")), "body b\r\n");
    EXPECT_TRUE(ui.ToldContains("Recovery was successful."));
    EXPECT_TRUE(ui.ToldContains("Diagnostics:\r\nRead of vtlist failed"));
    // The repair saved a sound tree: the next opening asks nothing.
    ui.asked.clear();
    Reopen();
    EXPECT_TRUE(ui.asked.empty());
    EXPECT_EQ(Outline(), c.outline);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadOfVtListFailed,
    testing::Values(VtListCase{"RepairTaken", false, platform::ModalResult::Yes, "A0 B0 C0"},
                    VtListCase{"RepairDeclined", false, platform::ModalResult::No, ""},
                    VtListCase{"ReadOnlyDocument", true, platform::ModalResult::Yes, ""}),
    [](const testing::TestParamInfo<VtListCase>& info) { return std::string(info.param.name); });

// ---- the isFree road: a stored tree copy whose block reads as free.

struct IsFreeCase {
    const char* name;
    std::vector<int32_t> damaged;
    bool saveAfterOpening;  // the tree is saved into the damaged copy's record
};

void PrintTo(const IsFreeCase& c, std::ostream* os) { *os << c.name; }

class IsFreeRoad : public TopicListFixture, public testing::WithParamInterface<IsFreeCase> {};

TEST_P(IsFreeRoad, TellsWhatToDoAndRaises) {
    const IsFreeCase& c = GetParam();
    Open();
    Import(kSource);
    list->SaveTree();  // both copies
    list->SetActive(false);
    for (int32_t r : c.damaged) ASSERT_TRUE(testing_support::MarkRecordFree(doc, r));
    ui.told.clear();
    list = std::make_unique<TVTTopicList>();
    if (c.saveAfterOpening) {
        Open();
        EXPECT_TRUE(ui.told.empty());
        EXPECT_THROW(list->SaveTree(), store::EBlockIsFreeCorrupted);  // the first save goes to 300
        ASSERT_EQ(ui.told.size(), 2u);
        EXPECT_EQ(ui.told[0].text, store::ReadOnlyRecoverText());
        EXPECT_TRUE(ui.told[0].large);
        EXPECT_TRUE(ui.told[0].rich);
        EXPECT_EQ(ui.told[1].kind, platform::MsgKind::Error);
        EXPECT_EQ(ui.told[1].text.rfind("Header error: isFree. File seems corrupted: " + doc, 0), 0u);
        EXPECT_EQ(Outline(), "A0 B1 C0");
        return;
    }
    // No copy left: the items' own order is looked for, and their listing meets the
    // damage: the order is corrupt, and its repair is offered (and declined here).
    EXPECT_THROW(Open(), ETopicListCorrupt);
    EXPECT_FALSE(list->Active());
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].text.rfind("Header error: isFree. File seems corrupted: " + doc, 0), 0u);
    EXPECT_EQ(ui.asked.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, IsFreeRoad,
                         testing::Values(IsFreeCase{"TreeSavedIntoTheDamagedCopy", {300}, true},
                                         IsFreeCase{"BothCopiesDamaged", {300, 301}, false}),
                         [](const testing::TestParamInfo<IsFreeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace topics::testing_topics
