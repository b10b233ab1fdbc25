// Links that leave the shown document, followed on an open frame: every row of the
// link table through ExecuteLink and through the main viewer's own web links, the
// place a document link leaves, and ShellOpen's messages.
#include "app/frame/link_runner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <deque>
#include <filesystem>

#include "app/app_constants.h"
#include "app/data_module.h"
#include "app/import_driver.h"
#include "platform/codepage.h"
#include "support/private_desktop.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "topics/model/topic_list.h"
#include "viewer/link_decision_cases.h"
#include "viewer/nv_rich_edit.h"
#include "viewer/recording_launcher.h"
#include "viewer_frame_support.h"

namespace app {
namespace {

using link_cases::LinkCase;
using link_cases::PrivateTempFolder;
using platform::ModalResult;

// Builds on ImportFrameTest, which supplies dir, doc, frame, ui, Shown and Node; every test starts
// with doc open and its topic "One" shown, next to two extra documents in the same folder.
class LinkFrameTest : public ImportFrameTest {
protected:
    // The document folder as a QString; Fill hands it to link_cases::Fill with each row text, and
    // the expected launch URLs are built from it too.
    QString folder = QString::fromStdString(dir.path().string());

    void SetUp() override {
        ImportFrameTest::SetUp();
        link_cases::MakeFolder(dir.path());
        // Topic text in CR LF lines: other.varnook has one topic Intro of three lines, and
        // o.varnook has Z before A, both at level 0.
        MakeDocument("other.varnook", "Topic: Intro\r\n~level: 0\r\nline one\r\nline two\r\nline three\r\n");
        MakeDocument("o.varnook", "Topic: Z\r\n~level: 0\r\nz\r\nTopic: A\r\n~level: 0\r\na\r\n");
        // Opened only after both documents exist; the ASSERT stops the test early because the rows
        // that stay in the document compare against "One".
        frame->OpenDocument(doc, "", false, true, 0);
        ASSERT_EQ(Shown(), "One");
    }
    // Writes the topic text to name.tmp, removes any earlier document of that name, builds the
    // document from the text and then deletes the .tmp source.
    void MakeDocument(const std::string& name, const std::string& topics) {
        const std::string source = dir.file(name + ".tmp");
        testing_support::WriteFileBytes(source, topics);
        std::filesystem::remove(dir.file(name));
        BuildDocumentFromTopicText(source, dir.file(name));
        std::filesystem::remove(source);
    }
    QString Fill(const char* text) const { return link_cases::Fill(QString::fromUtf8(text), folder); }
    // Queues one ModalResult per row answer on the scripted interface, in the row's order, Yes for
    // true and No for false.
    void Answer(const std::vector<bool>& answers) {
        for (bool yes : answers) ui.answers.push_back(yes ? ModalResult::Yes : ModalResult::No);
    }
    // The question texts the row's questions are shown with.
    std::vector<std::string> Questions(const LinkCase& c) const {
        std::vector<std::string> out;
        for (const char* asked : c.asked) {
            const QString text = Fill(asked);
            const QString what = text.mid(text.indexOf(u':') + 1);
            out.push_back((text.startsWith(QStringLiteral("web:")) ? viewer::WebSiteQuestion(what)
                                                                   : viewer::ExternalFileQuestion(what))
                              .toStdString());
        }
        return out;
    }
    // The launch URLs the row expects, each with the folder filled in, in the order they should
    // reach the launcher.
    QStringList Launched(const LinkCase& c) const {
        QStringList out;
        for (const char* text : c.launched) out << Fill(text);
        return out;
    }
};

// Runs every row of link_cases::Cases() through the frame's ExecuteLink command path.
class LinkCommandRoute : public LinkFrameTest, public testing::WithParamInterface<LinkCase> {};

TEST_P(LinkCommandRoute, ExecuteLinkFollowsTheRow) {
    const LinkCase& c = GetParam();
    // Following a link must not move the process's current directory, so it is compared after the
    // call.
    const QString cwd = QDir::currentPath();
    // Anything the link puts in this temporary folder must be gone again by the end of the test,
    // as the last check requires.
    PrivateTempFolder temp;
    viewer_testing::RecordingLauncher launcher;
    Answer(c.answers);
    // The target goes in the document code page; as ADocumentLinkPushesThePlaceLeft shows, 5,
    // "One", 0 and false become the topic id, topic name, top position and flag of the place the
    // link leaves.
    frame->ExecuteLink(c.command, platform::ToCodePage(Fill(c.target)), false, 5, "One", 0, false, c.showText);

    EXPECT_EQ(ui.asked, Questions(c));
    EXPECT_EQ(launcher.opened, Launched(c));
    // An empty told text in a row means no message at all; otherwise exactly one Error with that
    // text.
    if (*c.told) {
        ASSERT_EQ(ui.told.size(), 1u);
        EXPECT_EQ(ui.told[0].kind, platform::MsgKind::Error);
        EXPECT_EQ(ui.told[0].text, c.told);
    } else {
        EXPECT_TRUE(ui.told.empty()) << ui.told[0].text;
    }
    // Only OpenDocument rows change the document: the frame's file must be the row's decided path,
    // and the shown topic must be the one the row's key parses to.
    if (c.action == viewer::TLinkAction::OpenDocument) {
        EXPECT_EQ(frame->CurrentFileName(), Fill(c.decided).toStdString());
        int number = -1;
        std::string text;
        EXPECT_EQ(frame->ShownTopic(), frame->ParseTopicKey(c.key, number, text));
        // ParseTopicKey and ShownTopic could both be null and still compare equal, so a shown
        // topic is required as well.
        EXPECT_NE(frame->ShownTopic(), nullptr);
    } else {
        EXPECT_EQ(frame->CurrentFileName(), doc);
        EXPECT_EQ(Shown(), "One");
    }
    EXPECT_EQ(QDir::currentPath(), cwd);
    EXPECT_TRUE(temp.IsEmpty()) << "something was left in the temporary folder";
}

// Each row's name is used as the test-name suffix, so row names must be unique and valid in gtest
// names.
std::string RowName(const testing::TestParamInfo<LinkCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Rows, LinkCommandRoute, testing::ValuesIn(link_cases::Cases()), RowName);

// The main viewer's own web link (a hyperlink field) asks through the user interface
// and resolves against the open document's folder.
class LinkViewerRoute : public LinkFrameTest, public testing::WithParamInterface<LinkCase> {};

// The link sits in a HYPERLINK field whose instruction is the target; its shown text is "the link"
// when the row has showText, otherwise the target itself, and " after" follows the field.
TEST_P(LinkViewerRoute, TheFramesViewerFollowsTheRow) {
    const LinkCase& c = GetParam();
    const QString cwd = QDir::currentPath();
    viewer_testing::RecordingLauncher launcher;
    Answer(c.answers);
    const std::string target = Fill(c.target).toStdString();
    viewer::TNvRichEdit* viewer = frame->Viewer();
    viewer->SetTopicText("{\\rtf1 {\\field{\\*\\fldinst{HYPERLINK \"" + target + "\"}}{\\fldrslt{" +
                         (c.showText ? std::string("the link") : target) + "}}} after}");
    // A caret at 0 lies inside the field, so ActivateLinkAtCaret follows that link.
    viewer->Editor->SetSelStart(0);
    viewer->ActivateLinkAtCaret();
    EXPECT_EQ(ui.asked, Questions(c));
    EXPECT_EQ(launcher.opened, Launched(c));
    // The viewer path shows no message for any of these rows.
    EXPECT_TRUE(ui.told.empty());
    EXPECT_EQ(QDir::currentPath(), cwd);
}

// Only rows marked Route::Both also run through the viewer; all other rows run through ExecuteLink
// alone.
std::vector<LinkCase> BothRoutes() {
    std::vector<LinkCase> rows;
    for (const LinkCase& c : link_cases::Cases())
        if (c.route == link_cases::Route::Both) rows.push_back(c);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, LinkViewerRoute, testing::ValuesIn(BothRoutes()), RowName);

// The viewer asks for the folder at each click: it follows the document now open.
TEST_F(LinkFrameTest, TheViewersFolderFollowsTheOpenDocument) {
    // notes.txt exists only in inner, so the expected URL proves that the relative link resolved
    // against the open document's folder.
    std::filesystem::create_directory(dir.path() / "inner");
    testing_support::WriteFileBytes(dir.path() / "inner/notes.txt", "x");
    MakeDocument("inner/deep.varnook", "Topic: D\r\n~level: 0\r\nd\r\n");
    viewer_testing::RecordingLauncher launcher;
    frame->OpenDocument(dir.file("inner/deep.varnook"), "", false, true, 0);
    ASSERT_EQ(Shown(), "D");
    // The one Yes answers the external-file question, letting the launch happen.
    ui.answers = {ModalResult::Yes};
    frame->Viewer()->SetTopicText("{\\rtf1 {\\field{\\*\\fldinst{HYPERLINK \"notes.txt\"}}{\\fldrslt{notes}}}}");
    frame->Viewer()->Editor->SetSelStart(0);
    frame->Viewer()->ActivateLinkAtCaret();
    EXPECT_EQ(launcher.opened, QStringList{"file://" + folder + "/inner/notes.txt"});
}

// A document link pushes the place it leaves before the document opens: the shown
// topic with the link's position, or for a link topic (id -1) the one selected
// topic at the viewer's top. The document here is damaged, so its open fails and
// the history stays to be seen.
TEST_F(LinkFrameTest, ADocumentLinkPushesThePlaceLeft) {
    testing_support::WriteFileBytes(dir.path() / "bad.varnook", "not a document");
    // A reference to the history's jump list, read after each link call.
    const auto& list = frame->DataModule()->History().Jumps().List();
    frame->ExecuteLink("JUMPVKN", "bad.varnook::Intro", false, 7, "One", 3, true, false);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.back().fileName, doc);
    EXPECT_EQ(list.back().topicName, "One");
    EXPECT_EQ(list.back().topicId, 7);
    EXPECT_EQ(list.back().topPos, 3);
    EXPECT_TRUE(list.back().flag);
    EXPECT_EQ(ui.told.size(), 1u);  // the failed open is told

