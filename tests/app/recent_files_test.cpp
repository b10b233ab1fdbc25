/*
 * Exercises TRecentFiles, the list of recently opened documents. The list is kept newest first,
 * capped at MaxRecentFiles, and shown as "&n path" captions. Adding a file already listed under
 * any spelling of the same path moves it to the top, and case still counts. SetHistoryFolder
 * creates the folder, loads the history file found there and fixes where SaveHistory writes.
 * SetNoPersist turns both loading and saving off.
 */
#include "app/recent_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace app {
namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;
namespace fs = std::filesystem;

TEST(RecentFiles, ReopeningMovesTheDocumentToTheTop) {
    TRecentFiles recent("t.vvfiles");
    // A, B, C and then A again gives A, C, B: the repeat moves up rather than adding a second
    // entry.
    for (const char* name : {"/d/A", "/d/B", "/d/C", "/d/A"}) recent.AddRecentFile(name);
    EXPECT_EQ(recent.Captions(), (std::vector<std::string>{"&1 /d/A", "&2 /d/C", "&3 /d/B"}));
}

TEST(RecentFiles, KeepsTheEightMostRecent) {
    TRecentFiles recent("t.vvfiles");
    // Nine adds against the cap of eight drop doc1, the oldest.
    for (int i = 1; i <= 9; ++i) recent.AddRecentFile("/d/doc" + std::to_string(i));
    ASSERT_EQ(recent.Count(), MaxRecentFiles);
    EXPECT_EQ(recent.Files().front(), "/d/doc9");
    EXPECT_EQ(recent.Files().back(), "/d/doc2");
    EXPECT_EQ(recent.Captions().back(), "&8 /d/doc2");
}

TEST(RecentFiles, TheSameFileUnderAnotherSpellingReplacesItsEntry) {
    TempDir dir;
    WriteFileBytes(dir.path() / "a.varnook", "x");
    fs::create_directory(dir.path() / "sub");
    fs::create_symlink(dir.path() / "a.varnook", dir.path() / "link.varnook");
    TRecentFiles recent("t.vvfiles");
    recent.AddRecentFile(dir.file("a.varnook"));
    recent.AddRecentFile(dir.file("other.varnook"));
    // The "sub/.." spelling and the symlink both reach a.varnook, so each replaces that entry. The
    // missing other.varnook is matched by its cleaned path. The spelling kept for an entry is the
    // last one given.
    recent.AddRecentFile((dir.path() / "sub" / ".." / "a.varnook").string());
    recent.AddRecentFile(dir.file("link.varnook"));
    recent.AddRecentFile((dir.path() / "sub" / ".." / "other.varnook").string());  // missing: cleaned path
    ASSERT_EQ(recent.Count(), 2);
    EXPECT_EQ(recent.Files()[0], (dir.path() / "sub" / ".." / "other.varnook").string());
    EXPECT_EQ(recent.Files()[1], dir.file("link.varnook"));
}

TEST(RecentFiles, LetterCaseMakesADifferentFile) {
    TRecentFiles recent("t.vvfiles");
    recent.AddRecentFile("/d/Notes.varnook");
    recent.AddRecentFile("/d/notes.varnook");
    EXPECT_EQ(recent.Count(), 2);
}

TEST(RecentFiles, SavedListLoadsInTheSameOrderInTheNextRun) {
    TempDir dir;
    std::string folder = (dir.path() / "Corvelle" / "Tessaly").string();
    {
        TRecentFiles run1("tessaly.vvfiles");
        run1.SetHistoryFolder(folder);  // creates the missing folders
        for (const char* name : {"/d/A", "/d/B", "/d/C"}) run1.AddRecentFile(name);
        run1.SaveHistory();
    }
    // Saved newest first, one path per CRLF-ended line.
    EXPECT_EQ(ReadFileBytes(fs::path(folder) / "tessaly.vvfiles"), "/d/C\r\n/d/B\r\n/d/A\r\n");
    TRecentFiles run2("tessaly.vvfiles");
    run2.SetHistoryFolder(folder);
    EXPECT_EQ(run2.Files(), (std::vector<std::string>{"/d/C", "/d/B", "/d/A"}));
}

TEST(RecentFiles, LoadsAtMostEightFromALongerFileAndSkipsBlankLines) {
    TempDir dir;
    // Lines end in \r\n, \n or \r alike, and the blank line is skipped. Only /1 to /8 load; /9 and
    // /10 are dropped.
    WriteFileBytes(dir.path() / "t.vvfiles", "/1\r\n\r\n/2\n/3\r/4\r\n/5\r\n/6\r\n/7\r\n/8\r\n/9\r\n/10");
    TRecentFiles recent("t.vvfiles");
    recent.SetHistoryFolder(dir.path().string());
    EXPECT_EQ(recent.Files(), (std::vector<std::string>{"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8"}));
}

TEST(RecentFiles, NoPersistNeitherLoadsNorSaves) {
    TempDir dir;
    WriteFileBytes(dir.path() / "t.vvfiles", "/a\r\n");
    TRecentFiles recent("t.vvfiles");
    recent.SetNoPersist(true);
    recent.SetHistoryFolder(dir.path().string());
    EXPECT_EQ(recent.Count(), 0);
    recent.AddRecentFile("/b");
    recent.SaveHistory();
    // The file keeps its old contents: nothing was loaded and nothing was written.
    EXPECT_EQ(ReadFileBytes(dir.path() / "t.vvfiles"), "/a\r\n");
}

TEST(RecentFiles, AFolderThatCannotBeMadeLeavesTheListUnloadedAndUnsaved) {
    TempDir dir;
    WriteFileBytes(dir.path() / "file", "x");
    TRecentFiles recent("t.vvfiles");
    // A plain file stands where a folder is needed, so creating the folder fails and HistoryFolder
    // is left empty.
    recent.SetHistoryFolder((dir.path() / "file" / "sub").string());
    EXPECT_EQ(recent.HistoryFolder(), "");
    recent.AddRecentFile("/a");
    EXPECT_NO_THROW(recent.SaveHistory());
    EXPECT_FALSE(fs::exists(dir.path() / "file" / "sub"));
}

TEST(RecentFiles, PopupNeedsTwoEntries) {
    TRecentFiles recent("t.vvfiles");
    recent.AddRecentFile("/a");
    EXPECT_FALSE(recent.CanPopup());
    recent.AddRecentFile("/b");
    EXPECT_TRUE(recent.CanPopup());
}

TEST(RecentFiles, StripMenuNumberTakesTheTextAfterTheFirstBlank) {
    // Drops everything up to and including the first blank, so later blanks in a path survive.
    // Text with no blank comes back whole.
    EXPECT_EQ(StripMenuNumber("&3 /a b/c d"), "/a b/c d");
    EXPECT_EQ(StripMenuNumber("nospace"), "nospace");
}

}  // namespace
}  // namespace app
