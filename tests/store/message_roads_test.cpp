// How the store's failures reach the user: the exact message, the file error dialog
// where the store shows one, and what is left in the file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "store/block_file.h"
#include "store/compress.h"
#include "store/file_io.h"
#include "store/object_store.h"
#include "store/nv_records.h"
#include "store_test_support.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace {

using namespace store;

const std::string kRepairNote = "\r\nVarnook Organizer will now try fixing this file after confirming with you.";

class MessageRoads : public testing::Test {
protected:
    void SetUp() override { db.Open(path, true); }
    int32_t NewText(const std::string& text) {
        auto t = db.NewObject<TNvListData>(kGroupText).As<IKWOText>();
        t->SetText(text);
        t->Save();
        return t->GetRecNum();
    }
    std::string TextOf(int32_t r) { return db.GetObject<TNvListData>(r).As<IKWOText>()->GetText(); }
    // The one error told: the failure's message, then the repair note.
    void ExpectFileError(const std::string& message) {
        ASSERT_EQ(ui.told.size(), 1u);
        EXPECT_EQ(ui.told[0].kind, platform::MsgKind::Error);
        EXPECT_EQ(ui.told[0].text.rfind(message + kRepairNote, 0), 0u) << ui.told[0].text;
    }

    testing_support::TempDir dir;
    testing_support::ScriptedUi ui;
    std::string path = dir.file("doc.varnook");
    TKWODB db;
};

// ---- "Recnum duplicated": the file's record counter was set back, so the next new
// record would take a number that is in use.

struct DuplicateCase {
    const char* name;
    int32_t counter;  // the counter's value written into the file
    bool indexed;     // every record was listed (indexed) before the save
};

void PrintTo(const DuplicateCase& c, std::ostream* os) { *os << c.name; }

class RecnumDuplicated : public MessageRoads, public testing::WithParamInterface<DuplicateCase> {};

TEST_P(RecnumDuplicated, NewRecordIsRefusedAndTheOldOnesStay) {
    const int32_t first = NewText("first");
    const int32_t second = NewText("second");
    db.Close();
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(12);  // the last record number issued
    const int32_t c = GetParam().counter;
    const char bytes[4] = {static_cast<char>(c), static_cast<char>(c >> 8), static_cast<char>(c >> 16),
                           static_cast<char>(c >> 24)};
    file.write(bytes, 4);
    file.close();
    db.Open(path, false);
    if (GetParam().indexed) {
        int fill = 0;
        db.ListGroup(kGroupText, fill);
    }
    auto t = db.NewObject<TNvListData>(kGroupText).As<IKWOText>();
    t->SetText("third");
    EXPECT_THROW(t->Save(), EBlockInternalError);
    ExpectFileError("Recnum duplicated: " + path);
    EXPECT_EQ(t->GetRecNum(), 0);
    EXPECT_EQ(TextOf(first), "first");
    EXPECT_EQ(TextOf(second), "second");
}

INSTANTIATE_TEST_SUITE_P(Table, RecnumDuplicated,
                         testing::Values(DuplicateCase{"FirstNumberAgain", kFirstObjectRecNum - 1, false},
                                         DuplicateCase{"AfterAFullListing", kFirstObjectRecNum - 1, true}),
                         [](const testing::TestParamInfo<DuplicateCase>& info) { return std::string(info.param.name); });

// ---- "Error in writing file": the disk refuses a write. Every writing operation of
// the store shows the file error dialog once and raises; the records written
// before stay readable.

