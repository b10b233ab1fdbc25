// Share modes as locks, open and create failures, and the wait for the folder.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <unistd.h>

#include "block_file_support.h"
#include "store/block_file.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

using namespace block_file_testing;
using store::TBlockFile;

namespace {

// Each test starts from a closed file holding record 500 with the bytes "kept": SetUp's TBlockFile
// is a local, so its lock is gone when SetUp returns.
class LockTest : public ::testing::Test {
protected:
    void SetUp() override {
        TBlockFile f(path, 257);
        f.SetFirstRecNum(500);
        f.CreateFile();
        f.AddRecord(1, Bytes("kept"));
    }
    // The returned file keeps its lock for as long as the caller holds the pointer; it opens with
    // the same arguments as TryOpen, so a pair differs only in the two flags.
    std::unique_ptr<TBlockFile> Holder(bool readOnly, bool help = false) {
        auto f = std::make_unique<TBlockFile>(path, 257);
        f->SetReadOnly(readOnly);
        f->SetHelpDocument(help);
        f->Open(256);
        return f;
    }
    // The message of a failed open, with the three flags as "O I A" letters.
    std::string TryOpen(bool readOnly, bool help = false) {
        TBlockFile f(path, 257);
        f.SetReadOnly(readOnly);
        f.SetHelpDocument(help);
        // Stays "ok" when Open does not throw, giving "ok [---]"; flags are appended after the
        // catch, so a failed open still reports them.
        std::string message = "ok";
        try {
            f.Open(256);
        } catch (const platform::Exception& e) {
            message = e.Message();
        }
        return message + Flags(f);
    }
    static std::string Flags(const TBlockFile& f) {
        return std::string(" [") + (f.OpenFailed() ? "O" : "-") + (f.InUse() ? "I" : "-") +
               (f.AccessDenied() ? "A" : "-") + "]";
    }
    // The full text expected when another holder's lock refuses the open: OpenFailed and InUse
    // set, AccessDenied clear.
    std::string InUse() const {
        return "Error: The file seems to be already in use by another program or another user. Or, you "
               "double-clicked on a link instead of single-click.\r\nFile: " +
               path + " [OI-]";
    }

