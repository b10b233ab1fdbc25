/*
 * Exercises OpenWebLinkTarget against a temporary folder holding notes.txt and a sub folder, with
 * a RecordingLauncher installed so no program starts. The two question callbacks log each prompt
 * and return the case's answer, so every case checks the outcome, what would have been opened, and
 * which questions came in which order. JoinUrl is checked separately.
 */
#include "viewer/link_decision.h"

#include <QDir>
#include <gtest/gtest.h>

#include "recording_launcher.h"
#include "support/temp_dir.h"

namespace {

using viewer::TWebLinkOutcome;

struct WebCase {
    const char* name;
    QString url;
    QString shown;        // empty: same as url
    QString firstLine;
    bool answerWeb;       // answer to the web-site question
    bool answerFile;      // answer to the external-file question
    TWebLinkOutcome outcome;
    QStringList opened;   // "%F" stands for the test folder
    QStringList asked;    // questions in order: "web:<address>" or "file:<path>"
};

class OpenWebLinkTest : public testing::TestWithParam<WebCase> {};

TEST_P(OpenWebLinkTest, Decides) {
    const WebCase& c = GetParam();
    // The folder is recreated for each case; its path replaces %F in the case's url, opened and
    // asked lists.
    testing_support::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    testing_support::WriteFileBytes(dir.path() / "notes.txt", "x");
    QDir(folder).mkdir(QStringLiteral("sub"));
    auto fill = [&](QString s) { return s.replace(QStringLiteral("%F"), folder); };

    // Its constructor makes it the active backend for the rest of the test, and its destructor
    // puts the previous one back.
    viewer_testing::RecordingLauncher launcher;
    QStringList asked;
    viewer::TWebLinkContext context;
    context.shown = c.shown.isEmpty() ? c.url : c.shown;
    context.documentFolder = folder;
    context.firstLine = [&] { return c.firstLine; };
    context.askWebSite = [&](const QString& address) {
        asked << QStringLiteral("web:") + address;
        return c.answerWeb;
    };
    context.confirmExternal = [&](const QString& path) {
        asked << QStringLiteral("file:") + path;
        return c.answerFile;
    };
    EXPECT_EQ(viewer::OpenWebLinkTarget(fill(c.url), context), c.outcome);
    QStringList opened, expectedAsked;
    for (const QString& s : c.opened) opened << fill(s);
    for (const QString& s : c.asked) expectedAsked << fill(s);
    EXPECT_EQ(launcher.opened, opened);
    EXPECT_EQ(asked, expectedAsked);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenWebLinkTest,
    testing::Values(
        WebCase{"HttpShownEqual", "http://a.example/x", "HTTP://A.EXAMPLE/X", "", false, false,
                TWebLinkOutcome::Opened, {"http://a.example/x"}, {}},
        WebCase{"HttpShownDifferentAccepted", "https://a.example/", "click here", "", true, false,
                TWebLinkOutcome::Opened, {"https://a.example/"}, {"web:https://a.example/"}},
        WebCase{"HttpShownDifferentDeclined", "https://a.example/", "click here", "", false, false,
                TWebLinkOutcome::Declined, {}, {"web:https://a.example/"}},
        WebCase{"MailtoNoQuestion", "mailto:a@b.example", "write", "", false, false, TWebLinkOutcome::Opened,
                {"mailto:a@b.example"}, {}},
        WebCase{"FtpNoQuestion", "ftp://f.example/a", "", "", false, false, TWebLinkOutcome::Opened,
                {"ftp://f.example/a"}, {}},
        WebCase{"DotOpensFolder", ".", "", "", false, false, TWebLinkOutcome::Opened, {"file://%F"}, {}},
        WebCase{"ExistingFolderNoQuestion", "sub", "", "", false, false, TWebLinkOutcome::Opened,
                {"file://%F/sub"}, {}},
        WebCase{"ExistingFileAsked", "notes.txt", "", "", false, true, TWebLinkOutcome::Opened,
                {"file://%F/notes.txt"}, {"file:%F/notes.txt"}},
        WebCase{"ExistingFileDeclined", "notes.txt", "", "", false, false, TWebLinkOutcome::Declined, {},
                {"file:%F/notes.txt"}},
        WebCase{"FileUrlAsked", "file://%F/notes.txt", "", "", false, false, TWebLinkOutcome::Declined, {},
                {"file:%F/notes.txt"}},
        WebCase{"NotFoundRetriedAgainstFirstLine", "/page.html", "", "http://base.example/dir/", false, false,
                TWebLinkOutcome::Opened, {"http://base.example/dir/page.html"}, {}},
        WebCase{"RetryAsksWhenShownDiffers", "page.html", "read", "https://base.example", true, false,
                TWebLinkOutcome::Opened, {"https://base.example/page.html"}, {"web:https://base.example/page.html"}},
        WebCase{"NotFoundFirstLineNotWeb", "page.html", "", "Introduction", false, false,
                TWebLinkOutcome::NotFound, {}, {}},
        WebCase{"NotFoundFirstLineTooShort", "page.html", "", "http://a.b", false, false,
                TWebLinkOutcome::NotFound, {}, {}},
        WebCase{"NotFoundShortTargetNoRetry", "a.b", "", "http://base.example/", false, false,
                TWebLinkOutcome::NotFound, {}, {}},
        WebCase{"OtherSchemeAsksFirst", "javascript:alert(1)", "", "", false, false,
                TWebLinkOutcome::Declined, {}, {"file:javascript:alert(1)"}}),
    [](const auto& info) { return info.param.name; });

// One slash is kept between the parts whether the base ends with one, the path starts with one, or
// neither; a lone "/" still leaves two.
TEST(JoinUrl, DropsDoubledSlashes) {
    EXPECT_EQ(viewer::JoinUrl(QStringLiteral("http://a.b/"), QStringLiteral("/x")), QStringLiteral("http://a.b/x"));
    EXPECT_EQ(viewer::JoinUrl(QStringLiteral("http://a.b"), QStringLiteral("x")), QStringLiteral("http://a.b/x"));
    EXPECT_EQ(viewer::JoinUrl(QStringLiteral("http://a.b/"), QStringLiteral("/")), QStringLiteral("http://a.b//"));
}

}  // namespace
