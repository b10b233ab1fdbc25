// A writable opening of a healthy multi-level document while the system refuses
// reads (EIO): the reason is told once, nothing is asked or written, and once the
// medium reads again the outline opens whole. A file cut short is still damage.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/core/ui_port.h"
#include "store/file_io.h"
#include "support/block_damage.h"
#include "topics/topic_list_support.h"

namespace topics::testing_topics {
namespace {

constexpr size_t kOutlineTopics = 300;
constexpr int kOutlineDepth = 5;

class ReadErrorTest : public TopicListFixture {
protected:
    std::string original;

    void SetUp() override {
        Open();
        std::string text;
        for (size_t i = 0; i < kOutlineTopics; ++i)
            text += "Topic: T" + std::to_string(i) + "\r\n~level: " + std::to_string(i % (kOutlineDepth + 1)) +
                    "\r\ntext of topic " + std::to_string(i) + "\r\n";
        Import(text);
        list->SetActive(false);
        original = testing_support::ReadFileBytes(doc);
        ui.told.clear();
    }

    struct Shape {
        size_t count = 0;
        int depth = -1;
    };
    Shape OpenedShape() {
        Shape s;
        s.count = list->Tree().TotalCount();
        for (TTopicNode* n = list->Tree().GetFirst(); n; n = list->Tree().GetNext(n))
            s.depth = std::max(s.depth, static_cast<int>(n->Level()));
        return s;
    }

    // A writable opening under the plan, any repair agreed to.
    void OpenUnder(store::TFaultPlan& plan) {
        ui.told.clear();
        ui.asked.clear();
        ui.fallback = platform::ModalResult::Yes;
        list = std::make_unique<TVTTopicList>();
        store::TScopedFaultPlan scoped(plan);
        try {
            Open();
        } catch (const std::exception& e) {
            platform::TellFailure(e);  // as every caller of an opening does
        }
        list->SetActive(false);
    }

    void ExpectRefusedAndHealed(store::TFaultPlan& plan) {
        testing_support::WriteFileBytes(doc, original);
        OpenUnder(plan);
        EXPECT_EQ(ui.asked, std::vector<std::string>{});
        std::string told;
        for (const testing_support::Told& t : ui.told) told += "[" + t.text + "] ";
        ASSERT_EQ(ui.told.size(), 1u) << told;
        EXPECT_EQ(ui.told[0].kind, platform::MsgKind::Error);
        EXPECT_NE(ui.told[0].text.find(std::strerror(EIO)), std::string::npos) << ui.told[0].text;
        EXPECT_NE(ui.told[0].text.find(doc), std::string::npos) << ui.told[0].text;
        EXPECT_TRUE(testing_support::ReadFileBytes(doc) == original) << "the document changed";
        // The medium reads again: the outline is whole.
        ui.told.clear();
        list = std::make_unique<TVTTopicList>();
        Open();
        const Shape healed = OpenedShape();
        EXPECT_EQ(healed.count, kOutlineTopics);
        EXPECT_EQ(healed.depth, kOutlineDepth);
        EXPECT_TRUE(ui.told.empty());
        list->SetActive(false);
    }
};

TEST_F(ReadErrorTest, EveryReadOfAnOpeningRefusedIsToldOnceAndRepairsNothing) {
    store::TFaultPlan counting;
    OpenUnder(counting);
    ASSERT_TRUE(ui.told.empty());
    ASSERT_GT(counting.reads, 3);
    for (int64_t k = 1; k <= counting.reads; ++k) {
        SCOPED_TRACE("reads refused from read " + std::to_string(k));
        store::TFaultPlan plan;
        plan.failReadAt = k;
        plan.readErrno = EIO;
        ExpectRefusedAndHealed(plan);
        EXPECT_TRUE(plan.readFailed);
    }
}

TEST_F(ReadErrorTest, ReadsNearTheEndRefusedAreToldOnceAndRepairNothing) {
    const auto size = static_cast<int64_t>(original.size());
    // The stored tree's record ends 64 bytes before the file does.
    for (const int64_t tail : {int64_t{200}, int64_t{4096}, size / 2}) {
        SCOPED_TRACE("the last " + std::to_string(tail) + " bytes refused");
        store::TFaultPlan plan;
        plan.failReadFrom = size - tail;
        plan.failReadTo = size;
        plan.readErrno = EIO;
        ExpectRefusedAndHealed(plan);
    }
}

// Bytes missing from the file are damage, told as such: a cut where the stored
// tree's block began offers the repair; one inside a block says the file seems
// corrupted. Neither is taken for a refused read.
TEST_F(ReadErrorTest, AFileCutShortIsStillDamage) {
    int64_t tree = 0;
    for (const testing_support::StoredBlock& b : testing_support::StoredBlocks(original))
        if (b.group == 4) tree = b.at;
    ASSERT_GT(tree, 0);
    const auto size = static_cast<int64_t>(original.size());
    for (const int64_t cut : {tree, tree + 16, tree + 132, size - 64, size - 1}) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        testing_support::WriteFileBytes(doc, original);
        std::filesystem::resize_file(doc, cut);
        ui.answers = {platform::ModalResult::No};
        ui.asked.clear();
        ui.told.clear();
        list = std::make_unique<TVTTopicList>();
        EXPECT_ANY_THROW(Open());
        list->SetActive(false);
        const bool repairOffered =
            ui.asked.size() == 1 && ui.asked[0].starts_with("ATTENTION! There is some problem in this file.");
        if (cut == tree) {
            EXPECT_TRUE(repairOffered);
        }
        EXPECT_TRUE(repairOffered || ui.ToldContains("File seems corrupted: " + doc));
        EXPECT_FALSE(ui.ToldContains(std::strerror(EIO)));
    }
}

}  // namespace
}  // namespace topics::testing_topics
