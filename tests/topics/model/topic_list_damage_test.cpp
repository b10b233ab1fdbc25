// Damaged copies of a small document: each opens with all its topics, fails
// with its error, or tells how many stored topics it could not show.
#include <cstring>

#include "support/block_damage.h"
#include "topics/topic_list_support.h"

namespace topics::testing_topics {
namespace {

using Block = testing_support::StoredBlock;
using testing_support::Damage;
using testing_support::PutI32;
constexpr size_t kTopics = 30;

constexpr const char* kDamageTold = "This file is damaged: ";

std::string UnshownMessage(size_t count) {
    return kDamageTold + std::to_string(count) +
           (count == 1 ? " topic stored in it could not be shown." : " topics stored in it could not be shown.");
}

class DamageTest : public TopicListFixture {
protected:
    // 30 topics: six with four children each.
    std::string MakeDocument() {
        Open();
        std::string text;
        for (int parent = 0; parent < 6; ++parent) {
            text += "Topic: P" + std::to_string(parent) + "\r\n~level: 0\r\n";
            text += "Text of parent " + std::to_string(parent) + std::string(200, 'p') + "\r\n";
            for (int child = 0; child < 4; ++child) {
                text += "Topic: C" + std::to_string(parent) + std::to_string(child) + "\r\n~level: 1\r\n";
                text += "Child text " + std::to_string(child) + "\r\n";
            }
        }
        Import(text);
        EXPECT_EQ(list->Tree().TotalCount(), kTopics);
        parentItem = Node("P0")->recNum;
        list->SetActive(false);
        return testing_support::ReadFileBytes(doc);
    }

    struct Opened {
        bool failed = false;
        size_t shown = 0;
        std::vector<std::string> told;
    };
    // Repairs are agreed to, so an opening fails only where it says why.
    Opened OpenCopy(const std::string& bytes, bool readOnly) {
        testing_support::WriteFileBytes(doc, bytes);
        return OpenAgain(readOnly);
    }
    // The document as the last opening left it.
    Opened OpenAgain(bool readOnly) {
        ui.told.clear();
        ui.fallback = platform::ModalResult::Yes;
        list = std::make_unique<TVTTopicList>();
        list->isForcedReadOnly = readOnly;
        Opened result;
        try {
            Open();
            result.shown = list->Tree().TotalCount();
        } catch (const std::exception&) {
            result.failed = true;
        }
        try {
            list->SetActive(false);
        } catch (const std::exception&) {
        }
        for (const testing_support::Told& t : ui.told) result.told.push_back(t.text);
        return result;
    }

    // The document with the block size of P0's item (P0 has four children) set to size.
    std::string WithParentBlockSize(int32_t size) {
        std::string bytes = MakeDocument();
        for (const Block& k : testing_support::StoredBlocks(bytes))
            if (k.recnum == static_cast<int32_t>(parentItem)) PutI32(bytes, k.at + 20, size);
        return bytes;
    }

    uint32_t parentItem = 0;
};

TEST_F(DamageTest, EveryCopyShowsAllItsTopicsOrSaysHowMany) {
    const std::string good = MakeDocument();
    for (bool readOnly : {false, true}) {
        const Opened intact = OpenCopy(good, readOnly);
        EXPECT_EQ(intact.shown, kTopics);
        EXPECT_TRUE(intact.told.empty());
    }
    const std::vector<Damage> copies = testing_support::DamagedCopies(good);
    EXPECT_GE(copies.size(), 300u);
    int told = 0;
    for (const Damage& d : copies) {
        for (bool readOnly : {false, true}) {
            const Opened o = OpenCopy(d.bytes, readOnly);
            if (o.failed) continue;  // its error is its word
            std::vector<std::string> counts;
            for (const std::string& t : o.told)
                if (t.starts_with(kDamageTold)) counts.push_back(t);
            const std::string where = d.label + (readOnly ? ", read-only" : ", writable");
            if (o.shown >= kTopics) {
                EXPECT_TRUE(counts.empty()) << where;
                continue;
            }
            ++told;
            ASSERT_EQ(counts.size(), 1u) << where << ": " << o.shown << " of " << kTopics << " shown";
            EXPECT_EQ(counts[0], UnshownMessage(kTopics - o.shown)) << where;
        }
    }
    // Damage that hides topics is among the copies.
    EXPECT_GT(told, 50);
}

// The block of a topic that has children reads as damaged: the topic cannot be
// shown, but its children's items lie in other chains and come back.
TEST_F(DamageTest, ChildrenOfAnUnreadableTopicComeBack) {
    const std::string bytes = WithParentBlockSize(0x40000000);

    const Opened writable = OpenCopy(bytes, false);
    EXPECT_EQ(writable.shown, kTopics - 1);
    EXPECT_EQ(writable.told,
              (std::vector<std::string>{
                  "Some problem in the last session left \"unsaved\" items. They will now be recovered.",
                  "Total 4 items were recovered and added to the end of the list.", UnshownMessage(1)}));

    const Opened readOnly = OpenCopy(bytes, true);
    EXPECT_EQ(readOnly.shown, kTopics - 5);
    EXPECT_EQ(readOnly.told, std::vector<std::string>{UnshownMessage(5)});
}

// The writable opening brings the children back and stores a tree without the
// lost topic; the file still holds it, so every later opening tells it again
// (and repairs nothing more), writable or not.
TEST_F(DamageTest, LostTopicIsToldAtEveryOpening) {
    const std::string bytes = WithParentBlockSize(0x7FFFFFFF);

    const Opened first = OpenCopy(bytes, false);
    EXPECT_EQ(first.shown, kTopics - 1);
    ASSERT_FALSE(first.told.empty());
    EXPECT_EQ(first.told.back(), UnshownMessage(1));
    for (bool readOnly : {false, false, true}) {
        const Opened again = OpenAgain(readOnly);
        EXPECT_EQ(again.shown, kTopics - 1) << readOnly;
        EXPECT_EQ(again.told, std::vector<std::string>{UnshownMessage(1)}) << readOnly;
    }
}

// With every chain head lost nothing can be found by number; the count comes
// from the blocks themselves.
TEST_F(DamageTest, LostChainHeadsSayEveryTopic) {
    std::string bytes = MakeDocument();
    std::memset(bytes.data() + 16, 0, 1024);
    for (bool readOnly : {false, true}) {
        const Opened o = OpenCopy(bytes, readOnly);
        EXPECT_EQ(o.shown, 0u);
        EXPECT_EQ(o.told, std::vector<std::string>{UnshownMessage(kTopics)});
    }
}

}  // namespace
}  // namespace topics::testing_topics
