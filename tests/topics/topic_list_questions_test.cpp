// What the topic list tells and asks when a document is damaged: the recovery
// instructions in the large dialog, and the question before a corrupt text is
// copied as an empty topic, with its "do not show again" box.
#include <fstream>

#include "store/object_store.h"
#include "store/recovery_log.h"
#include "topic_list_support.h"
#include "topics/model/stored_tree_failure.h"

namespace topics {
namespace {

using testing_topics::TopicListFixture;
using platform::ModalResult;

// Spoils the stored bytes of every used block of a record in a closed document.
void DamageRecord(const std::string& file, int32_t recNum) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const auto i32 = [&](size_t at) {
        return static_cast<int32_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
                                    static_cast<uint8_t>(bytes[at + 2]) << 16 |
                                    static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24);
    };
    int damaged = 0;
    for (size_t at = 1040; at + 32 <= bytes.size(); at += 32 + static_cast<size_t>(i32(at + 20))) {
        if (i32(at + 4) != recNum || bytes[at + 16] != 0) continue;
        for (int32_t k = 8; k < i32(at + 24); ++k) bytes[at + 32 + static_cast<size_t>(k)] ^= 0x5A;
        ++damaged;
    }
    ASSERT_GT(damaged, 0) << "record " << recNum;
    f.seekp(0);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A stored tree whose block reads as free stops the opening after the recovery
// instructions in the large rich dialog; any other failure goes to the recovery
// log and the order is repaired.
TEST(StoredTreeFailure, FreeBlockShowsTheInstructionsOthersAreLogged) {
    struct Case {
        const char* message;
        bool stops;
    };
    const Case cases[] = {
        {"Header error: isFree. File seems corrupted: /d/doc.varnook", true},
        {"HEADER ERROR: ISFREE. File seems corrupted: /d/doc.varnook", true},
        {"Header error: begMark. File seems corrupted: /d/doc.varnook", false},
        {"List is corrupted", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        testing_support::ScriptedUi ui;
        store::TakeLogText();
        const platform::Exception failure(c.message);
        if (c.stops) {
            try {
                StoredTreeLoadFailed(failure);
                ADD_FAILURE() << "went on";
            } catch (const platform::Exception& e) {
                EXPECT_EQ(e.Message(), "Please follow the instructions given in the earlier message.");
            }
            ASSERT_EQ(ui.told.size(), 1u);
            EXPECT_EQ(ui.told[0].text, store::ReadOnlyRecoverText());
            EXPECT_EQ(ui.told[0].kind, platform::MsgKind::Information);
            EXPECT_TRUE(ui.told[0].large);
            EXPECT_TRUE(ui.told[0].rich);
            EXPECT_EQ(store::TakeLogText(), "");
        } else {
            EXPECT_NO_THROW(StoredTreeLoadFailed(failure));
            EXPECT_TRUE(ui.told.empty());
            EXPECT_NE(store::TakeLogText().find("Read of vtlist failed"), std::string::npos);
        }
    }
}

// Copying from a read-only document whose topic text cannot be read.
class CorruptTextCopyTest : public TopicListFixture {
protected:
    std::string sourceDoc = dir.file("source.varnook");
    TVTTopicList source;

    void SetUp() override {
        Open(source, sourceDoc);
        const std::string file = dir.file("source.tmp");
        testing_support::WriteFileBytes(file, "Topic: S\r\nsecret words that fill a block\r\n");
        source.ImportTopicText(file, nullptr, "Topic:");
        const int32_t textId = source.GetItem(source.FindNodeByName("S", nullptr, true))->GetDataObjectId();
        source.SetActive(false);
        DamageRecord(sourceDoc, textId);
        source.isForcedReadOnly = true;
        Open(source, sourceDoc);
        ASSERT_TRUE(source.IsReadOnly());
        Open();
        Import("Topic: Z\r\nz\r\n");
    }
    void TearDown() override { source.SetActive(false); }
    void CopyS() {
        std::vector<TTopicNode*> nodes{source.FindNodeByName("S", nullptr, true)};
        list->CopyTopicsFrom(source, nodes, Node("Z"), TAttachMode::After);
    }
};

TEST_F(CorruptTextCopyTest, AnswersDecideAndTheBoxStopsTheQuestion) {
    const std::string question =
        "Text is corrupted for topic: S\r\n\r\nIt will be replaced with empty topic. Do you want to continue this "
        "copy operation?";
    struct Case {
        const char* name;
        ModalResult answer;
        bool tick;
        bool copied;
        bool askAgain;
    };
    const Case cases[] = {
        {"yes", ModalResult::Yes, false, true, true},
        {"no", ModalResult::No, false, false, true},
        {"no, ticked", ModalResult::No, true, false, false},
        {"cancel, ticked", ModalResult::Cancel, true, false, true},
        {"yes, ticked", ModalResult::Yes, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list->askOnCorruptText = true;
        ui.askedDontShowAgain.clear();
        ui.answers = {c.answer};
        ui.ticks = {c.tick};
        const size_t before = list->Tree().TotalCount();
        if (c.copied) {
            CopyS();
        } else {
            EXPECT_ANY_THROW(CopyS());
        }
        EXPECT_EQ(ui.askedDontShowAgain, std::vector<std::string>{question});
        EXPECT_EQ(list->askOnCorruptText, c.askAgain);
        EXPECT_EQ(list->Tree().TotalCount(), before + (c.copied ? 1 : 0));
        if (c.copied) {
            TTopicNode* copy = list->Tree().FocusedNode();
            ASSERT_NE(copy, Node("Z"));
            EXPECT_EQ(list->GetItem(copy)->GetDataObjectId(), 0);
            EXPECT_EQ(list->GetTopicText(copy), "");
        }
    }
    // With the box ticked, later copies go on without a question, as empty topics.
    const size_t before = list->Tree().TotalCount();
    ui.askedDontShowAgain.clear();
    CopyS();
    EXPECT_TRUE(ui.askedDontShowAgain.empty());
    EXPECT_EQ(list->Tree().TotalCount(), before + 1);
}

}  // namespace
}  // namespace topics
