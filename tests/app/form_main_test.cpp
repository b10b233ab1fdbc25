// The main window: its menu, the command line, the help command.
#include "app/form_main.h"

#include <QApplication>
#include <QMenuBar>
#include <QTimer>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <filesystem>

#include "app/busy_count.h"
#include "app/command_line.h"
#include "app/import_driver.h"
#include "app/viewer_frame.h"
#include "app/sticky_notes.h"
#include "app/app_constants.h"
#include "common/sys_color.h"
#include "platform/core/colors.h"
#include "support/scoped_env.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "topics/model/topic_list.h"
#include "topics/topic_tree_view.h"

namespace app {
namespace {

using testing_support::WriteFileBytes;

using Env = testing_support::ScopedEnv;

// Fixture for the main-window tests. Members are built in declaration order, so XDG_DATA_HOME
// already points at the test folder when TFormMain is constructed. ScriptedUi records each message
// the user is told in ui.told.
class FormMainTest : public testing::Test {
protected:
    testing_support::ScriptedUi ui;
    testing_support::TempDir dir;
    // The per-user folder goes to the test's own folder.
    Env dataHome{"XDG_DATA_HOME", dir.path().string()};
    // Held in a unique_ptr so tests can destroy the form and build a new one with another program
    // path.
    std::unique_ptr<TFormMain> form = std::make_unique<TFormMain>(dir.file("tessaly"), false);

