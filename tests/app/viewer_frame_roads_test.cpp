// The viewer frame's own refusals: a help document without its start topic, and a
// document that cannot be opened again.
#include <gtest/gtest.h>

#include <filesystem>

#include "viewer_frame_support.h"
#include "store/nv_records.h"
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

}  // namespace
}  // namespace app
