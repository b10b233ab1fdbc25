// The document an import builds for its output, and the lock check that keeps a
// document another program has open.
#include "app/replacement_document.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "store/file_io.h"
#include "support/temp_dir.h"

namespace app {
namespace {

using testing_support::FilesUnder;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;
namespace fs = std::filesystem;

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

// The naming and the removal answer to the fault plan: a failed rename leaves the
// output as it was, a failed removal says so and leaves the named file.
TEST_P(ReplacementDocumentTest, FailedRenameOrRemovalChangesNothing) {
    const std::string output = dir.file("x.varnook");
    WriteFileBytes(output, "old");
    TReplacementDocument replacement(output, GetParam());
    WriteFileBytes(replacement.ContentPath(), "new");
    {
        store::TFaultPlan plan;
        plan.failRenameAt = 1;
        plan.failRemoveAt = 1;
        store::TScopedFaultPlan scoped(plan);
        EXPECT_FALSE(replacement.ReplaceOutput());
        EXPECT_EQ(replacement.Remove(), GetParam());
        EXPECT_TRUE(plan.renameFailed);
        EXPECT_EQ(plan.removeFailed, !GetParam());
        EXPECT_EQ(plan.writes, 0);
    }
    EXPECT_EQ(ReadFileBytes(output), "old");
    if (!GetParam()) {
        EXPECT_EQ(ReadFileBytes(replacement.ContentPath()), "new");
    }
    EXPECT_TRUE(replacement.Remove());
    EXPECT_EQ(FilesUnder(dir.path()), std::set<std::string>{"x.varnook"});
}

INSTANTIATE_TEST_SUITE_P(Files, ReplacementDocumentTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Unnamed" : "Named"; });

}  // namespace
}  // namespace app