    // Builds a two-topic document (Intro with four lines, Other with one) from CRLF topic text and
    // returns its path. Tests check these topic names to see which topic is shown.
    std::string MakeDocument(const std::string& name) {
        const std::string topicFile = dir.file(name + ".tmp");
        WriteFileBytes(topicFile, "Topic: Intro\r\nline 1\r\nline 2\r\nline 3\r\nline 4\r\nTopic: Other\r\nx\r\n");
        const std::string path = dir.file(name + ".varnook");
        BuildDocumentFromTopicText(topicFile, path);
        return path;
    }
    // Gives "-" when no topic is shown, which is the same marker CommandLineCase.shown uses for
    // "no document open".
    std::string Shown() {
        TImportFrame* f = form->Frame();
        return f->ShownTopic() ? f->TopicList().GetTopicName(f->ShownTopic()) : std::string("-");
    }
};

TEST_F(FormMainTest, MenuAsTheUserSeesIt) {
    EXPECT_EQ(form->windowTitle(), "Tessaly for Varnook");
    EXPECT_FALSE(form->menuBar()->isNativeMenuBar());
    QStringList top;
    for (QAction* a : form->menuBar()->actions()) top << a->text();
    EXPECT_EQ(top, (QStringList{"&File", "&Edit", "&Help"}));
    ASSERT_NE(form->menuBar()->cornerWidget(Qt::TopRightCorner), nullptr);
    EXPECT_EQ(form->UpdatesMenu()->title(), "Software &Updates");
    // Recent Files on the main menu is the frame's own reopen action, so both places share one
    // enabled state.
    EXPECT_EQ(form->mRecentFiles, form->Frame()->acReopenFile);
    EXPECT_EQ(form->mRecentFiles->text(), "&Recent Files...");
    EXPECT_EQ(form->mConvertText->text(), "Import Indented Text File (case 2)...");
    // File > Print Topic is shown now that printing exists.
    EXPECT_TRUE(form->Frame()->acPrintTopic->isVisible());
    // front() is the File menu, given the top-level order asserted above.
    EXPECT_TRUE(form->menuBar()->actions().front()->menu()->actions().contains(form->Frame()->acPrintTopic));
    EXPECT_EQ(form->Frame()->tbAbout->text(), "Getting Started");
    // The settings file name comes from the program name "tessaly" plus the .vvsettings extension.
    EXPECT_EQ(std::filesystem::path(form->SettingsFile()).filename(), "tessaly.vvsettings");
}

// Only the version and the second argument vary in the query; the expected string fixes their keys
// and their order.
TEST_F(FormMainTest, UpdateCheckAddress) {
    EXPECT_EQ(TFormMain::UpdateCheckAddress("3.2.2", "na"),
              "http://www.corvelle.example/check/version.aspx?pc=impvkd&vr=3.2.2&did=na");
}

// One row of the command-line table. Each row runs ProcessCommandLine on a shown form and checks
// the topic shown, the single message (if any) and whether the window closed.
struct CommandLineCase {
    const char* name;
    std::vector<std::string> args;  // after the program; "DOC" stands for the document
    std::string shown;              // "-": no document open
    std::string message;            // what the user is told, "" for nothing
    // When true, the window must be hidden once posted events run, with no settings file and
    // persistence switched off.
    bool closes = false;
};

class FormCommandLineTest : public FormMainTest, public testing::WithParamInterface<CommandLineCase> {};

TEST_P(FormCommandLineTest, Table) {
    const std::string doc = MakeDocument("cl");
    std::vector<std::string> params{dir.file("tessaly")};
    // params[0] is the program path, as in argv. "DOC" becomes the built document, and "MISSING"
    // becomes a path that is never created.
    for (std::string a : GetParam().args) params.push_back(a == "DOC" ? doc : a == "MISSING" ? dir.file("no.varnook") : a);
    form->show();
    form->ProcessCommandLine(params);
    EXPECT_EQ(Shown(), GetParam().shown);
    if (GetParam().message.empty()) {
        EXPECT_TRUE(ui.told.empty());
    } else {
        ASSERT_EQ(ui.told.size(), 1u);
        std::string expected = GetParam().message;
        // The table says "missing" because the real message starts with the temporary path, which
        // only exists at run time.
        if (expected == "missing") expected = dir.file("no.varnook") + ": " + SFileNotExist;
        EXPECT_EQ(ui.told[0].text, expected);
    }
    QCoreApplication::sendPostedEvents();  // the close waits for the event loop
    EXPECT_EQ(form->isVisible(), !GetParam().closes);
    if (GetParam().closes) {
        // A run that ends through the command line leaves no settings file behind.
        EXPECT_FALSE(std::filesystem::exists(form->SettingsFile()));
        EXPECT_TRUE(form->Frame()->Persistence().NoPersist());
    }
}

// A valid topic number ("12") still shows the named topic, and a fifth argument is ignored. A
// number that does not parse, such as "x2", opens nothing and reports the text in front of
// STopicNumberInvalid. Each case is named by its name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormCommandLineTest,
    testing::Values(CommandLineCase{"NoArgument", {}, "-", ""},
                    CommandLineCase{"MissingFile", {"MISSING"}, "-", "missing"},
                    CommandLineCase{"Document", {"DOC"}, "Intro", ""},
                    CommandLineCase{"Topic", {"DOC", "Other"}, "Other", ""},
                    CommandLineCase{"TopicAndNumber", {"DOC", "Intro", "12"}, "Intro", ""},
                    CommandLineCase{"FifthIgnored", {"DOC", "Other", "1", "extra"}, "Other", ""},
                    CommandLineCase{"MkExe", {"DOC", ":mkexe:"}, "-", SMkExeRefused, true},
                    CommandLineCase{"NumberNotANumber", {"DOC", "Other", "x2"}, "-", std::string("x2: ") + STopicNumberInvalid}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

// Started as "tessaly doc.varnook :MKEXE:": the refusal comes from the first
// showing, and the program then ends through its event loop (the window's last
// close ends the loop) without writing the settings or the recent files.
TEST_F(FormMainTest, MkExeOnTheCommandLineEndsTheProgramAndWritesNothing) {
    const std::string doc = MakeDocument("mk");
    // Both marker spellings must give the same single refusal and the same silent exit.
    for (const char* marker : {":MKEXE:", ":mkexes:"}) {
        SCOPED_TRACE(marker);
        ui.told.clear();
        // A new form for each marker, because the previous round's form closed itself.
        form = std::make_unique<TFormMain>(dir.file("tessaly"), false);
        // The arguments are only handed over here. The refusal is expected later, once the window
        // is shown and the event loop runs.
        form->SetParamList({dir.file("tessaly"), doc, marker});
        const std::filesystem::path recent = std::filesystem::path(form->SettingsFile()).parent_path() / "tessaly.vvfiles";
        // If the form never closes, the watchdog ends the loop with code 1 after five seconds. The
        // exec check then fails instead of the test hanging.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        watchdog.start(5000);
        // The program's only window: the loop ends when it closes.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != form.get()) w->hide();
        form->show();
        // exec gives 0 only when the loop ended because the last visible window closed.
        EXPECT_EQ(QApplication::exec(), 0) << "the program kept running";
        EXPECT_FALSE(form->isVisible());
        ASSERT_EQ(ui.told.size(), 1u);
        EXPECT_EQ(ui.told[0].text, SMkExeRefused);
        EXPECT_FALSE(form->Frame()->IsDocumentOpen());
        EXPECT_FALSE(std::filesystem::exists(form->SettingsFile()));
        // The recent-files list, kept beside the settings file, must not be written either.
        EXPECT_FALSE(std::filesystem::exists(recent));
    }
}

TEST_F(FormMainTest, ClosingWritesSettingsAndRecentFiles) {
    const std::string doc = MakeDocument("rec");
    const std::string help = MakeDocument("help");
    form->show();
    // The help document opens first, so the recent list holds two entries in a known order.
    form->Frame()->OpenDocument(help, "", false, true, 0);
    form->Frame()->OpenDocument(doc, "Other", true, true, 0);
    ASSERT_EQ(Shown(), "Other");
    // The record number is taken before closing, because after close no topic is shown.
    const uint32_t shownRec = form->Frame()->ShownTopic()->recNum;
    form->close();
    EXPECT_FALSE(form->Frame()->IsDocumentOpen());
    // The settings file is one [vkd] section with CRLF lines: list width, zoom, the last document
    // and the record number of its shown topic.
    EXPECT_EQ(testing_support::ReadFileBytes(form->SettingsFile()),
              "[vkd]\r\nlistwidth=" + std::to_string(form->Frame()->ListWidth()) + "\r\nzoom=0\r\nlastdoc=" + doc +
                  "\r\nlastMainTopic=" + std::to_string(shownRec) + "\r\n");
    const std::filesystem::path recent = std::filesystem::path(form->SettingsFile()).parent_path() / "tessaly.vvfiles";
    // Newest first: the document opened last comes before the help document.
    EXPECT_EQ(testing_support::ReadFileBytes(recent), doc + "\r\n" + help + "\r\n");
}

// While a TBusySection is alive, the menu bar, the open command and the topic tree are disabled,
// and close() is refused with the window kept. Leaving the scope restores them all.
TEST_F(FormMainTest, BusyWindowIgnoresItsCloseBoxAndShutsItsCommands) {
    form->show();
    {
        TBusySection busy(form->Frame()->Busy());
        EXPECT_FALSE(form->menuBar()->isEnabled());
        EXPECT_FALSE(form->Frame()->acOpenFile->isEnabled());
        EXPECT_FALSE(form->Frame()->TopicTree()->isEnabled());
        EXPECT_FALSE(form->close());
        EXPECT_TRUE(form->isVisible());
    }
    EXPECT_TRUE(form->menuBar()->isEnabled());
    EXPECT_TRUE(form->Frame()->acOpenFile->isEnabled());
    EXPECT_TRUE(form->Frame()->TopicTree()->isEnabled());
}

// The program path lies in the test folder, where no help document exists. Getting Started then
// opens nothing and shows no message.
TEST_F(FormMainTest, GettingStartedWithoutHelpDocumentDoesNothing) {
    form->HelpTutorialClick();
    EXPECT_FALSE(form->Frame()->IsDocumentOpen());
    EXPECT_TRUE(ui.told.empty());
}

TEST_F(FormMainTest, GettingStartedOpensTheInstalledHelpBeforeTheOneBesideTheProgram) {
    // An installed layout: PREFIX/bin/tessaly and the help in PREFIX's data folder.
    const std::filesystem::path bin = dir.path() / "bin";
    // lexically_normal removes any "." or ".." steps, so the expected path is in normal form.
    const std::filesystem::path data = (bin / TESSALY_DATA_FROM_BIN).lexically_normal();
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(data);
    const std::string beside = (bin / HelpDocumentName).string();
    const std::string installed = (data / HelpDocumentName).string();
    // Two different documents are placed under the same help name, one in each place, so the file
    // that opens shows which place won.
    std::filesystem::rename(MakeDocument("one"), beside);
    std::filesystem::rename(MakeDocument("two"), installed);
    // The old form is destroyed before the replacement is built, so only one form exists at a
    // time.
    form.reset();
    form = std::make_unique<TFormMain>((bin / "tessaly").string(), false);
    EXPECT_EQ(form->HelpDocumentPath(), installed);
    form->HelpTutorialClick();
    ASSERT_TRUE(form->Frame()->IsDocumentOpen());
    EXPECT_EQ(form->Frame()->CurrentFileName(), installed);
    EXPECT_TRUE(ui.told.empty());

    // With the installed copy removed, a new form falls back to the copy beside the program.
    form.reset();
    std::filesystem::remove(installed);
    form = std::make_unique<TFormMain>((bin / "tessaly").string(), false);
    EXPECT_EQ(form->HelpDocumentPath(), beside);
}

TEST_F(FormMainTest, CaptionBarTakesTheListFontOnTheWindowColour) {
    form->Frame()->ApplyListFont("Courier", 20, false);
    auto* caption = form->Frame()->findChild<QWidget*>("topicName");
    ASSERT_NE(caption, nullptr);
    // Asking for 20 points gives 14, which is the cap on the caption font.
    EXPECT_EQ(caption->font().pointSize(), 14);  // capped
    EXPECT_TRUE(caption->font().bold());
    EXPECT_TRUE(caption->autoFillBackground());
    // The colour is unpacked as red in the low byte, green in the next and blue in the third. For
    // example, 0x302010 gives red 0x10, green 0x20 and blue 0x30.
    const uint32_t window = common::SysColorToRGB(platform::clWindow);
    EXPECT_EQ(caption->palette().color(QPalette::Window),
              QColor(window & 0xFF, (window >> 8) & 0xFF, (window >> 16) & 0xFF));
}

// The Sticky Notes import with the Sticky Notes file in its place and a home folder
// without a documents folder (no user-dirs.dirs: the documents folder is
// ~/Documents). The folder is made, as the special-folder call makes it; when it
// cannot be made the command stops with its message.
struct StickyFolderCase {
    const char* name;
    // A file with the folder's name makes creating the documents folder fail.
    bool blocked;  // a file stands where the documents folder would be
};

// HOME points at an empty folder, and XDG_CONFIG_HOME at a folder with no user-dirs.dirs, so the
// documents folder must be HOME/Documents.
class StickyDocumentsFolder : public FormMainTest, public testing::WithParamInterface<StickyFolderCase> {
protected:
    std::filesystem::path home = dir.path() / "home";
    Env homeEnv{"HOME", home.string()};
    Env configEnv{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
};

TEST_P(StickyDocumentsFolder, IsMadeWhenMissing) {
    std::filesystem::create_directories(home);
    // The notes folder lies under the test folder, which is also the redirected XDG_DATA_HOME.
    const std::filesystem::path notes = dir.path() / "Microsoft" / "Sticky Notes";
    std::filesystem::create_directories(notes);
    std::filesystem::copy_file(std::string(TESSALY_TESTDATA) + "/sticky/v2_three.snt", notes / "StickyNotes.snt");
    const std::filesystem::path documents = home / "Documents";
    // An empty file is written where the folder would go, so the import cannot make it.
    if (GetParam().blocked) WriteFileBytes(documents.string(), "");
    form->mImportSnt->trigger();
    ASSERT_FALSE(ui.told.empty());
    if (GetParam().blocked) {
        // The message ends with the folder's full path, and since the import stops there, no
        // document opens.
        EXPECT_EQ(ui.told.back().text, SNoDocumentsFolder + documents.string());
        EXPECT_FALSE(form->Frame()->IsDocumentOpen());
    } else {
        EXPECT_EQ(ui.told.back().text, SStickyNotesDone);
        // The output is written into the newly made Documents folder and opened with at least one
        // topic.
        EXPECT_TRUE(std::filesystem::is_regular_file(documents / SStickyOutputName));
        EXPECT_GT(form->Frame()->TopicList().topicsCount, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StickyDocumentsFolder,
                         testing::Values(StickyFolderCase{"Missing", false}, StickyFolderCase{"CannotBeMade", true}),
                         [](const testing::TestParamInfo<StickyFolderCase>& info) {
                             // The row's name becomes the test name's suffix, for example
                             // Cases/StickyDocumentsFolder.IsMadeWhenMissing/Missing.
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace app
