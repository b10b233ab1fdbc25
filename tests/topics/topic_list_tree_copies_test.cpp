// A document whose stored topic tree copies are damaged (a block marked free): an
// unreadable copy counts as absent, so the other one is used.
#include <sys/stat.h>

#include "store/block_file.h"
#include "store/object_store.h"
#include "support/block_damage.h"
#include "topics/topic_list_support.h"

namespace topics::testing_topics {
namespace {

struct CopiesCase {
    const char* name;
    std::vector<int32_t> damaged;
    bool readOnly;
    const char* outline;  // the order shown; "" when the opening fails
    const char* error;    // the start of the opening's error
};

void PrintTo(const CopiesCase& c, std::ostream* os) { *os << c.name; }

class TreeCopiesTest : public TopicListFixture, public testing::WithParamInterface<CopiesCase> {};

TEST_P(TreeCopiesTest, DocumentOpensFromTheReadableCopy) {
    const CopiesCase& c = GetParam();
    Open();
    Import("Topic: A\r\nbody a\r\nTopic: B\r\n~level: 1\r\nbody b\r\nTopic: C\r\nbody c\r\n");
    list->SaveTree();  // both copies now hold the whole tree
    list->SetActive(false);
    for (int32_t r : c.damaged) ASSERT_TRUE(testing_support::MarkRecordFree(doc, r));
    if (c.readOnly) {
        ASSERT_EQ(::chmod(doc.c_str(), 0444), 0);
    }
    ui.told.clear();
    list = std::make_unique<TVTTopicList>();
    if (*c.error) {
        try {
            Open();
            FAIL() << "opened";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
        }
        EXPECT_FALSE(list->Active());
        return;
    }
    Open();
    EXPECT_EQ(Outline(), c.outline);
    EXPECT_EQ(list->GetTopicText(Node("B")), "body b\r\n");
    EXPECT_TRUE(ui.asked.empty());
    EXPECT_TRUE(ui.told.empty()) << ui.told.front().text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TreeCopiesTest,
    testing::Values(CopiesCase{"FirstDamaged", {300}, false, "A0 B1 C0", ""},
                    CopiesCase{"SecondDamaged", {301}, false, "A0 B1 C0", ""},
                    CopiesCase{"FirstDamagedReadOnly", {300}, true, "A0 B1 C0", ""},
                    CopiesCase{"SecondDamagedReadOnly", {301}, true, "A0 B1 C0", ""},
                    // No copy left: the legacy order is looked for among the items, whose
                    // listing meets the damaged blocks: the order is corrupt, and its repair
                    // is declined (the answer is No) or, read-only, not offered.
                    CopiesCase{"BothDamaged", {300, 301}, false, "", "Topic list corrupted. Try recovery."},
                    CopiesCase{"BothDamagedReadOnly", {300, 301}, true, "", "Topic list corrupted. Try recovery."}),
    [](const testing::TestParamInfo<CopiesCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace topics::testing_topics
