// The document an import builds for its output, and the lock check that keeps a
// document another program has open.
#include "app/replacement_document.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "store/file_io.h"
#include "support/temp_dir.h"

// umask(2) can only be read by setting it; calls to it are counted while armed,
// so a test can see that building a document never sets the process's mask.
namespace {
bool g_countUmask = false;
int g_umaskCalls = 0;
}  // namespace

extern "C" mode_t umask(mode_t mask) {
    if (g_countUmask) ++g_umaskCalls;
    return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

namespace app {
namespace {

using testing_support::FilesUnder;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;
namespace fs = std::filesystem;

// The first bytes of an empty document: its format tag and version, and the rest
// of its header.
std::string Document() { return std::string("\x10\x27\x01\x01", 4) + std::string(1036, '\0'); }

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

// Each test runs with the file built unnamed and, as where the file system has no
// unnamed files, under a private name.
class ReplacementDocumentTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        TReplacementDocument probe(dir.file("probe.varnook"));
        if (GetParam() && !probe.Unnamed()) GTEST_SKIP() << "no unnamed files on this file system";
    }
    TempDir dir;
};

TEST_P(ReplacementDocumentTest, AnOutputLockedByAnotherProgramCannotBeReplaced) {
    const std::string output = dir.file("n.varnook");
    WriteFileBytes(output, "doc");
    const int other = ::open(output.c_str(), O_RDWR);
    ASSERT_EQ(::flock(other, LOCK_SH), 0);
    EXPECT_FALSE(OutputCanBeReplaced(output));
    TReplacementDocument replacement(output, GetParam());
    WriteFileBytes(replacement.ContentPath(), "new");
    EXPECT_FALSE(replacement.ReplaceOutput());
    EXPECT_EQ(ReadFileBytes(output), "doc");
    ::close(other);
    EXPECT_TRUE(OutputCanBeReplaced(output));
    EXPECT_TRUE(replacement.ReplaceOutput());
    EXPECT_EQ(ReadFileBytes(output), "new");
    EXPECT_EQ(FilesUnder(dir.path()), std::set<std::string>{"n.varnook"});
    fs::remove(output);
    EXPECT_TRUE(OutputCanBeReplaced(output));  // gone
}

TEST_P(ReplacementDocumentTest, PrivateUnpredictableDocumentBesideTheOutputRemovedUnlessUsed) {
    const std::string output = dir.file("notes.varnook");
    WriteFileBytes(output, "old");
    std::string first;
    {
        TReplacementDocument a(output, GetParam());
        TReplacementDocument b(output, GetParam());
        EXPECT_EQ(a.Unnamed(), GetParam());
        first = a.Path();
        EXPECT_NE(a.Path(), b.Path());
        EXPECT_EQ(fs::path(a.Path()).parent_path(), dir.path());
        EXPECT_EQ(fs::path(a.Path()).extension(), ".varnook");
        EXPECT_NE(a.Path(), dir.file("notes.tmp"));
        EXPECT_EQ(ModeOf(a.ContentPath()), 0600u);
        // Unnamed, it is in the output's folder and nothing there shows it.
        struct stat folder {}, st {};
        ASSERT_EQ(::stat(dir.path().c_str(), &folder), 0);
        ASSERT_EQ(::stat(a.ContentPath().c_str(), &st), 0);
        EXPECT_EQ(st.st_dev, folder.st_dev);
        EXPECT_EQ(FilesUnder(dir.path()).size(), GetParam() ? 1u : 3u);
        EXPECT_TRUE(b.Remove());
        EXPECT_FALSE(fs::exists(b.Path()));
    }
    EXPECT_FALSE(fs::exists(first));
    EXPECT_EQ(FilesUnder(dir.path()), std::set<std::string>{"notes.varnook"});
    EXPECT_EQ(ReadFileBytes(output), "old");
}

TEST_P(ReplacementDocumentTest, TakesTheOutputsPermissionsAndStaysWritableByItsOwner) {
    const std::string output = dir.file("shared.varnook");
    WriteFileBytes(output, "old");
    ASSERT_EQ(::chmod(output.c_str(), 0444), 0);
    TReplacementDocument replacement(output, GetParam());
    WriteFileBytes(replacement.ContentPath(), "new");
    ASSERT_TRUE(replacement.ReplaceOutput());
    EXPECT_EQ(ModeOf(output), 0644u);
    EXPECT_EQ(ReadFileBytes(output), "new");
    EXPECT_EQ(FilesUnder(dir.path()), std::set<std::string>{"shared.varnook"});
}

// With no output, the document takes its name as a new file would, and never over
// a file that appeared meanwhile.
TEST_P(ReplacementDocumentTest, BecomesTheOutputOnlyWhereNoneIs) {
    const std::string output = dir.file("new.varnook");
    TReplacementDocument made(output, GetParam());
    WriteFileBytes(made.ContentPath(), "new");
    WriteFileBytes(output, "someone's");
    EXPECT_FALSE(made.BecomeOutput());
    EXPECT_EQ(ReadFileBytes(output), "someone's");
    fs::remove(output);
    ASSERT_TRUE(made.BecomeOutput());
    EXPECT_EQ(ReadFileBytes(output), "new");
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(ModeOf(output), 0666u & ~mask);
    EXPECT_EQ(FilesUnder(dir.path()), std::set<std::string>{"new.varnook"});
}

// The mode a new document gets comes from the mask, read without setting it:
// other threads may be creating files meanwhile.
TEST_P(ReplacementDocumentTest, NamingReadsTheMaskWithoutSettingIt) {
    const mode_t before = ::umask(027);
    const std::string output = dir.file("masked.varnook");
    TReplacementDocument made(output, GetParam());
    WriteFileBytes(made.ContentPath(), "new");
    g_umaskCalls = 0;
    g_countUmask = true;
    const bool named = made.BecomeOutput();
    g_countUmask = false;
    ::umask(before);
    ASSERT_TRUE(named);
    EXPECT_EQ(g_umaskCalls, 0);
    EXPECT_EQ(ModeOf(output), 0640u);
}

// The replacement keeps the output's group where its owner may give it (root here
// may give any).
TEST_P(ReplacementDocumentTest, ReplacementKeepsTheOutputsGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs a group the process may give a file it owns";
    const gid_t other = ::getegid() + 4242;
    const std::string output = dir.file("group.varnook");
    WriteFileBytes(output, "old");
    ASSERT_EQ(::chown(output.c_str(), static_cast<uid_t>(-1), other), 0);
    ASSERT_EQ(::chmod(output.c_str(), 0664), 0);
    TReplacementDocument replacement(output, GetParam());
    WriteFileBytes(replacement.ContentPath(), "new");
    ASSERT_TRUE(replacement.ReplaceOutput());
    struct stat st {};
    ASSERT_EQ(::stat(output.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, other);
    EXPECT_EQ(st.st_mode & 0777, 0664u);
    EXPECT_EQ(ReadFileBytes(output), "new");
}

// What a killed import left beside an output (a document under this program's own
// name for the one it builds) goes with the next import into that folder; a file
// that a running import holds, or that this program did not make, stays.
TEST_P(ReplacementDocumentTest, NextImportRemovesWhatAKilledOneLeftAndNothingElse) {
    const std::string document = Document();
    struct Left {
        const char* name;
        std::string bytes;
        bool removed;
    };
    const std::vector<Left> table = {
        {"VKIab12CD34.varnook", document, true},   // left by a kill
        {"VKIXXq7Rt2z.varnook", document, true},   // named from the start, then killed
        {"VKIheld0000.varnook", document, false},  // held by a running import
        {"VKIempty000.varnook", "", false},        // killed before its document was written
        {"VKIab12CD34.txt", document, false},
        {"VKIab12CD3.varnook", document, false},
        {"VKIab12-D34.varnook", document, false},
        {"xVKIab12CD3.varnook", document, false},
        {"VKIuser0000.varnook", "user's own notes", false},
        {"notes.varnook", document, false},
    };
    std::set<std::string> kept;
    for (const Left& left : table) {
        WriteFileBytes(dir.file(left.name), left.bytes);
        if (!left.removed) kept.insert(left.name);
    }
    const int running = ::open(dir.file("VKIheld0000.varnook").c_str(), O_RDWR);
    ASSERT_EQ(::flock(running, LOCK_EX), 0);
    {
        TReplacementDocument next(dir.file("notes.varnook"), GetParam());
        std::set<std::string> expected = kept;
        if (!GetParam()) expected.insert(fs::path(next.Path()).filename().string());
        EXPECT_EQ(FilesUnder(dir.path()), expected);
    }
    ::close(running);
    EXPECT_EQ(FilesUnder(dir.path()), kept);
    for (const Left& left : table) {
        if (!left.removed) {
            EXPECT_EQ(ReadFileBytes(dir.file(left.name)), left.bytes) << left.name;
        }
    }
}

// A kill in the moment between naming the replacement beside the output and the
// rename leaves a whole document under this program's name; the next import of
// that output removes it.
TEST_P(ReplacementDocumentTest, KillBeforeTheRenameLeavesADocumentTheNextImportRemoves) {
    const std::string output = dir.file("k.varnook");
    WriteFileBytes(output, "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TReplacementDocument replacement(output, GetParam());
        WriteFileBytes(replacement.ContentPath(), Document());
        store::TFaultPlan plan;
        plan.beforeRename = [](const std::string&) { ::_exit(0); };
        store::TScopedFaultPlan scoped(plan);
        replacement.ReplaceOutput();
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::set<std::string> left = FilesUnder(dir.path());
    ASSERT_EQ(left.size(), 2u);
    left.erase("k.varnook");
    EXPECT_EQ(ReadFileBytes(dir.file(*left.begin())), Document());
    EXPECT_EQ(ReadFileBytes(output), "old");
    {
        TReplacementDocument next(output, GetParam());
        EXPECT_FALSE(fs::exists(dir.file(*left.begin())));
    }
    EXPECT_EQ(FilesUnder(dir.path()), std::set<std::string>{"k.varnook"});
}

// While a replacement has its name beside the output it holds its lock: an import
// of the same output starting at that moment leaves it alone.
TEST_P(ReplacementDocumentTest, AReplacementBeingNamedIsNotTakenForALeftover) {
    const std::string output = dir.file("busy.varnook");
    WriteFileBytes(output, "old");
    TReplacementDocument first(output, GetParam());
    WriteFileBytes(first.ContentPath(), Document());
    bool seen = false;
    store::TFaultPlan plan;
    plan.beforeRename = [&](const std::string& from) {
        TReplacementDocument second(output, GetParam());
        seen = fs::exists(from);
    };
    {
        store::TScopedFaultPlan scoped(plan);
        ASSERT_TRUE(first.ReplaceOutput());
    }
    EXPECT_TRUE(seen);
    EXPECT_EQ(ReadFileBytes(output), Document());
    EXPECT_EQ(FilesUnder(dir.path()), std::set<std::string>{"busy.varnook"});
}

INSTANTIATE_TEST_SUITE_P(Files, ReplacementDocumentTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Unnamed" : "Named"; });

}  // namespace
}  // namespace app
