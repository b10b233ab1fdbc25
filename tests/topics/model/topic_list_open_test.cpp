/*
 * Opens and closes topic list documents through TopicListFixture and checks what opening makes and
 * what it refuses. The tests cover the first record numbers of a new document and the rules for
 * setting the file name. They also cover read-only files, a document already held by a viewer, and
 * the file lock after a failed open. Last come settings records made once with their init events,
 * and the getters over stored extra options, with and without an open store.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "topics/topic_list_support.h"

namespace topics::testing_topics {
namespace {

using OpenTest = TopicListFixture;

TEST_F(OpenTest, NewDocumentNumbersFromFiveHundred) {
    Open();
    EXPECT_TRUE(list->Active());
    EXPECT_FALSE(list->IsReadOnly());
    Import("Topic: A\r\nx\r\ny\r\n");
    // In a new document the first text record is 500, and the topic's item, made after it, is 501.
    EXPECT_EQ(Group(store::kGroupText), std::vector<int32_t>{500});
    EXPECT_EQ(Group(store::kGroupItem), std::vector<int32_t>{501});
    EXPECT_TRUE(list->theKWODB()->ObjectExists(store::kRecExtraOptions));
    EXPECT_EQ(list->GetTopicText(list->Tree().GetFirst()), "x\r\ny\r\n");
}

TEST_F(OpenTest, FileNameRules) {
    try {
        list->SetActive(true);
        FAIL();
    } catch (const ETopicListUsage& e) {
        EXPECT_STREQ(e.what(), "File name not set.");
    }
    // Spaces around the name are trimmed; the name can only be set while the list is inactive.
    list->SetODBFileName("  " + doc + " ");
    EXPECT_EQ(list->ODBFileName(), doc);
    list->SetActive(true);
    try {
        list->SetODBFileName(dir.file("other.varnook"));
        FAIL();
    } catch (const ETopicListUsage& e) {
        EXPECT_STREQ(e.what(), "Can't set file name on active.");
    }
    EXPECT_EQ(list->ODBFileName(), doc);
    list->SetActive(false);
    // Deactivating drops the store and empties the tree.
    EXPECT_EQ(list->theKWODB(), nullptr);
    EXPECT_EQ(list->Tree().TotalCount(), 0u);
}

TEST_F(OpenTest, ReadOnlyFileRefusesChanges) {
    Open();
    Import("Topic: A\r\n");
    list->SetActive(false);
    list = std::make_unique<TVTTopicList>();
    // The hook reports the file as read-only, so clearing isForcedReadOnly afterwards still leaves
    // the list read-only.
    list->FileIsReadOnly = [](const std::string&) { return true; };
    Open();
    EXPECT_TRUE(list->IsReadOnly());
    list->isForcedReadOnly = false;
    EXPECT_TRUE(list->IsReadOnly());
    EXPECT_EQ(Outline(), "A0");
    try {
        Import("Topic: B\r\n");
        FAIL();
    } catch (const ETopicListUsage& e) {
        EXPECT_STREQ(e.what(), "This file is Read Only and can not be modified.");
    }
    // Adding and deleting topics are refused as well, each with a usage error.
    EXPECT_THROW(list->NewTopic(false), ETopicListUsage);
    EXPECT_THROW(list->DeleteTopicNodes({list->Tree().GetFirst()}), ETopicListUsage);
}

TEST_F(OpenTest, DocumentInUseOpensForViewingOnly) {
    // Both options are set when the document is first made. The later open, downgraded to viewing
    // only, is expected to report both as false.
    list->OnInitExtraOptions = [](TVTTopicList&, const store::Ref<store::INvExtraOptions>& o) {
        o->SetValue("isCheckList", "y");
        o->SetValue("isNumberedList", "y");
    };
    Open();
    EXPECT_TRUE(list->isCheckList);
    Import("Topic: A\r\nTopic: B\r\n");
    list->SetActive(false);

    // A viewer opens the document forced read-only and keeps it open, so the next writable open is
    // told and downgraded to viewing only.
    TVTTopicList viewer;
    viewer.isForcedReadOnly = true;
    Open(viewer, doc);
    list = std::make_unique<TVTTopicList>();
    Open();
    EXPECT_TRUE(ui.ToldContains(
        "The file will be opened for viewing only as it is already being viewed by a Varnook Viewer application."));
    EXPECT_TRUE(list->isForcedReadOnly);
    EXPECT_TRUE(list->IsReadOnly());
    EXPECT_FALSE(list->isCheckList);
    EXPECT_FALSE(list->isNumberedList);
    EXPECT_EQ(Outline(), "A0 B0");
}

TEST_F(OpenTest, FailedActivationReleasesTheFile) {
    // 4096 filler bytes are not a document, so opening fails. The exclusive non-blocking lock
    // taken afterwards shows that the failed open no longer holds the file.
    testing_support::WriteFileBytes(doc, std::string(4096, 'z'));
    EXPECT_THROW(Open(), platform::Exception);
    EXPECT_FALSE(list->Active());
    EXPECT_EQ(list->theKWODB(), nullptr);
    EXPECT_TRUE(list->openErrorReported);
    const int fd = ::open(doc.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

TEST_F(OpenTest, SettingsRecordsAreMadeOnceWithTheirEvents) {
    int miscCalls = 0;
    // The init event runs only when the misc options record is made: once on the first open, and
    // not after reopening, since the record then exists.
    list->OnInitMiscOptions = [&](TVTTopicList&, const store::Ref<store::INvListMisc>& m) {
        ++miscCalls;
        m->SetListFontName("Serif");
    };
    Open();
    EXPECT_EQ(miscCalls, 1);
    EXPECT_EQ(list->fontName, "Serif");
    ASSERT_TRUE(list->GetWinOptions());
    EXPECT_TRUE(list->theKWODB()->ObjectExists(store::kRecWinOptions));
    EXPECT_EQ(list->GetListMisc()->GetListFontName(), "Serif");
    Reopen();
    list->OnInitMiscOptions = [&](TVTTopicList&, const store::Ref<store::INvListMisc>&) { ++miscCalls; };
    EXPECT_EQ(list->GetListMisc()->GetListFontName(), "Serif");
    EXPECT_EQ(miscCalls, 1);
}

// Each case sets one extra option to a raw value before the document is made, then reads it back
// through a typed getter and as raw text.
struct OptionCase {
    const char* name;
    const char* key;
    const char* value;
    std::function<int64_t(TVTTopicList&)> get;
    int64_t expect;
};

class ExtraOptionTest : public TopicListFixture, public testing::WithParamInterface<OptionCase> {};

TEST_P(ExtraOptionTest, Getter) {
    const OptionCase& c = GetParam();
    list->OnInitExtraOptions = [&](TVTTopicList&, const store::Ref<store::INvExtraOptions>& o) {
        o->SetValue(c.key, c.value);
    };
    Open();
    EXPECT_EQ(c.get(*list), c.expect);
    EXPECT_EQ(list->GetExtraValue(c.key), c.value);
}

// The table pins how raw values are read. An empty iscompress means on, and isCheckList accepts
// only a lowercase y. nameGenChar " _x" yields '_', and btncolor "i" alone inhibits nothing while
// "iu" inhibits copy and "ui" print. ntwincolor 0 gives clWindow, an empty listUSColor gives
// clNone, and a non-numeric listfontcolor gives 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ExtraOptionTest,
    testing::Values(
        OptionCase{"CompressDefault", "iscompress", "", [](TVTTopicList& l) { return int64_t(l.IsCompressOn()); }, 1},
        OptionCase{"CompressOff", "iscompress", "n", [](TVTTopicList& l) { return int64_t(l.IsCompressOn()); }, 0},
        OptionCase{"Numbered", "isNumberedList", "y", [](TVTTopicList& l) { return int64_t(l.isNumberedList); }, 1},
        OptionCase{"CheckListUpper", "isCheckList", "Y", [](TVTTopicList& l) { return int64_t(l.isCheckList); }, 0},
        OptionCase{"GenChar", "nameGenChar", " _x", [](TVTTopicList& l) { return int64_t(l.nameGenChar); }, '_'},
        OptionCase{"CmdTopic", "cmdTopicId", "612", [](TVTTopicList& l) { return int64_t(l.GetCmdTopicId()); }, 612},
        OptionCase{"CopyOneChar", "btncolor", "i", [](TVTTopicList& l) { return int64_t(l.IsCopyInhibited()); }, 0},
        OptionCase{"CopyOff", "btncolor", "iu", [](TVTTopicList& l) { return int64_t(l.IsCopyInhibited()); }, 1},
        OptionCase{"PrintOff", "btncolor", "ui", [](TVTTopicList& l) { return int64_t(l.IsPrintInhibited()); }, 1},
        OptionCase{"WinColourZero", "ntwincolor", "0",
                   [](TVTTopicList& l) { return int64_t(l.GetTopicWinColor()); }, platform::clWindow},
        OptionCase{"NameColour", "ntnamecolor", "255",
                   [](TVTTopicList& l) { return int64_t(l.GetTopicNameColor()); }, 255},
        OptionCase{"UnfocusedColour", "listUSColor", "",
                   [](TVTTopicList& l) { return int64_t(l.GetListUSColor()); }, platform::clNone},
        OptionCase{"FontStyle", "listfontsyle", "3", [](TVTTopicList& l) { return int64_t(l.GetListFontStyle()); }, 3},
        OptionCase{"FontColour", "listfontcolor", "x", [](TVTTopicList& l) { return int64_t(l.GetListFontColor()); }, 0}),
    [](const testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

// Without an active store every getter falls back to its default: empty text, zero, compression
// on, no window options, and empty topic text for a null node.
TEST_F(OpenTest, GettersWithoutStoreGiveDefaults) {
    EXPECT_EQ(list->GetExtraValue("iscompress"), "");
    EXPECT_EQ(list->GetExtraInt("cmdTopicId"), 0);
    EXPECT_TRUE(list->IsCompressOn());
    EXPECT_FALSE(list->GetWinOptions());
    EXPECT_EQ(list->GetTopicText(nullptr), "");
}

}  // namespace
}  // namespace topics::testing_topics
