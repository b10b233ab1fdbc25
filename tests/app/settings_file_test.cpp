/*
 * Tests how the viewer's settings file is saved and read, plus a few helpers around it.
 * SaveSettingsFile writes a [vkd] section with four keys and CRLF line ends, merging into any INI
 * text already there, and writes nothing when told not to persist or given no path. Results are
 * checked both as raw bytes and through TIniFile, so the exact layout and what a parser sees are
 * both covered. FileSizeLimit makes writes fail partway, to check that the old file survives.
 * Tests that set a settings path with SetSettingsFile reset it to empty before they end.
 */
#include "app/settings_file.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include <functional>

#include "app/ini_file.h"
#include "app/recent_files.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace app {
namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// A new file gets the lower-case section header and the keys in the order listwidth, zoom,
// lastdoc, lastMainTopic; the TViewerSettings fields map in that order, so {230, 120, path, 517}
// gives listwidth=230 and lastMainTopic=517.
TEST(SettingsFile, CloseWritesTheFourKeysInOrderWithCrLf) {
    TempDir dir;
    std::string path = dir.file("tessaly.vvsettings");
    SaveSettingsFile(path, false, TViewerSettings{230, 120, "/docs/notes.varnook", 517});
    EXPECT_EQ(ReadFileBytes(path),
              "[vkd]\r\nlistwidth=230\r\nzoom=120\r\nlastdoc=/docs/notes.varnook\r\nlastMainTopic=517\r\n");
}

// Writing into an existing file keeps what is there.
struct RewriteCase {
    // Used as the test name suffix by the name generator at the end of the instantiation.
    const char* name;
    // File bytes before the save; these may use bare LF line ends.
    const char* before;
    TViewerSettings settings;
    // Expected bytes after the save, with every line rewritten to end in CRLF.
    const char* after;
};

class SettingsRewriteTest : public testing::TestWithParam<RewriteCase> {};

TEST_P(SettingsRewriteTest, KeepsOtherSectionsCommentsAndKeyOrder) {
    TempDir dir;
    std::string path = dir.file("s.vvsettings");
    WriteFileBytes(path, GetParam().before);
    SaveSettingsFile(path, false, GetParam().settings);
    EXPECT_EQ(ReadFileBytes(path), GetParam().after);
}

// In the first case the section is found as [VKD] and keeps that spelling. zoom is changed where
// it stands and extra stays. The three missing keys are added after the section's last key, in the
// usual order, and the comment and blank line survive. In the second case a missing section is
// added at the end, after a blank line.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsRewriteTest,
    testing::Values(
        RewriteCase{"KeysUpdatedInPlaceNewKeysAfterTheLast", "; mine\n[ins]\ndid=abc\n\n[VKD]\nzoom=5\nextra=1\n",
                    TViewerSettings{10, 0, "/a b/c", 0},
                    "; mine\r\n[ins]\r\ndid=abc\r\n\r\n[VKD]\r\nzoom=0\r\nextra=1\r\nlistwidth=10\r\n"
                    "lastdoc=/a b/c\r\nlastMainTopic=0\r\n"},
        RewriteCase{"NewSectionStandsAfterABlankLine", "[ins]\r\ndid=x\r\n", TViewerSettings{1, 2, "d", 3},
                    "[ins]\r\ndid=x\r\n\r\n[vkd]\r\nlistwidth=1\r\nzoom=2\r\nlastdoc=d\r\nlastMainTopic=3\r\n"}),
    [](const testing::TestParamInfo<RewriteCase>& info) { return std::string(info.param.name); });