struct WriteCase {
    const char* name;
    std::function<void(TKWODB&, int32_t)> write;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class ErrorInWritingFile : public MessageRoads, public testing::WithParamInterface<WriteCase> {};

TEST_P(ErrorInWritingFile, IsShownOnceAndRaised) {
    const int32_t kept = NewText("kept text");
    {
        TFaultPlan plan;
        plan.failWriteAt = 1;
        TScopedFaultPlan scoped(plan);
        EXPECT_THROW(GetParam().write(db, kept), EBlockWriteError);
        EXPECT_TRUE(plan.writeFailed);
    }
    ExpectFileError("Error in writing file " + path);
    db.Close();
    db.Open(path, false);
    EXPECT_EQ(TextOf(kept), "kept text");
}

INSTANTIATE_TEST_SUITE_P(
    Table, ErrorInWritingFile,
    testing::Values(
        WriteCase{"NewRecord",
                  [](TKWODB& db, int32_t) {
                      auto t = db.NewObject<TNvListData>(kGroupText).As<IKWOText>();
                      t->SetText("new");
                      t->Save();
                  }},
        WriteCase{"RewrittenRecord",
                  [](TKWODB& db, int32_t r) {
                      auto t = db.GetObject<TNvListData>(r).As<IKWOText>();
                      t->SetText(std::string(5000, 'x'));  // too long for its block: moves
                      t->Save();
                  }},
        WriteCase{"DeletedRecord", [](TKWODB& db, int32_t r) { db.DeleteObjectRecord(r); }},
        WriteCase{"TopicTree",
                  [](TKWODB& db, int32_t) {
                      store_testing::TMemoryTree tree;
                      tree.Fill(2, 1);
                      db.SaveTopicTree(tree);
                  }},
        WriteCase{"KeywordTree",
                  [](TKWODB& db, int32_t) {
                      store_testing::TMemoryTree tree;
                      tree.Fill(2, 1);
                      db.SaveTree(tree, kRecKeywordTree);
                  }}),
    [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

// A limit on the file's size: the system's reason follows the message, and the
// same failure met again while the file is open passes on as told, without a
// second dialog.
TEST_F(MessageRoads, SystemsReasonFollowsAndTheSameFailureIsShownOnce) {
    std::string noise(20000, ' ');  // pseudo-random: nothing compresses it below the limit
    uint32_t seed = 7;
    for (char& c : noise) c = static_cast<char>(' ' + (seed = seed * 1103515245u + 12345u) % 90);
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit old = limit;
    limit.rlim_cur = static_cast<rlim_t>(std::filesystem::file_size(path)) + 4096;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::vector<std::string> raised;
    for (int i = 0; i < 2; ++i) {
        try {
            NewText(noise);
        } catch (const EBlockWriteError& e) {
            raised.push_back(e.Message());
            EXPECT_TRUE(e.Told());
        }
    }
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &previous, nullptr);
    const std::string expected = "Error in writing file " + path + "\r\nFile too large";
    EXPECT_EQ(raised, (std::vector<std::string>{expected, expected}));
    ExpectFileError(expected);
}

// ---- the invalid-key text: a locked text read without its key. The store shows
// nothing itself; the text stays in the file for the right key.

struct KeyCase {
    const char* name;
    int32_t key;           // the store's key when reading
    bool handler;          // OnKeyNeeded is assigned (and refuses)
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class InvalidKeyText : public MessageRoads, public testing::WithParamInterface<KeyCase> {};

TEST_P(InvalidKeyText, IsRaisedWithItsTextAndTheRecordStays) {
    db.SetKey(31415926);
    const int32_t r = NewText("locked words");
    db.Uncache(r);
    db.SetKey(GetParam().key);
    int asked = 0;
    if (GetParam().handler) db.OnKeyNeeded = [&] {
        ++asked;
        return false;
    };
    try {
        TextOf(r);
        FAIL() << "read without the key";
    } catch (const EInvalidKey& e) {
        EXPECT_STREQ(e.what(), "File locked -- valid key required");
    }
    EXPECT_EQ(asked, GetParam().handler ? 1 : 0);
    EXPECT_TRUE(ui.told.empty());
    db.OnKeyNeeded = nullptr;
    db.Uncache(r);
    db.SetKey(31415926);
    EXPECT_EQ(TextOf(r), "locked words");
}

INSTANTIATE_TEST_SUITE_P(Table, InvalidKeyText,
                         testing::Values(KeyCase{"NoKey", 0, false}, KeyCase{"WrongKey", 27182818, false},
                                         KeyCase{"WrongKeyAndRefusedQuestion", 27182818, true}),
                         [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// ---- The end of gathered writes: closing a document whose last gathered writes
// fail tells it once and raises; a failed end leaves the file written through.

TEST_F(MessageRoads, CloseOfAGatheredDocumentTellsItsFailedLastWrite) {
    const int32_t kept = NewText("kept text");
    db.BeginGathering();
    NewText("gathered text");
    {
        TFaultPlan plan;
        plan.failWriteAt = 1;
        TScopedFaultPlan scoped(plan);
        EXPECT_THROW(db.Close(), EBlockWriteError);
        EXPECT_TRUE(plan.writeFailed);
    }
    EXPECT_FALSE(db.IsOpen());
    ExpectFileError("Error in writing file " + path);
    db.Open(path, false);
    EXPECT_EQ(TextOf(kept), "kept text");
}

TEST_F(MessageRoads, AFailedEndOfGatheringLeavesTheFileWrittenThrough) {
    db.Close();
    const std::vector<uint8_t> first(3000, 'a'), second(3000, 'b');
    TBlockFile f(path, 257);
    f.Open(256);
    const int32_t written = f.AddRecord(kGroupText, first);
    f.BeginGathering();
    f.AddRecord(kGroupText, second);
    {
        TFaultPlan plan;
        plan.failWriteAt = 1;
        TScopedFaultPlan scoped(plan);
        EXPECT_THROW(f.EndGathering(), EBlockWriteError);
    }
    // The file is as its last sending left it, and the header is taken from it.
    EXPECT_EQ(f.Header().lastRecNum, written);
    const std::vector<uint8_t> third(3000, 'c');
    const int32_t added = f.AddRecord(kGroupText, third);
    EXPECT_EQ(added, written + 1);
    const std::string bytes = testing_support::ReadFileBytes(path);
    EXPECT_NE(bytes.find(std::string(third.begin(), third.end())), std::string::npos);  // on disk at once
    EXPECT_EQ(bytes.find(std::string(second.begin(), second.end())), std::string::npos);
    EXPECT_EQ(f.ReadRecord(added), third);
    int fill = 0;
    EXPECT_EQ(f.EnumerateGroup(kGroupText, fill)->Count(), 2);
}

}  // namespace
