// The help document's topic-text source: its structure and its links.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTabWidget>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/import_driver.h"
#include "app/search_page.h"
#include "app/viewer_frame.h"
#include "common/core/text_utils.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "topics/model/text_lines.h"
#include "viewer/core/link_commands.h"

namespace app {
namespace {

// names[i] and bodies[i] belong to the same topic.
struct HelpSource {
    std::vector<std::string> names;
    std::vector<std::string> bodies;
};

// A "Topic:" line starts a new topic with its trimmed name; every later line is appended to the
// current body with "\n" (not CRLF); lines before the first topic are dropped.
HelpSource ReadHelp() {
    HelpSource help;
    std::string bytes = testing_support::ReadFileBytes(TESSALY_HELP_SOURCE);
    for (const std::string& line : topics::SplitTextLines(bytes)) {
        if (common::TextStartsWith(line, "Topic:")) {
            help.names.push_back(common::Trim(line.substr(6)));
            help.bodies.emplace_back();
        } else if (!help.bodies.empty()) {
            help.bodies.back() += line + "\n";
        }
    }
    return help;
}

TEST(HelpSource, EveryTopicHasAUniqueNameALevelAndKeywords) {
    std::string bytes = testing_support::ReadFileBytes(TESSALY_HELP_SOURCE);
    // Every LF must follow a CR (the i > 0 test keeps the first byte from reading before the
    // buffer) and every byte must be below 0x80.
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at " << i;
        }
        ASSERT_LT(static_cast<unsigned char>(bytes[i]), 0x80) << "non-ASCII byte at " << i;
    }
    HelpSource help = ReadHelp();
    ASSERT_GE(help.names.size(), 10u);
    // The set drops duplicates, so equal sizes mean every name is unique.
    EXPECT_EQ(std::set<std::string>(help.names.begin(), help.names.end()).size(), help.names.size());
    for (size_t i = 0; i < help.names.size(); ++i) {
        // A body must open with its level line, and its keywords line must come later, as the "\n"
        // prefix requires.
        EXPECT_TRUE(help.bodies[i].starts_with("~level: ")) << help.names[i];
        EXPECT_NE(help.bodies[i].find("\n~keywords: "), std::string::npos) << help.names[i];
    }
}

TEST(HelpSource, EveryJumpLeadsToATopicOfTheHelp) {
    HelpSource help = ReadHelp();
    std::set<std::string> names(help.names.begin(), help.names.end());
    size_t links = 0;
    for (std::string body : help.bodies) {
        // Every "[~" opens a link the viewer takes; "[~~" is shown as an example.
        size_t opened = 0;
        // Steps past each "[~" found; for "[~~JUMP x]" the three-character compare matches "[~~"
        // so it is not counted, and the next search, from at + 2, starts at "~JUMP" and finds no
        // second opening there.
        for (size_t at = body.find("[~"); at != std::string::npos; at = body.find("[~", at + 2)) {
            if (body.compare(at, 3, "[~~") != 0) ++opened;
        }
        int limitHit = 0;
        // Keeps the body as read, for the failure message.
        const std::string source = body;
        const std::vector<viewer::TLinkData> found = viewer::ParseLinks(body, false, limitHit);
        EXPECT_EQ(limitHit, 0);
        EXPECT_EQ(found.size(), opened) << source;
        for (const viewer::TLinkData& link : found) {
            EXPECT_TRUE(link.command == "JUMP" || link.command == "REF") << link.wholeCommand;
            // Only the part before "::" must be a topic name; with no "::", find gives npos and
            // the whole target is used.
            const std::string topic = link.target.substr(0, link.target.find("::"));
            EXPECT_TRUE(names.count(topic)) << link.wholeCommand;
        }
        links += found.size();
    }
    EXPECT_GE(links, 10u);
}