    // Reopens doc and selects Three so that the second link leaves from a known topic of doc.
    frame->OpenDocument(doc, "", false, true, 0);
    frame->SelectTopic(Node("Three"));
    const int top = frame->Viewer()->GetTopVisiblePos();
    // Id -1 marks a link topic: the name "ignored" and position 9 are replaced by the selected
    // topic and the viewer's top position, and the pushed flag is false although true was passed.
    frame->ExecuteLink("JUMPFILE", "bad.varnook", false, -1, "ignored", 9, true, false);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.back().fileName, doc);
    EXPECT_EQ(list.back().topicName, "Three");
    EXPECT_EQ(list.back().topicId, -1);
    EXPECT_EQ(list.back().topPos, top);
    EXPECT_FALSE(list.back().flag);
}

// With no document open, neither a web link nor a document link launches anything or opens a
// document.
TEST_F(LinkFrameTest, NoDocumentNoLink) {
    viewer_testing::RecordingLauncher launcher;
    frame->CloseDocumentAndRefresh();
    frame->ExecuteLink("JUMPFILE", "http://a.example/", false, 0, "", 0, false, false);
    frame->ExecuteLink("JUMPVKN", "other.varnook", false, 0, "", 0, false, false);
    EXPECT_TRUE(launcher.opened.isEmpty());
    EXPECT_FALSE(frame->IsDocumentOpen());
}