// The first call sets the no-persist flag and the second has an empty path; neither may create
// anything, so the temp folder stays empty.
TEST(SettingsFile, NoPersistOrNoPathWritesNothing) {
    TempDir dir;
    std::string path = dir.file("s.vvsettings");
    SaveSettingsFile(path, true, TViewerSettings{1, 2, "d", 3});
    SaveSettingsFile("", false, TViewerSettings{1, 2, "d", 3});
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// A document path holding line breaks must not add lines: read back, [ins] did is absent and each
// break is stored as a space, so \n becomes one space and \r\n two.
TEST(SettingsFile, ALineBreakInADocumentPathCannotAddKeys) {
    TempDir dir;
    std::string path = dir.file("s.vvsettings");
    SaveSettingsFile(path, false, TViewerSettings{1, 2, "/x\n[ins]\r\ndid=evil", 3});
    TIniFile ini(path);
    EXPECT_FALSE(ini.ValueExists("ins", "did"));
    EXPECT_EQ(ini.ReadString("vkd", "lastdoc", ""), "/x [ins]  did=evil");
}

// The folder "missing" does not exist, so the write fails and must come out as EIniFileError.
TEST(SettingsFile, UnwritableFileRaises) {
    TempDir dir;
    EXPECT_THROW(SaveSettingsFile(dir.file("missing/s.vvsettings"), false, TViewerSettings{}), EIniFileError);
}

using testing_support::FileSizeLimit;

// One file writer to drive into failure: the file's name in the temp folder, the call that writes
// it, and the message prefix the test expects before the path and ": ".
struct FailingWriteCase {
    const char* name;
    const char* file;
    std::function<void(const std::string& folder, const std::string& file)> write;
    const char* message;  // the start of what the failure says
};

class FailingWriteTest : public testing::TestWithParam<FailingWriteCase> {};

// A write that fails partway raises as before and leaves the old content, and no
// other file beside it.
TEST_P(FailingWriteTest, KeepsTheOldContent) {
    TempDir dir;
    const std::string path = dir.file(GetParam().file);
    const std::string old = "; kept\r\n[vkd]\r\nzoom=90\r\n";
    WriteFileBytes(path, old);
    {
        // While this limit is in scope, each case's write grows past it and fails partway. The
        // inner block ends the limit before the file is checked.
        FileSizeLimit limit(48);
        try {
            GetParam().write(dir.path().string(), path);
            // Reached only if the write did not throw.
            ADD_FAILURE() << "no failure";
        } catch (const platform::Exception& e) {
            // rfind at position 0 returning 0 is a starts-with test: the message must begin with
            // the prefix, the path and ": ", and may add detail after.
            EXPECT_EQ(std::string(e.what()).rfind(GetParam().message + path + ": ", 0), 0u) << e.what();
        }
    }
    // The old bytes are unchanged and the folder holds only the one file, so the failed write left
    // no side file.
    EXPECT_EQ(ReadFileBytes(path), old);
    EXPECT_EQ(testing_support::FilesUnder(dir.path()), std::set<std::string>{GetParam().file});
}

INSTANTIATE_TEST_SUITE_P(
    Files, FailingWriteTest,
    testing::Values(FailingWriteCase{"Settings", "s.vvsettings",
                                     [](const std::string&, const std::string& file) {
                                         // A lastdoc of 200 characters makes the settings text
                                         // long enough to pass the limit.
                                         SaveSettingsFile(file, false,
                                                          TViewerSettings{230, 120, std::string(200, 'd'), 517});
                                     },
                                     "Cannot write the settings file "},
                    FailingWriteCase{"RecentFiles", "t.vvfiles",
                                     [](const std::string& folder, const std::string&) {
                                         // The history file name matches the case's file, so the
                                         // failure meets the old content written above; eight
                                         // paths make it long enough to fail.
                                         TRecentFiles recent("t.vvfiles");
                                         recent.SetHistoryFolder(folder);
                                         for (int i = 0; i < 8; ++i)
                                             recent.AddRecentFile("/documents/notes-" + std::to_string(i));
                                         recent.SaveHistory();
                                     },
                                     "Cannot write the file "}),
    [](const testing::TestParamInfo<FailingWriteCase>& info) { return std::string(info.param.name); });

// GetInstallId reads key did of section ins from the current settings file and gives "na" when no
// path is set or the file does not exist yet. Names match in any case and spaces around key and
// value are trimmed, so " DID = 42-x " under [INS] gives "42-x".
TEST(SettingsFile, InstallIdComesFromSectionIns) {
    TempDir dir;
    std::string path = dir.file("s.vvsettings");
    SetSettingsFile("");
    EXPECT_EQ(GetInstallId(), "na");
    SetSettingsFile(path);
    EXPECT_EQ(GetInstallId(), "na");  // no file yet
    WriteFileBytes(path, "[INS]\r\n DID = 42-x \r\n");
    EXPECT_EQ(GetInstallId(), "42-x");
    // Reset so the path set here does not outlive the test.
    SetSettingsFile("");
}

// Section and key names match in any case. An integer with trailing junk such as "12x", or a
// missing key, gives the default, and a double-quoted value is read without its quotes.
TEST(IniFile, ReadsValuesCaseInsensitivelyWithDefaults) {
    TempDir dir;
    std::string path = dir.file("a.ini");
    WriteFileBytes(path, "[S]\nnum=-17\nbad=12x\nq=\"quoted\"\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("s", "NUM", 0), -17);
    EXPECT_EQ(ini.ReadInteger("s", "bad", 9), 9);
    EXPECT_EQ(ini.ReadInteger("s", "none", 4), 4);
    EXPECT_EQ(ini.ReadString("S", "q", ""), "quoted");
    EXPECT_EQ(ini.ReadString("T", "q", "def"), "def");
}

struct DataFileNameCase {
    const char* program;
    const char* ext;
    const char* expected;
};

class ProgramDataFileNameTest : public testing::TestWithParam<DataFileNameCase> {};

TEST_P(ProgramDataFileNameTest, ReplacesTheExtensionOfTheNamePart) {
    EXPECT_EQ(ProgramDataFileName(GetParam().program, GetParam().ext), GetParam().expected);
}

// Only the name part is kept and its extension replaced: the dot in the folder t.d is not taken
// for one, and a name without an extension simply gets the new one.
INSTANTIATE_TEST_SUITE_P(Names, ProgramDataFileNameTest,
                         testing::Values(DataFileNameCase{"C/x/Tessaly.exe", ".vvsettings", "Tessaly.vvsettings"},
                                         DataFileNameCase{"/usr/bin/tessaly", ".vvsettings", "tessaly.vvsettings"},
                                         DataFileNameCase{"/opt/t.d/tessaly", ".vvfiles", "tessaly.vvfiles"},
                                         DataFileNameCase{"tessaly.bin", ".vvfiles", "tessaly.vvfiles"}));

}  // namespace
}  // namespace app

namespace app {
namespace {

// SetupSettingsFile builds the path under XDG_DATA_HOME from company and product folders and the
// program's name with the settings extension, creates those folders and makes the path current.
// The variable is restored straight after the call.
TEST(SettingsFile, LivesInTheCompanyAndProductFolderOfTheDataHome) {
    testing_support::TempDir dir;
    QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir.path().string()));
    std::string path = SetupSettingsFile("/opt/x/Tessaly.exe");
    // isNull tells an unset variable from one set to empty, so the environment is put back exactly
    // as it was.
    if (saved.isNull()) {
        qunsetenv("XDG_DATA_HOME");
    } else {
        qputenv("XDG_DATA_HOME", saved);
    }
    EXPECT_EQ(path, (dir.path() / "Corvelle" / "Tessaly" / "Tessaly.vvsettings").string());
    EXPECT_EQ(GetSettingsFile(), path);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "Corvelle" / "Tessaly"));
    SetSettingsFile("");
}

}  // namespace
}  // namespace app
