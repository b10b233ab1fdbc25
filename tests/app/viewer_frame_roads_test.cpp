// The viewer frame's own refusals: a help document without its start topic, and a
// document that cannot be opened again.
#include <gtest/gtest.h>

#include <filesystem>

#include "viewer_frame_support.h"
#include "store/nv_records.h"
#include "store/object_store.h"
#include "support/block_damage.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "topics/model/topic_list.h"

namespace app {
namespace {

using FrameRoads = ImportFrameTest;

// ---- "Invalid vkhelp file. Can not open.": a help document names the topic it
// opens at; without one it is refused.

struct HelpCase {
    const char* name;
    const char* startTopic;  // "" for none
};

void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }

class InvalidVkhelp : public FrameRoads, public testing::WithParamInterface<HelpCase> {};

TEST_P(InvalidVkhelp, RefusesAHelpDocumentWithoutItsStartTopic) {
    if (*GetParam().startTopic) {
        topics::TVTTopicList list;
        list.SetODBFileName(doc);
        list.SetActive(true);
        const uint32_t id = list.FindNodeByName(GetParam().startTopic)->recNum;
        list.GetExtraOptions()->SetInt("cmdTopicId", static_cast<int32_t>(id));
        list.GetExtraOptions()->Save();
        list.SetActive(false);
    }
    const std::string help = dir.file("guide.vkhelp");
    std::filesystem::copy_file(doc, help);
    const std::string before = testing_support::ReadFileBytes(help);
    frame->OpenDocument(help, "", false, true, 0);
    if (!*GetParam().startTopic) {
        ASSERT_EQ(ui.told.size(), 1u);
        EXPECT_EQ(ui.told[0].kind, platform::MsgKind::Error);
        EXPECT_EQ(ui.told[0].text, SInvalidVkhelp);
        EXPECT_FALSE(frame->IsDocumentOpen());
        EXPECT_EQ(frame->Persistence().Recent().Count(), 0);
    } else {
        EXPECT_TRUE(ui.told.empty());
        EXPECT_TRUE(frame->IsDocumentOpen());
        return;
    }
    EXPECT_TRUE(testing_support::ReadFileBytes(help) == before);
}

INSTANTIATE_TEST_SUITE_P(Table, InvalidVkhelp,
                         testing::Values(HelpCase{"NoStartTopic", ""}, HelpCase{"StartTopicGiven", "Two"}),
                         [](const testing::TestParamInfo<HelpCase>& info) { return std::string(info.param.name); });

// ---- "Can not open the document.": asked to open the document again while none is
// open. Closing forgets which document was open, so nothing is reopened, and
// nothing is made in place of a document that has gone.

struct ReopenCase {
    const char* name;
    bool openedBefore;
    bool deletedSince;
};

void PrintTo(const ReopenCase& c, std::ostream* os) { *os << c.name; }

class CanNotOpenTheDocument : public FrameRoads, public testing::WithParamInterface<ReopenCase> {};

TEST_P(CanNotOpenTheDocument, IsRaisedAndNothingIsOpened) {
    if (GetParam().openedBefore) {
        frame->OpenDocument(doc, "", false, true, 0);
        ASSERT_TRUE(frame->IsDocumentOpen());
        frame->SetDocumentOpen(false);
        EXPECT_FALSE(frame->IsDocumentOpen());
    }
    if (GetParam().deletedSince) std::filesystem::remove(doc);
    try {
        frame->SetDocumentOpen(true);
        FAIL() << "opened";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), SCanNotOpenDocument);
    }
    EXPECT_FALSE(frame->IsDocumentOpen());
    EXPECT_EQ(std::filesystem::exists(doc), !GetParam().deletedSince);
    EXPECT_TRUE(ui.told.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, CanNotOpenTheDocument,
                         testing::Values(ReopenCase{"NothingOpenedYet", false, false},
                                         ReopenCase{"ClosedBefore", true, false},
                                         ReopenCase{"DeletedSinceItWasClosed", true, true}),
                         [](const testing::TestParamInfo<ReopenCase>& info) { return std::string(info.param.name); });

// ---- Damage that ends the opening is told once: where the store showed its file
// error dialog, the opening that fails with the same failure does not show it again.

struct DamagedOpenCase {
    const char* name;   // the copy is cut in the data of the last topic item
    const char* error;  // the one message, followed by the file name when it is the file error dialog's
    bool fileError;     // shown as the store's file error dialog
};

void PrintTo(const DamagedOpenCase& c, std::ostream* os) { *os << c.name; }

class DamagedOpen : public FrameRoads, public testing::WithParamInterface<DamagedOpenCase> {};

TEST_P(DamagedOpen, IsToldOnce) {
    const DamagedOpenCase& c = GetParam();
    std::string bytes = testing_support::ReadFileBytes(doc);
    int64_t cut = 0;
    for (const testing_support::StoredBlock& k : testing_support::StoredBlocks(bytes))
        if (k.group == store::kGroupItem) cut = k.at + testing_support::kBlockHeader + k.blksize / 2;
    ASSERT_GT(cut, 0);
    bytes.resize(static_cast<size_t>(cut));
    testing_support::WriteFileBytes(doc, bytes);
    frame->OpenDocument(doc, "", false, true, 0);
    EXPECT_FALSE(frame->IsDocumentOpen());
    std::vector<std::string> errors;  // a warning of links cut may come before
    for (const testing_support::Told& t : ui.told)
        if (t.kind == platform::MsgKind::Error) errors.push_back(t.text);
    ASSERT_EQ(errors.size(), 1u);
    if (c.fileError)
        EXPECT_EQ(errors[0].rfind(std::string(c.error) + doc + "\r\nVarnook Organizer will now try fixing this file", 0), 0u)
            << errors[0];
    else
        EXPECT_EQ(errors[0], c.error);
}

// Writable, the cut block is cut off like a link into nothing and the repair is
// declined (the answer is No); the opening fails with the order's word, once.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedOpen,
    testing::Values(DamagedOpenCase{"Truncated", "Topic list corrupted. Try recovery.", false}),
    [](const testing::TestParamInfo<DamagedOpenCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app
