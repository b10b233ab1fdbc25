/*
 * Checks command-line handling in two ways. ParseCommandLine is driven by a table of argument
 * lists against a temp folder that holds one document. The table checks the chosen action and the
 * message, and for opened documents also the resolved file, topic, number and topic flag.
 * ProcessCommandLine is driven through a fake host that records what it is told and saves through
 * a real TViewerPersistence. These runs check that the mkexe request closes without writing
 * settings or history, that an opened document reaches the recent-file list at close, and that a
 * missing file is only reported.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include "app/app_constants.h"
#include "support/temp_dir.h"

namespace app {
namespace {

using Action = TCommandLineRequest::Action;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// One table row; file, topic and number are compared only when the action is OpenDocument.
struct Case {
    const char* name;
    std::vector<std::string> args;  // after the program path; "$" stands for the temp folder
    Action action;
    const char* file;  // relative to the temp folder
    const char* topic;
    int32_t number;
    const char* message;
};

class CommandLineTest : public testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, Decides) {
    TempDir dir;
    WriteFileBytes(dir.path() / "doc.varnook", "x");
    // Replaces only the first "$", so "$/none.varnook" becomes the temp folder's path followed by
    // "/none.varnook".
    auto expand = [&](std::string s) {
        if (auto at = s.find('$'); at != std::string::npos) s.replace(at, 1, dir.path().string());
        return s;
    };
    // Element 0 is a program path, as in the list GetParamList returns, so the arguments proper
    // start at index 1.
    std::vector<std::string> params{"/usr/bin/tessaly"};
    for (const std::string& a : GetParam().args) params.push_back(expand(a));
    // Relative names resolve against the given folder; "./sub/../doc.varnook" resolves to the temp
    // folder's doc.varnook.
    TCommandLineRequest request = ParseCommandLine(params, dir.path().string());
    EXPECT_EQ(request.action, GetParam().action);
    EXPECT_EQ(request.message, expand(GetParam().message));
    if (GetParam().action == Action::OpenDocument) {
        EXPECT_EQ(request.fileName, dir.file(GetParam().file));
        EXPECT_EQ(request.topicName, GetParam().topic);
        EXPECT_EQ(request.topicNumber, GetParam().number);
        // The topic flag is expected whenever at least a topic name follows the file.
        EXPECT_EQ(request.withTopic, GetParam().args.size() >= 2);
    }
}

// Built at run time from SFileNotExist. Its c_str feeds kCases, so it has to be defined above the
// table, because statics in one file initialise in order.
const std::string kMissing = std::string("$/none.varnook: ") + SFileNotExist;

// The rows pin these rules. ":mkexe:" and ":MKEXES:" are refused whatever the letter case, but a
// missing document is reported first. The topic number must be digits within int32_t's range, so
// "2b", "" and 99999999999 are all rejected. A folder is no document, and arguments past the
// number are ignored.
const Case kCases[] = {
    {"NoArgument", {}, Action::Nothing, "", "", 0, ""},
    {"MissingFile", {"$/none.varnook"}, Action::ShowError, "", "", 0, kMissing.c_str()},
    {"Document", {"$/doc.varnook"}, Action::OpenDocument, "doc.varnook", "", 0, ""},
    {"RelativeDocument", {"./sub/../doc.varnook"}, Action::OpenDocument, "doc.varnook", "", 0, ""},
    {"Topic", {"doc.varnook", "Intro"}, Action::OpenDocument, "doc.varnook", "Intro", 0, ""},
    {"TopicAndNumber", {"doc.varnook", "Intro", "2"}, Action::OpenDocument, "doc.varnook", "Intro", 2, ""},
    {"FifthArgumentIgnored", {"doc.varnook", "Intro", "2", "extra"}, Action::OpenDocument, "doc.varnook", "Intro", 2,
     ""},
    {"MkExeInSmallLetters", {"doc.varnook", ":mkexe:"}, Action::Refuse, "", "", 0, SMkExeRefused},
    {"MkExes", {"doc.varnook", ":MKEXES:", "1"}, Action::Refuse, "", "", 0, SMkExeRefused},
    {"MkExeWithMissingDocument", {"none.varnook", ":MKEXE:"}, Action::ShowError, "", "", 0,
     "none.varnook: Can't open file. The file does not exist."},
    {"NumberNotANumber", {"doc.varnook", "Intro", "2b"}, Action::ShowError, "", "", 0,
     "2b: The topic number on the command line is not a number."},
    {"NumberEmpty", {"doc.varnook", "Intro", ""}, Action::ShowError, "", "", 0,
     ": The topic number on the command line is not a number."},
    {"NumberTooLarge", {"doc.varnook", "Intro", "99999999999"}, Action::ShowError, "", "", 0,
     "99999999999: The topic number on the command line is not a number."},
    {"FolderIsNoDocument", {"$"}, Action::ShowError, "", "", 0, "$: Can't open file. The file does not exist."},
};

// Each row's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(Table, CommandLineTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(CommandLine, GetParamListStartsWithTheProgramPath) {
    std::vector<std::string> params = GetParamList();
    ASSERT_FALSE(params.empty());
    // The real process list, whose first element is the running test program's path.
    EXPECT_NE(params[0].find("test_app"), std::string::npos);
}

}  // namespace
}  // namespace app

#include "app/viewer_persistence.h"

namespace app {
namespace {

// The main window's part: messages, the frame's persistence, and its close path.
struct Host : ICommandLineHost {
    explicit Host(TViewerPersistence& p) : persistence(p) {}
    // Records "file|topic|number" and adds the file to the recent list, as the main window does,
    // so the close path has something to save.
    void OpenDocument(const std::string& f, const std::string& t, bool, int32_t n) override {
        opened.push_back(f + "|" + t + "|" + std::to_string(n));
        persistence.Recent().AddRecentFile(f);
    }
    void ShowError(const std::string& m) override { errors.push_back(m); }
    void ShowInfo(const std::string& m) override { infos.push_back(m); }
    void SetNoPersist() override { persistence.SetNoPersist(true); }
    // Saves settings and history. After SetNoPersist, the mkexe test expects these calls to write
    // nothing.
    void CloseMainWindow() override {
        closed = true;
        persistence.SaveSettingsFile(TViewerSettings{100, 0, "", 0});
        persistence.SaveHistory();
    }
    TViewerPersistence& persistence;
    std::vector<std::string> opened, errors, infos;
    bool closed = false;
};

class CommandLineRun : public testing::Test {
protected:
    // Settings and history are pointed into the temp folder, so the checks below look for them
    // there.
    CommandLineRun() {
        WriteFileBytes(dir.path() / "doc.varnook", "x");
        persistence.SetSettingsFile(dir.file("tessaly.vvsettings"));
        persistence.SetHistoryFolder((dir.path() / "data").string());
    }
    TempDir dir;
    TViewerPersistence persistence{"/usr/bin/tessaly"};
    Host host{persistence};
};

TEST_F(CommandLineRun, MkExeShowsItsMessageClosesAndWritesNothing) {
    // Mixed case, checked against the same refusal as the table's spellings.
    ProcessCommandLine({"/usr/bin/tessaly", dir.file("doc.varnook"), ":MkExe:"}, dir.path().string(), host);
    EXPECT_EQ(host.infos, (std::vector<std::string>{SMkExeRefused}));
    EXPECT_TRUE(host.opened.empty());
    EXPECT_TRUE(host.closed);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "tessaly.vvsettings"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "data"));
}

TEST_F(CommandLineRun, ADocumentOpensAndIsRememberedAtClose) {
    ProcessCommandLine({"/usr/bin/tessaly", "doc.varnook", "Intro", "2"}, dir.path().string(), host);
    EXPECT_EQ(host.opened, (std::vector<std::string>{dir.file("doc.varnook") + "|Intro|2"}));
    host.CloseMainWindow();
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "tessaly.vvsettings"));
    // The history file holds the full path followed by CR LF.
    EXPECT_EQ(testing_support::ReadFileBytes(dir.path() / "data" / "tessaly.vvfiles"), dir.file("doc.varnook") + "\r\n");
}

TEST_F(CommandLineRun, AMissingDocumentIsReportedAndNothingOpens) {
    ProcessCommandLine({"/usr/bin/tessaly", "gone.varnook"}, dir.path().string(), host);
    // The message keeps the name as typed, not resolved to a full path.
    EXPECT_EQ(host.errors, (std::vector<std::string>{std::string("gone.varnook: ") + SFileNotExist}));
    EXPECT_TRUE(host.opened.empty());
    EXPECT_FALSE(host.closed);
}

}  // namespace
}  // namespace app
