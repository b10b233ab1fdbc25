/*
 * Checks the link decision table: each row from link_cases::Cases() becomes a TLinkRequest against
 * a fresh temporary folder, is decided by DecideLink, then is run by RunLinkDecision with scripted
 * yes/no answers while a RecordingLauncher records what gets opened. The same rows are decided a
 * second time without a layout probe. Rows whose route is Both are also driven through a
 * TNvRichEdit hyperlink field and ActivateLinkAtCaret. Every row test ends by checking that the
 * working directory and the private temporary folder are as they were, and two plain tests pin
 * which commands decide anything and how launch targets are classed.
 */
#include "viewer/link_decision.h"

#include <QDir>
#include <QStringList>
#include <deque>
#include <gtest/gtest.h>

#include "link_decision_cases.h"
#include "recording_launcher.h"
#include "support/temp_dir.h"
#include "viewer/nv_rich_edit.h"

namespace {

using link_cases::LinkCase;
using link_cases::PrivateTempFolder;
using link_cases::Route;

// Answers the questions in the row's order and writes down what was asked.
struct ScriptedQuestions {
    // Copies the answers into a deque so Next can take them from the front in row order.
    explicit ScriptedQuestions(const std::vector<bool>& answers) : answers(answers.begin(), answers.end()) {}
    bool Next() {
        // Once the row's answers run out, every further question is answered no, so a row with too
        // few answers declines instead of failing.
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    viewer::TLinkQuestions Questions() {
        // Both callbacks capture this, so the ScriptedQuestions must outlive the returned
        // TLinkQuestions; the first is the web-site question and the second the external-file one,
        // and each records its prefix plus argument in asked before taking the next answer.
        return {[this](const QString& address) {
                    asked << QStringLiteral("web:") + address;
                    return Next();
                },
                [this](const QString& path) {
                    asked << QStringLiteral("file:") + path;
                    return Next();
                }};
    }
    std::deque<bool> answers;
    QStringList asked;
};

// Runs each row text through link_cases::Fill with the test's folder, so the expected lists
// compare with what the code was given.
QStringList Filled(const std::vector<const char*>& texts, const QString& folder) {
    QStringList out;
    for (const char* text : texts) out << link_cases::Fill(QString::fromUtf8(text), folder);
    return out;
}

class LinkRowTest : public testing::TestWithParam<LinkCase> {
protected:
    testing_support::TempDir dir;
    // Built after dir because members are initialised in declaration order; folder reads the path
    // of the directory dir has just made.
    QString folder = QString::fromStdString(dir.path().string());
    // Captured at construction, before any test body runs, so ExpectNothingChanged can tell
    // whether deciding or launching moved the working directory.
    QString cwd = QDir::currentPath();
    PrivateTempFolder temp;
    viewer_testing::RecordingLauncher launcher;