    // dir must stay declared before path: members are built in declaration order, and path's
    // initializer asks dir for a file name.
    testing_support::TempDir dir;
    std::string path = dir.file("locked.varnook");
};

struct ShareCase {
    const char* name;
    bool firstReadOnly, firstHelp;
    bool secondReadOnly, secondHelp;
    bool secondOpens;
};

class ShareTest : public LockTest, public ::testing::WithParamInterface<ShareCase> {};

// The first holder stays alive through the second attempt, and its read afterwards shows that a
// refused open leaves the holder working.
TEST_P(ShareTest, SecondOpenMeetsTheFirstOnesLock) {
    const ShareCase& c = GetParam();
    auto first = Holder(c.firstReadOnly, c.firstHelp);
    EXPECT_EQ(TryOpen(c.secondReadOnly, c.secondHelp), c.secondOpens ? "ok [---]" : InUse());
    EXPECT_EQ(first->ReadRecord(500), Bytes("kept"));
}

// In these rows only two plain read-only opens share the file; a writer on either side, or a help
// document on either side, makes the second open fail as in use.
INSTANTIATE_TEST_SUITE_P(Table, ShareTest,
                         ::testing::Values(ShareCase{"writerThenWriter", false, false, false, false, false},
                                           ShareCase{"writerThenReader", false, false, true, false, false},
                                           ShareCase{"readerThenWriter", true, false, false, false, false},
                                           ShareCase{"readerThenReader", true, false, true, false, true},
                                           ShareCase{"helpReaderThenReader", true, true, true, false, false},
                                           ShareCase{"readerThenHelpReader", true, false, true, true, false},
                                           ShareCase{"writableHelpThenReader", false, true, true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LockTest, LockIsGoneWhenTheFileIsDestroyed) {
    Holder(false).reset();
    EXPECT_EQ(TryOpen(false), "ok [---]");
}

// Comparing the bytes before and after shows that CreateFile refuses a held file before it writes
// anything, and the reader still finds its record.
TEST_F(LockTest, CreateNeverEmptiesAFileHeldElsewhere) {
    auto reader = Holder(true);
    const std::string before = testing_support::ReadFileBytes(path);
    TBlockFile f(path, 257);
    f.SetFirstRecNum(500);
    std::string message;
    try {
        f.CreateFile();
    } catch (const platform::Exception& e) {
        message = e.Message();
    }
    EXPECT_EQ(message + Flags(f), InUse());
    EXPECT_EQ(testing_support::ReadFileBytes(path), before);
    EXPECT_EQ(reader->ReadRecord(500), Bytes("kept"));
}

struct DeniedCase {
    const char* name;
    int code;
};

class DeniedTest : public LockTest, public ::testing::WithParamInterface<DeniedCase> {};

TEST_P(DeniedTest, RefusalsOfTheSystemAreAccessDenied) {
    store::TFaultPlan plan;
    plan.failLockAt = 1;
    plan.lockErrno = GetParam().code;
    store::TScopedFaultPlan scope(plan);
    EXPECT_EQ(TryOpen(false), "Error: Access denied to File: " + path + " [O-A]");
}

INSTANTIATE_TEST_SUITE_P(Table, DeniedTest,
                         ::testing::Values(DeniedCase{"EACCES", EACCES}, DeniedCase{"EPERM", EPERM},
                                           DeniedCase{"EROFS", EROFS}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LockTest, UnwritableFileIsAccessDeniedForAWriterOnly) {
    // Root ignores permission bits, so the refusal this test needs would not happen.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    // With only owner read left, a writer is refused as access denied while a reader still opens.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    EXPECT_EQ(TryOpen(false), "Error: Access denied to File: " + path + " [O-A]");
    EXPECT_EQ(TryOpen(true), "ok [---]");
}

// A missing file and a missing folder both raise yet set none of the three flags; the message
// carries the system error number.
TEST_F(LockTest, OtherFailuresCarryTheirCode) {
    const std::string missing = dir.file("missing.varnook");
    TBlockFile f(missing, 257);
    try {
        f.Open(256);
        FAIL();
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "Error(2): No such file or directory");
    }
    EXPECT_EQ(Flags(f), " [---]");
    TBlockFile g(dir.file("no/such/folder.varnook"), 257);
    EXPECT_THROW(g.CreateFile(), platform::Exception);
    EXPECT_EQ(Flags(g), " [---]");
}

// After Reopen the lock is held again, since a second reader is refused, and reads and new records
// still work.
TEST_F(LockTest, ReopenTakesTheLockAgainAndKeepsWorking) {
    auto f = Holder(false);
    f->Reopen();
    EXPECT_EQ(TryOpen(true), InUse());
    EXPECT_EQ(f->ReadRecord(500), Bytes("kept"));
    EXPECT_EQ(f->ReadRecord(f->AddRecord(2, Bytes("after"))), Bytes("after"));
}

TEST_F(LockTest, ReopenOfAVanishedFileIsSilentAndLaterCallsFail) {
    auto f = Holder(false);
    // With the file renamed away Reopen does not throw but leaves the file closed; writes raise
    // until it is back and reopened.
    std::filesystem::rename(path, path + ".gone");
    EXPECT_NO_THROW(f->Reopen());
    EXPECT_FALSE(f->IsOpen());
    EXPECT_THROW(f->AddRecord(1, Bytes("x")), store::EBlockWriteError);
    std::filesystem::rename(path + ".gone", path);
    f->Reopen();
    EXPECT_EQ(f->ReadRecord(500), Bytes("kept"));
}

// --- the document's folder -------------------------------------------------------

class CountingUi : public testing_support::ScriptedUi {
public:
    // On the pass numbered restoreAt the folder is created, so a wait sees it appear midway; the
    // default -1 never matches a count that grows from zero.
    void ProcessEvents() override {
        ++events;
        if (events == restoreAt) std::filesystem::create_directory(folder);
    }
    int events = 0;
    int restoreAt = -1;
    std::filesystem::path folder;
};

TEST(FolderWaitTest, ReachableFolderNeedsNoWait) {
    testing_support::TempDir dir;
    CountingUi ui;
    EXPECT_TRUE(store::DocumentDriveReady(dir.file("doc.varnook")));
    EXPECT_TRUE(store::WaitForDrive(dir.file("doc.varnook")));
    EXPECT_EQ(ui.events, 1);
    EXPECT_EQ(ui.progressCalls, 0);
}

TEST(FolderWaitTest, WaitsWithEventsUntilTheFolderComesBack) {
    testing_support::TempDir dir;
    CountingUi ui;
    ui.folder = dir.path() / "stick";
    // The folder appears on the third event pass, after two progress calls; the 1 ms rhythm keeps
    // the test short.
    ui.restoreAt = 3;
    const std::string doc = (ui.folder / "doc.varnook").string();
    EXPECT_FALSE(store::DocumentDriveReady(doc));
    EXPECT_TRUE(store::WaitForDrive(doc, std::chrono::milliseconds(1)));
    EXPECT_EQ(ui.events, 3);
    EXPECT_EQ(ui.progressCalls, 2);
}

TEST(FolderWaitTest, CancelEndsTheWait) {
    testing_support::TempDir dir;
    CountingUi ui;
    // With stopAfter at 4 the wait ends false after five progress calls and five event passes.
    ui.stopAfter = 4;
    EXPECT_FALSE(store::WaitForDrive(dir.file("gone/doc.varnook"), std::chrono::milliseconds(1)));
    EXPECT_EQ(ui.progressCalls, 5);
    EXPECT_EQ(ui.events, 5);
}

TEST(FolderWaitTest, DefaultRhythmIs300Milliseconds) {
    testing_support::TempDir dir;
    CountingUi ui;
    ui.stopAfter = 1;
    // With no rhythm given, even a wait stopped early takes at least 300 ms.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(store::WaitForDrive(dir.file("gone/doc.varnook")));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_EQ(ui.progressCalls, 2);
}

}  // namespace
