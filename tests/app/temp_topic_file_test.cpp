/*
 * Tests TTempTopicFile, the scratch file that topic text is written to and read back from, and
 * TempTopicFileName, which derives its name. By default the file is made without a name in the
 * source's folder where the file system allows (Unnamed tells), and Path still reaches it. With
 * false as the second argument it is named beside the source and never takes over an existing
 * file. Write throws after Close, and Remove reports whether it removed its own file.
 */
#include "app/temp_topic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace app {
namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;
namespace fs = std::filesystem;

struct TempNameCase {
    const char* source;
    const char* temp;
};

class TempNameTest : public testing::TestWithParam<TempNameCase> {};

// The file's extension is removed at its first occurrence and .tmp appended: my.txtfile.txt loses
// the first .txt, x.tmp comes back unchanged, and the dot in folder a.b is no extension.
TEST_P(TempNameTest, RemovesTheFirstOccurrenceOfTheExtension) {
    EXPECT_EQ(TempTopicFileName(GetParam().source), GetParam().temp);
}

INSTANTIATE_TEST_SUITE_P(Names, TempNameTest,
                         testing::Values(TempNameCase{"/a/notes.txt", "/a/notes.tmp"},
                                         TempNameCase{"/a/my.txtfile.txt", "/a/myfile.txt.tmp"},
                                         TempNameCase{"/a.b/plain", "/a.b/plain.tmp"},
                                         TempNameCase{"/a/x.tmp", "/a/x.tmp"},
                                         TempNameCase{"rel.TXT", "rel.tmp"}));

// Unnamed, it holds what was written for the reading, in the source's folder, and
// goes when removed, or with the process however it ends: no name ever appears.
TEST(TempTopicFile, LivesUnnamedBesideTheSource) {
    TempDir dir;
    WriteFileBytes(dir.path() / "notes.txt", "source");
    TTempTopicFile file(dir.file("notes.txt"));
    // Skipped, not failed, where unnamed files cannot be made.
    if (!file.Unnamed()) GTEST_SKIP() << "no unnamed files on this file system";
    file.Write("Topic: A\r\n");
    file.Close();
    EXPECT_EQ(ReadFileBytes(file.Path()), "Topic: A\r\n");
    EXPECT_THROW(file.Write("more"), ETempTopicFileError);
    struct stat folder {}, st {};
    ASSERT_EQ(::stat(dir.path().c_str(), &folder), 0);
    ASSERT_EQ(::stat(file.Path().c_str(), &st), 0);
    // Being on the folder's device shows the file sits on the source's file system; mode 0600
    // limits it to its owner.
    EXPECT_EQ(st.st_dev, folder.st_dev);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No name for it appears in the folder.
    EXPECT_EQ(testing_support::FilesUnder(dir.path()), std::set<std::string>{"notes.txt"});
    const std::string path = file.Path();
    EXPECT_TRUE(file.Remove());
    EXPECT_NE(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(ReadFileBytes(dir.path() / "notes.txt"), "source");
}

// Where there are no unnamed files it is named beside the source.
TEST(TempTopicFile, IsCreatedPrivatelyBesideTheSource) {
    TempDir dir;
    // false asks for a named file, named by TempTopicFileName.
    TTempTopicFile file(dir.file("notes.txt"), false);
    EXPECT_EQ(file.Path(), dir.file("notes.tmp"));
    file.Write("Topic: A\r\n");
    file.Close();
    EXPECT_EQ(ReadFileBytes(file.Path()), "Topic: A\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(file.Remove());
    EXPECT_FALSE(fs::exists(dir.file("notes.tmp")));
}

TEST(TempTopicFile, AnExistingFileOfThatNameIsNeitherReplacedNorDeleted) {
    TempDir dir;
    WriteFileBytes(dir.path() / "notes.tmp", "user's own");
    WriteFileBytes(dir.path() / "notes-1.tmp", "also");
    TTempTopicFile file(dir.file("notes.txt"), false);
    // Taken names are passed over with a -1, -2 counter before the extension, and Remove deletes
    // only the file made here.
    EXPECT_EQ(file.Path(), dir.file("notes-2.tmp"));
    EXPECT_TRUE(file.Remove());
    EXPECT_EQ(ReadFileBytes(dir.path() / "notes.tmp"), "user's own");
    EXPECT_EQ(ReadFileBytes(dir.path() / "notes-1.tmp"), "also");
}

TEST(TempTopicFile, ASourceNamedLikeItsTempFileIsLeftAlone) {
    TempDir dir;
    WriteFileBytes(dir.path() / "x.tmp", "source");
    TTempTopicFile file(dir.file("x.tmp"), false);
    // The derived name is the source itself, so another is chosen.
    EXPECT_NE(file.Path(), dir.file("x.tmp"));
    file.Write("t");
    EXPECT_TRUE(file.Remove());
    EXPECT_EQ(ReadFileBytes(dir.path() / "x.tmp"), "source");
}

TEST(TempTopicFile, RemoveSparesAFileThatReplacedIt) {
    TempDir dir;
    TTempTopicFile file(dir.file("n.txt"), false);
    // The file is replaced by a new one at the same path; Remove returns false and spares it,
    // telling its own file from another of that name.
    fs::remove(file.Path());
    WriteFileBytes(file.Path(), "someone else's");
    EXPECT_FALSE(file.Remove());
    EXPECT_EQ(ReadFileBytes(file.Path()), "someone else's");
}

TEST(TempTopicFile, MissingFolderRaises) {
    TempDir dir;
    // Both modes throw when the folder does not exist.
    EXPECT_THROW(TTempTopicFile(dir.file("no/n.txt")), ETempTopicFileError);
    EXPECT_THROW(TTempTopicFile(dir.file("no/n.txt"), false), ETempTopicFileError);
}

}  // namespace
}  // namespace app
