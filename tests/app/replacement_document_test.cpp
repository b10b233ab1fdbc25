// The document an import builds beside the one it replaces, and the lock check
// that keeps a document another program has open.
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

TEST(ReplacementDocument, AnOutputLockedByAnotherProgramCannotBeReplaced) {
    TempDir dir;
    const std::string output = dir.file("n.varnook");
    WriteFileBytes(output, "doc");
    const int other = ::open(output.c_str(), O_RDWR);
    ASSERT_EQ(::flock(other, LOCK_SH), 0);
    EXPECT_FALSE(OutputCanBeReplaced(output));
    TReplacementDocument replacement(output);
    WriteFileBytes(replacement.Path(), "new");
    EXPECT_FALSE(replacement.ReplaceOutput());
    EXPECT_EQ(ReadFileBytes(output), "doc");
    ::close(other);
    EXPECT_TRUE(OutputCanBeReplaced(output));
    EXPECT_TRUE(replacement.ReplaceOutput());
    EXPECT_EQ(ReadFileBytes(output), "new");
    fs::remove(output);
    EXPECT_TRUE(OutputCanBeReplaced(output));  // gone
}

TEST(ReplacementDocument, PrivateUnpredictableDocumentBesideTheOutputRemovedUnlessUsed) {
    TempDir dir;
    const std::string output = dir.file("notes.varnook");
    WriteFileBytes(output, "old");
    std::string first;
    {
        TReplacementDocument a(output);
        TReplacementDocument b(output);
        first = a.Path();
        EXPECT_NE(a.Path(), b.Path());
        EXPECT_EQ(fs::path(a.Path()).parent_path(), dir.path());
        EXPECT_EQ(fs::path(a.Path()).extension(), ".varnook");
        EXPECT_NE(a.Path(), dir.file("notes.tmp"));
        EXPECT_EQ(ModeOf(a.Path()), 0600u);
        EXPECT_TRUE(b.Remove());
        EXPECT_FALSE(fs::exists(b.Path()));
    }
    EXPECT_FALSE(fs::exists(first));
    EXPECT_EQ(FilesUnder(dir.path()), std::set<std::string>{"notes.varnook"});
    EXPECT_EQ(ReadFileBytes(output), "old");
}

TEST(ReplacementDocument, TakesTheOutputsPermissionsAndStaysWritableByItsOwner) {
    TempDir dir;
    const std::string output = dir.file("shared.varnook");
    WriteFileBytes(output, "old");
    ASSERT_EQ(::chmod(output.c_str(), 0444), 0);
    TReplacementDocument replacement(output);
    WriteFileBytes(replacement.Path(), "new");
    ASSERT_TRUE(replacement.ReplaceOutput());
    EXPECT_EQ(ModeOf(output), 0644u);
    EXPECT_EQ(ReadFileBytes(output), "new");
    EXPECT_EQ(FilesUnder(dir.path()), std::set<std::string>{"shared.varnook"});
}

// The rename and the removal answer to the fault plan: a failed rename leaves the
// output as it was, a failed removal says so and leaves the file.
TEST(ReplacementDocument, FailedRenameOrRemovalChangesNothing) {
    TempDir dir;
    const std::string output = dir.file("x.varnook");
    WriteFileBytes(output, "old");
    TReplacementDocument replacement(output);
    WriteFileBytes(replacement.Path(), "new");
    {
        store::TFaultPlan plan;
        plan.failRenameAt = 1;
        plan.failRemoveAt = 1;
        store::TScopedFaultPlan scoped(plan);
        EXPECT_FALSE(replacement.ReplaceOutput());
        EXPECT_FALSE(replacement.Remove());
        EXPECT_TRUE(plan.renameFailed);
        EXPECT_TRUE(plan.removeFailed);
        EXPECT_EQ(plan.writes, 0);
    }
    EXPECT_EQ(ReadFileBytes(output), "old");
    EXPECT_EQ(ReadFileBytes(replacement.Path()), "new");
    EXPECT_TRUE(replacement.Remove());
    EXPECT_EQ(FilesUnder(dir.path()), std::set<std::string>{"x.varnook"});
}

}  // namespace
}  // namespace app
