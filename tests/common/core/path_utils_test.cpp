/*
 * Checks the path helpers against fixed inputs: name and extension handling that looks only at the
 * final path component, relative name resolution that must not touch the working directory, and
 * folder, size and attribute queries inside a temporary directory. The attribute test changes the
 * file's mode with chmod partway through, so its read-only expectations depend on coming after
 * that call.
 */
#include "common/core/path_utils.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

using namespace common;

// Pairs a path with the name expected once its last extension is dropped.
struct NameCase {
    const char* path;
    const char* nameNoExt;
};

class ExtractNameNoExtTest : public testing::TestWithParam<NameCase> {};

TEST_P(ExtractNameNoExtTest, DropsOnlyTheFinalExtension) {
    EXPECT_EQ(ExtractNameNoExt(GetParam().path), GetParam().nameNoExt);
}

// A dot in a folder never counts, and only the last extension goes: "a.b.varnook" keeps "a.b", and
// "/d.x/plain" has no extension, so it comes back whole.
INSTANTIATE_TEST_SUITE_P(Cases, ExtractNameNoExtTest, testing::Values(
    NameCase{"/home/a/notes.varnook", "notes"},
    NameCase{"/x.varnook/a.b.varnook", "a.b"},
    NameCase{"/d/a.varnookb.varnook", "a.varnookb"},
    NameCase{"/d.x/plain", "plain"},
    NameCase{"plain", "plain"}));

TEST(PathUtils, ExtensionsCompareAsciiCaseInsensitively) {
    EXPECT_TRUE(HasFileExt("/a/b.VarNook", ".varnook"));
    // The extension must be on the final component, so a folder named "a.varnook" does not match.
    EXPECT_FALSE(HasFileExt("/a.varnook/b", ".varnook"));
    // The whole suffix must match, so ".varnookx" is not ".varnook".
    EXPECT_FALSE(HasFileExt("/a/b.varnookx", ".varnook"));
    EXPECT_TRUE(IsPictureFile("x.JPEG"));
    EXPECT_FALSE(IsPictureFile("x.txt"));
    EXPECT_EQ(ChangeExt("/a.b/c.tmp", ".txt"), "/a.b/c.txt");
    // A name without an extension gets the new one appended, and the dot in the folder "a.b" is
    // left alone.
    EXPECT_EQ(ChangeExt("/a.b/c", ".varnook"), "/a.b/c.varnook");
}

TEST(PathUtils, ExpandFileNameRelativeToResolvesPurely) {
    // Records the working directory so the last check can prove that resolution never changed it.
    const auto before = std::filesystem::current_path();
    // The base is a file, so the relative name resolves against its folder "/docs/notes", and
    // "pics/.." cancels out, giving "/docs/notes/b.txt".
    EXPECT_EQ(ExpandFileNameRelativeTo("pics/../b.txt", "/docs/notes/a.varnook"), "/docs/notes/b.txt");
    EXPECT_EQ(ExpandFileNameRelativeTo("/abs/c.txt", "/docs/a.varnook"), "/abs/c.txt");
    // An empty base falls back to the current directory.
    EXPECT_EQ(ExpandFileNameRelativeTo("c.txt", ""), (before / "c.txt").string());
    EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST(PathUtils, FoldersSizesAndAttributes) {
    testing_support::TempDir dir;
    const std::string deep = dir.file("a/b/c");
    EXPECT_FALSE(FolderExists(deep));
    EXPECT_TRUE(ForceFolders(deep));
    EXPECT_TRUE(FolderExists(deep));

    const std::string file = dir.file("f.txt");
    // A file that does not exist yet reports size -1.
    EXPECT_EQ(GetFileSizeByName(file), -1);
    testing_support::WriteFileBytes(file, "12345");
    EXPECT_EQ(GetFileSizeByName(file), 5);
    EXPECT_FALSE(FileHasAttr(file, faReadOnly));
    EXPECT_TRUE(FileHasAttr(deep, faDirectory));
    // A missing path is false even when the mask asks for no bits.
    EXPECT_FALSE(FileHasAttr(dir.file("missing"), 0));
    EXPECT_TRUE(IsDriveReady(file));
    EXPECT_FALSE(IsDriveReady(dir.file("gone/x")));
    EXPECT_FALSE(IsReadOnlyVolume(file));
    ::chmod(file.c_str(), 0444);
    EXPECT_TRUE(FileHasAttr(file, faReadOnly));
    // A zero mask is true for any existing file.
    EXPECT_TRUE(FileHasAttr(file, 0));
    // Every bit in the mask must be set: the file is read-only but not a directory, so the pair
    // fails.
    EXPECT_FALSE(FileHasAttr(file, faReadOnly | faDirectory));
}
