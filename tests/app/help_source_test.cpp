// The help document's topic-text source: its structure and its links.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "topics/model/text_lines.h"
#include "common/core/text_utils.h"
#include "support/temp_dir.h"
#include "viewer/core/link_commands.h"

namespace app {
namespace {

struct HelpSource {
    std::vector<std::string> names;
    std::vector<std::string> bodies;
};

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
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at " << i;
        }
        ASSERT_LT(static_cast<unsigned char>(bytes[i]), 0x80) << "non-ASCII byte at " << i;
    }
    HelpSource help = ReadHelp();
    ASSERT_GE(help.names.size(), 10u);
    EXPECT_EQ(std::set<std::string>(help.names.begin(), help.names.end()).size(), help.names.size());
    for (size_t i = 0; i < help.names.size(); ++i) {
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
        for (size_t at = body.find("[~"); at != std::string::npos; at = body.find("[~", at + 2)) {
            if (body.compare(at, 3, "[~~") != 0) ++opened;
        }
        int limitHit = 0;
        const std::string source = body;
        const std::vector<viewer::TLinkData> found = viewer::ParseLinks(body, false, limitHit);
        EXPECT_EQ(limitHit, 0);
        EXPECT_EQ(found.size(), opened) << source;
        for (const viewer::TLinkData& link : found) {
            EXPECT_TRUE(link.command == "JUMP" || link.command == "REF") << link.wholeCommand;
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
            EXPECT_TRUE(lines[2].starts_with("http://")) << lines[2];
        }
        for (const std::string& line : lines) {
            if (!line.starts_with("~keywords: ")) continue;
            std::string rest = line.substr(11);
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

}  // namespace
}  // namespace app