// A backend whose opener answers as told.
class FailingLauncher : public viewer_testing::RecordingLauncher {
public:
    // Records the URL through the base class, then reports Ok or Failed according to opens.
    platform::LaunchResult OpenUrl(const QUrl& url) override {
        RecordingLauncher::OpenUrl(url);
        return opens ? platform::LaunchResult::Ok : platform::LaunchResult::Failed;
    }
    bool HasAssociatedProgram(const QString&) override { return associated; }
    bool opens = true;
    bool associated = true;
};

// Each failing ShellOpen tells one Error; the list checked below gives them in call order.
TEST_F(LinkFrameTest, ShellOpenTellsItsThreeFailures) {
    FailingLauncher launcher;
    TvkdDataM& data = *frame->DataModule();
    EXPECT_TRUE(data.ShellOpen(folder, "notes.txt"));
    EXPECT_TRUE(ui.told.empty());

    // Both the default opener and TextApplication report a missing file as SJumpFileNotExist.
    EXPECT_FALSE(data.ShellOpen(folder, "gone.txt"));
    EXPECT_FALSE(data.ShellOpen(folder, "gone.txt", TShellProgram::TextApplication));
    launcher.associated = false;
    EXPECT_FALSE(data.ShellOpen(folder, "notes.txt"));
    // textResult is what the launcher reports for TextApplication opens, here a missing
    // association.
    launcher.textResult = platform::LaunchResult::NoAssociatedProgram;
    EXPECT_FALSE(data.ShellOpen(folder, "notes.txt", TShellProgram::TextApplication));
    launcher.opens = false;
    EXPECT_FALSE(data.ShellOpen(folder, "https://a.example/"));
    EXPECT_FALSE(data.ShellOpen(folder, "smb://server/share"));
    launcher.textResult = platform::LaunchResult::Failed;
    EXPECT_FALSE(data.ShellOpen(folder, "notes.txt", TShellProgram::TextApplication));

    std::vector<std::string> told;
    for (const auto& t : ui.told) {
        EXPECT_EQ(t.kind, platform::MsgKind::Error);
        told.push_back(t.text);
    }
    EXPECT_EQ(told, (std::vector<std::string>{SJumpFileNotExist, SJumpFileNotExist, SJumpFileNoAssociation,
                                              SJumpFileNoAssociation, "JumpFile error: 1 on shell execute!",
                                              "JumpFile error: 1 on shell execute!",
                                              "JumpFile error: 1 on shell execute!"}));
    // NotAWebAddress maps to failure code 3.
    EXPECT_EQ(ShellFailureCode(platform::LaunchResult::NotAWebAddress), 3);
    EXPECT_EQ(data.OwnerWindowHandle(), frame->ParentForm());
}