// The help shows every kind of link it describes: a popup, a link topic whose
// first line is its target, and a keyword that leads to three topics.
TEST(HelpSource, HasAPopupALinkTopicAndAKeywordOfThreeTopics) {
    HelpSource help = ReadHelp();
    bool popup = false;
    for (std::string body : help.bodies) {
        int limitHit = 0;
        // A popup is any REF link in any body.
        for (const viewer::TLinkData& link : viewer::ParseLinks(body, false, limitHit)) popup |= link.command == "REF";
    }
    EXPECT_TRUE(popup);
    size_t linkTopics = 0;
    std::map<std::string, int> keywordTopics;
    for (size_t i = 0; i < help.names.size(); ++i) {
        const std::vector<std::string> lines = topics::SplitTextLines(help.bodies[i]);
        if (help.names[i].starts_with("~~JUMPFILE ")) {
            ++linkTopics;
            ASSERT_GE(lines.size(), 3u);
            // Index 2 is the third body line, after the level line and one more, and is the one
            // checked as the target.
            EXPECT_TRUE(lines[2].starts_with("http://")) << lines[2];
        }
        for (const std::string& line : lines) {
            if (!line.starts_with("~keywords: ")) continue;
            std::string rest = line.substr(11);
            // Splits on ';' with start <= size, so a piece after a trailing ';' is also counted;
            // "a; b" yields "a" and "b" after trimming, each adding one to its keyword's topic
            // count.
            for (size_t start = 0; start <= rest.size();) {
                const size_t end = std::min(rest.find(';', start), rest.size());
                ++keywordTopics[common::Trim(rest.substr(start, end - start))];
                start = end + 1;
            }
        }
    }
    EXPECT_EQ(linkTopics, 1u);
    EXPECT_EQ(keywordTopics["following links"], 3);
}

// "Importing an outline" leads to a topic of each of the six imports.
TEST(HelpSource, TheImportTopicListsAllSixImports) {
    HelpSource help = ReadHelp();
    const auto at = std::find(help.names.begin(), help.names.end(), "Importing an outline");
    ASSERT_NE(at, help.names.end());
    std::string body = help.bodies[static_cast<size_t>(at - help.names.begin())];
    int limitHit = 0;
    std::set<std::string> targets;
    // Whole targets are collected, so each of the six topics must be linked by its exact name with
    // no "::" suffix.
    for (const viewer::TLinkData& link : viewer::ParseLinks(body, false, limitHit)) targets.insert(link.target);
    for (const char* topic : {"Indented RTF document (case 1)", "Indented text file (case 2)",
                              "Delimited with levels (case 3)", "Indented names only (case 4)",
                              "Sticky Notes (case 5)", "OPML outline (case 6)"})
        EXPECT_TRUE(targets.count(topic)) << topic;
}

// The search page of the built help finds the topic about each subject, and the
// subject is among that topic's keywords.
TEST(HelpSource, SearchingTheHelpFindsEachImportAndThePasswordTopic) {
    testing_support::ScriptedUi ui;
    testing_support::TempDir dir;
    const std::string doc = dir.file("help.varnook");
    // The real help is built and opened, so the search runs on the same document users get.
    BuildDocumentFromTopicText(TESSALY_HELP_SOURCE, doc);
    TImportFrame frame(nullptr, dir.file("tessaly"));
    frame.resize(900, 600);
    frame.show();
    frame.OpenDocument(doc, "", false, true, 0);
    ASSERT_TRUE(frame.IsDocumentOpen());
    TSearchPage* page = frame.SearchPage();
    frame.Pages()->setCurrentWidget(page->pageSearch);
    HelpSource help = ReadHelp();
    const struct {
        const char* query;
        const char* topic;
        const char* keyword;
    } cases[] = {{"OPML", "OPML outline (case 6)", "OPML"},
                 {"RTF", "Indented RTF document (case 1)", "RTF"},
                 {"Sticky", "Sticky Notes (case 5)", "Sticky Notes"},
                 {"password", "Password-protected and older documents", "password"}};
    for (const auto& c : cases) {
        page->cbSearchText->setEditText(QString::fromLatin1(c.query));
        page->btSearchClick();
        bool found = false;
        // The search counts as a success if any result row carries the topic's exact name.
        for (const auto& row : page->Model().Rows()) found |= row.name == QLatin1String(c.topic);
        EXPECT_TRUE(found) << c.query;
        const auto at = std::find(help.names.begin(), help.names.end(), c.topic);
        ASSERT_NE(at, help.names.end()) << c.topic;
        const std::string& body = help.bodies[static_cast<size_t>(at - help.names.begin())];
        const size_t start = body.find("~keywords: ");
        // The keywords line is cut at its line end and given a closing ';', so " OPML;" matches
        // "~keywords: OPML; outline" whether the keyword comes first, in the middle or last.
        const std::string keywords = body.substr(start, body.find('\n', start) - start) + ";";
        EXPECT_NE(keywords.find(" " + std::string(c.keyword) + ";"), std::string::npos) << keywords;
    }
    // Building, opening and all four searches must not have raised any message.
    EXPECT_TRUE(ui.told.empty());
}

}  // namespace
}  // namespace app