    void SetUp() override { link_cases::MakeFolder(dir.path()); }
    QString Fill(const char* text) const { return link_cases::Fill(QString::fromUtf8(text), folder); }
    // Copies the row's command, filled target and shown-text flag; the caller picks documentFolder
    // because the two decision tests pass it with and without a trailing slash.
    viewer::TLinkRequest Request(const LinkCase& c, const QString& documentFolder) const {
        viewer::TLinkRequest request;
        request.command = c.command;
        request.target = Fill(c.target);
        request.confirmWeb = c.showText;
        request.documentFolder = documentFolder;
        return request;
    }
    void ExpectNothingChanged() {
        EXPECT_EQ(QDir::currentPath(), cwd);
        EXPECT_TRUE(temp.IsEmpty()) << "something was left in the temporary folder";
    }
};

using LinkDecisionTable = LinkRowTest;

TEST_P(LinkDecisionTable, DecidesThenAsksAndLaunches) {
    const LinkCase& c = GetParam();
    viewer::TLinkRequest request = Request(c, folder + u'/');
    // The probe answers path questions from the row layout through ProbeLayout rather than from
    // the disk.
    request.probe = [&](const QString& path) { return link_cases::ProbeLayout(path, folder); };

    const viewer::TLinkDecision decision = viewer::DecideLink(request);
    EXPECT_EQ(decision.action, c.action);
    EXPECT_EQ(decision.target, Fill(c.decided));
    EXPECT_EQ(decision.key, QString::fromUtf8(c.key));

    ScriptedQuestions questions(c.answers);
    // RunLinkDecision gets only the decision and the questions; anything it opens shows up in
    // launcher.opened.
    const auto result = viewer::RunLinkDecision(decision, questions.Questions());
    EXPECT_EQ(questions.asked, Filled(c.asked, folder));
    EXPECT_EQ(launcher.opened, Filled(c.launched, folder));
    // The result is checked only for rows that launch something or whose action is FileMissing;
    // for other rows any result passes.
    if (!c.launched.empty()) {
        EXPECT_EQ(result, platform::LaunchResult::Ok);
    }
    if (c.action == viewer::TLinkAction::FileMissing) {
        EXPECT_EQ(result, platform::LaunchResult::FileNotFound);
    }
    ExpectNothingChanged();
}

// The same rows through the file system's own answers.
TEST_P(LinkDecisionTable, TheFileSystemAnswersAsTheLayoutSays) {
    const LinkCase& c = GetParam();
    // No probe is set and documentFolder has no trailing slash, so this pass shows that the folder
    // built in SetUp yields the same action and target that the probe gave.
    const viewer::TLinkDecision decision = viewer::DecideLink(Request(c, folder));
    EXPECT_EQ(decision.action, c.action);
    EXPECT_EQ(decision.target, Fill(c.decided));
}

// The row's name becomes the parameterised test's name.
std::string RowName(const testing::TestParamInfo<LinkCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Rows, LinkDecisionTable, testing::ValuesIn(link_cases::Cases()), RowName);

// The viewer's own web link: a hyperlink field whose target is the row's, shown as
// the target itself or, for a row with a shown text, as words of its own; Ctrl+H
// on it follows it as a click would. The viewer tells nothing.
using ViewerRouteTable = LinkRowTest;

TEST_P(ViewerRouteTable, HyperlinkFieldFollowsTheSameRules) {
    const LinkCase& c = GetParam();
    const std::string target = Fill(c.target).toStdString();
    // A row with showText gets words of its own as the field result, so the shown text differs
    // from the address.
    const std::string shown = c.showText ? std::string("the link") : target;
    viewer::TNvRichEdit edit(nullptr, true, false, false);
    // The field is followed by " after", so the document holds text beyond the link.
    edit.SetTopicText("{\\rtf1 {\\field{\\*\\fldinst{HYPERLINK \"" + target + "\"}}{\\fldrslt{" + shown +
                      "}}} after}");
    edit.DocumentFolder = [&] { return folder + u'/'; };
    ScriptedQuestions questions(c.answers);
    const viewer::TLinkQuestions asked = questions.Questions();
    edit.OnAskWebSite = asked.askWebSite;
    edit.OnConfirmExternalFile = asked.askExternalFile;
    // The caret at 0 is the field's first character, so ActivateLinkAtCaret finds the link.
    edit.Editor->SetSelStart(0);
    edit.ActivateLinkAtCaret();
    EXPECT_EQ(questions.asked, Filled(c.asked, folder));
    EXPECT_EQ(launcher.opened, Filled(c.launched, folder));
    ExpectNothingChanged();
}

// Only rows marked Route::Both go through the viewer; the others are checked by the decision table
// alone.
std::vector<LinkCase> BothRoutes() {
    std::vector<LinkCase> rows;
    for (const LinkCase& c : link_cases::Cases())
        if (c.route == Route::Both) rows.push_back(c);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, ViewerRouteTable, testing::ValuesIn(BothRoutes()), RowName);

TEST(LinkDecision, OnlyTheLinkCommandsThatLeaveTheDocumentDecideAnything) {
    // Commands other than JUMPFILE, including the empty one and JUMPFILEX, which only begins with
    // it, decide Nothing even for a web address.
    for (const char* command : {"JUMP", "REF", "HTML", "", "JUMPFILEX"}) {
        viewer::TLinkRequest request;
        request.command = command;
        request.target = QStringLiteral("http://a.example/");
        EXPECT_EQ(viewer::DecideLink(request).action, viewer::TLinkAction::Nothing) << command;
    }
    viewer::TLinkRequest request;
    // Lower-case jumpFile still decides, and the blanks around the target are trimmed from the
    // decided target.
    request.command = "jumpFile";
    request.target = QStringLiteral(" http://a.example/ ");
    EXPECT_EQ(viewer::DecideLink(request).action, viewer::TLinkAction::OpenWebAddress);
    EXPECT_EQ(viewer::DecideLink(request).target, QStringLiteral("http://a.example/"));
}

TEST(LinkDecision, ShellOpenTargetsAreHandedOverByKind) {
    using viewer::TLaunchKind;
    // Only the https address is a WebAddress; the mailto and smb addresses are OtherAddress; a
    // file URL, a drive path and a bare name are all Path.
    EXPECT_EQ(viewer::LaunchKindOf("https://a.example/"), TLaunchKind::WebAddress);
    EXPECT_EQ(viewer::LaunchKindOf("mailto:a@b.example?attach=x"), TLaunchKind::OtherAddress);
    EXPECT_EQ(viewer::LaunchKindOf("smb://s/x"), TLaunchKind::OtherAddress);
    EXPECT_EQ(viewer::LaunchKindOf("file:///tmp/x"), TLaunchKind::Path);
    EXPECT_EQ(viewer::LaunchKindOf("C:\\x.txt"), TLaunchKind::Path);
    EXPECT_EQ(viewer::LaunchKindOf("notes.txt"), TLaunchKind::Path);
}

}  // namespace