// Through the real opener (GIO over a private desktop): a link nothing opens, and
// one whose program cannot start, each tell the user instead of passing in silence.
TEST_F(LinkFrameTest, LinksThatDoNotOpenSaySo) {
    // Sets up the shared private desktop before any row reaches the real opener.
    testing_support::PrivateDesktop::Get();
    const std::string noAssociation = SJumpFileNoAssociation, failed = "JumpFile error: 1 on shell execute!";
    const std::string needsTerminal = std::string(testing_support::NeedsTerminalScheme) + ":x";
    // Each row gives a target, the answers to queue and the one message expected; the scheme rows
    // need one Yes before anything is launched.
    const struct {
        std::string target;
        std::vector<bool> answers;
        std::string told;
    } rows[] = {
        {"sub", {}, noAssociation},
        {"mailto:a@b.example", {}, noAssociation},
        {"tessaly-no-handler:x", {true}, noAssociation},
        {needsTerminal, {true}, failed},
    };
    // Held for the whole loop, so every row runs under it.
    testing_support::NoTerminal noTerminal;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target);
        // Cleared for each row, so that row's single message is checked by itself.
        ui.told.clear();
        Answer(row.answers);
        frame->ExecuteLink("JUMPFILE", row.target, false, 0, "", 0, false, false);
        // No queued answer may be left, so each row asked as many questions as it was given
        // answers.
        EXPECT_TRUE(ui.answers.empty());
        ASSERT_EQ(ui.told.size(), 1u);
        EXPECT_EQ(ui.told[0].kind, platform::MsgKind::Error);
        EXPECT_EQ(ui.told[0].text, row.told);
    }
}

}  // namespace
}  // namespace app
