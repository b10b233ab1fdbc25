// The document an import builds for its output, and the lock check that keeps a
// document another program has open.
#include "app/replacement_document.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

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

// Whether files in `folder` keep a mark (an extended attribute of the user's).
bool KeepsMarks(const TempDir& dir) {
    const std::string probe = dir.file("probe");
    WriteFileBytes(probe, "");
    const bool kept = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
    fs::remove(probe);
    return kept;
}

// The name of the one file that is in the folder now and was not in `before`.
std::string NewFile(const TempDir& dir, std::set<std::string> before) {
    std::set<std::string> now = FilesUnder(dir.path());
    for (const std::string& name : before) now.erase(name);
    EXPECT_EQ(now.size(), 1u);
    return now.empty() ? std::string() : *now.begin();
}

// What an import killed before its document took the output's name (which must
// exist) leaves: killed as it renames the file over the output, for a file built
// unnamed and so first named beside it; killed once its document is written, for a
// file named from the start. The name of what is left.
std::string LeftByAKill(const TempDir& dir, const std::string& output, bool unnamed) {
    const std::set<std::string> before = FilesUnder(dir.path());
    const pid_t child = ::fork();
    if (child == 0) {
        TReplacementDocument replacement(output, unnamed);
        WriteFileBytes(replacement.ContentPath(), Document());
        if (!unnamed) ::_exit(0);
        store::TFaultPlan plan;
        plan.beforeRename = [](const std::string&) { ::_exit(0); };
        store::TScopedFaultPlan scoped(plan);
        replacement.ReplaceOutput();
        ::_exit(1);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return NewFile(dir, before);
}

// What a killed import left beside an output goes with the next import into that
// folder. A file stays when nothing this program gave it says that it is such a
// leftover under its present name (a user's document under a name like the one
// this program gives, a leftover the user renamed), when it is another user's or
// open in a viewer, and the output stays whatever its name.
TEST_P(ReplacementDocumentTest, NextImportRemovesWhatAKilledOneLeftAndNothingElse) {
    if (!KeepsMarks(dir)) GTEST_SKIP() << "the file system keeps no extended attributes";
    const std::string output = dir.file("VKIoutput1.varnook");
    WriteFileBytes(output, Document());
    const std::string left = LeftByAKill(dir, output, GetParam());
    const std::string others = LeftByAKill(dir, output, GetParam());
    ASSERT_EQ(::chown(dir.file(others).c_str(), 4242, 4242), 0);
    fs::rename(dir.file(LeftByAKill(dir, output, GetParam())), dir.file("VKIrenamed.varnook"));
    const std::string viewed = LeftByAKill(dir, output, GetParam());
    const int viewer = ::open(dir.file(viewed).c_str(), O_RDONLY);
    ASSERT_EQ(::flock(viewer, LOCK_SH), 0);
    WriteFileBytes(dir.file("VKIab12cd34.varnook"), Document());
    WriteFileBytes(dir.file("VKIMyNotes1.varnook"), Document());
    ASSERT_EQ(::chown(dir.file("VKIMyNotes1.varnook").c_str(), 4242, 4242), 0);
    WriteFileBytes(dir.file("VKIempty000.varnook"), "");
    WriteFileBytes(dir.file("VKIab12CD34.txt"), Document());

    std::set<std::string> kept = FilesUnder(dir.path());
    kept.erase(left);
    std::map<std::string, std::string> bytes;
    for (const std::string& name : kept) bytes[name] = ReadFileBytes(dir.file(name));
    {
        TReplacementDocument next(dir.file("notes.varnook"), GetParam());
        std::set<std::string> expected = kept;
        if (!GetParam()) expected.insert(fs::path(next.Path()).filename().string());
        EXPECT_EQ(FilesUnder(dir.path()), expected);
    }
    ::close(viewer);
    EXPECT_EQ(FilesUnder(dir.path()), kept);
    for (const auto& [name, content] : bytes) EXPECT_EQ(ReadFileBytes(dir.file(name)), content) << name;
}

// A kill in the moment between naming the replacement beside the output and the
// rename leaves a whole document under this program's name; the next import of
// that output removes it.
TEST_P(ReplacementDocumentTest, KillBeforeTheRenameLeavesADocumentTheNextImportRemoves) {
    const std::string output = dir.file("k.varnook");
    WriteFileBytes(output, "old");
    const std::string left = LeftByAKill(dir, output, GetParam());
    EXPECT_EQ(ReadFileBytes(dir.file(left)), Document());
    EXPECT_EQ(ReadFileBytes(output), "old");
    if (!KeepsMarks(dir)) GTEST_SKIP() << "the file system keeps no extended attributes";
    {
        TReplacementDocument next(output, GetParam());
        EXPECT_FALSE(fs::exists(dir.file(left)));
    }
    EXPECT_EQ(FilesUnder(dir.path()), std::set<std::string>{"k.varnook"});
}

// A running import's document is never taken for a leftover by an import in
// another process, whichever of its steps it is at: named from the start and
// unlocked between the store's steps, or named beside the output for the rename.
TEST_P(ReplacementDocumentTest, ARunningImportsDocumentIsNotTakenForALeftover) {
    const std::string output = dir.file("busy.varnook");
    WriteFileBytes(output, "old");
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const std::set<std::string> before = FilesUnder(dir.path());
    const pid_t child = ::fork();
    if (child == 0) {
        auto pause = [&] {
            char c = 0;
            const bool told = ::write(ready[1], "r", 1) == 1 && ::read(go[0], &c, 1) == 1;
            if (!told) ::_exit(2);
        };
        TReplacementDocument first(output, GetParam());
        WriteFileBytes(first.ContentPath(), Document());
        if (!GetParam()) pause();  // named, unlocked: as between the store's steps
        store::TFaultPlan plan;
        plan.beforeRename = [&](const std::string&) {
            if (GetParam()) pause();  // named beside the output
        };
        store::TScopedFaultPlan scoped(plan);
        ::_exit(first.ReplaceOutput() ? 0 : 1);
    }
    // The child's ends are closed here: a child that ended early is seen, and closing
    // `go` lets a waiting child go on whatever this test met.
    ::close(ready[1]);
    ::close(go[0]);
    char c = 0;
    const bool paused = ::read(ready[0], &c, 1) == 1;
    EXPECT_TRUE(paused);
    if (paused) {
        const std::string running = dir.file(NewFile(dir, before));
        TReplacementDocument second(dir.file("other.varnook"), GetParam());
        EXPECT_TRUE(fs::exists(running));
    }
    EXPECT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    ::close(ready[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFileBytes(output), Document());
    EXPECT_EQ(FilesUnder(dir.path()), std::set<std::string>{"busy.varnook"});
}

// Keeping the output's group is a courtesy: a file system that refuses it (or has
// no owners) fails nothing.
TEST_P(ReplacementDocumentTest, AGroupThatCannotBeKeptFailsNothing) {
    const std::string output = dir.file("g.varnook");
    WriteFileBytes(output, "old");
    ASSERT_EQ(::chmod(output.c_str(), 0640), 0);
    for (int error : {EOPNOTSUPP, ENOSYS, EIO, EPERM}) {
        SCOPED_TRACE(error);
        TReplacementDocument replacement(output, GetParam());
        WriteFileBytes(replacement.ContentPath(), "new " + std::to_string(error));
        store::TFaultPlan plan;
        plan.chownErrno = error;
        store::TScopedFaultPlan scoped(plan);
        EXPECT_TRUE(replacement.ReplaceOutput());
        EXPECT_EQ(ReadFileBytes(output), "new " + std::to_string(error));
        EXPECT_EQ(ModeOf(output), 0640u);
    }
    EXPECT_EQ(FilesUnder(dir.path()), std::set<std::string>{"g.varnook"});
}

INSTANTIATE_TEST_SUITE_P(Files, ReplacementDocumentTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Unnamed" : "Named"; });

}  // namespace
}  // namespace app
