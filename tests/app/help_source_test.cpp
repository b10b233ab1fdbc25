// The help document's topic-text source: its structure and its links.
#include <gtest/gtest.h>

#include <set>

#include "topics/model/text_lines.h"
#include "common/core/text_utils.h"
#include "support/temp_dir.h"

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
    int links = 0;
    for (const std::string& body : help.bodies) {
        for (size_t at = body.find("[~"); at != std::string::npos; at = body.find("[~", at + 2)) {
            if (body.compare(at, 3, "[~~") == 0) continue;  // shown as an example, no link
            size_t end = body.find(']', at);
            ASSERT_NE(end, std::string::npos);
            std::string command = body.substr(at + 2, end - at - 2);
            std::string keyword = command.substr(0, command.find(' '));
            std::string args = command.substr(keyword.size() + 1);
            std::vector<std::string> parts;
            for (size_t from = 0;;) {
                size_t sep = args.find("::", from);
                parts.push_back(args.substr(from, sep == std::string::npos ? std::string::npos : sep - from));
                if (sep == std::string::npos) break;
                from = sep + 2;
            }
            std::string topic = keyword == "JUMPSHOWTEXT" ? parts.at(1) : parts.at(0);
            EXPECT_TRUE(keyword == "JUMP" || keyword == "JUMPSHOWTEXT") << command;
            EXPECT_TRUE(names.count(topic)) << command;
            ++links;
        }
    }
    EXPECT_GE(links, 10);
}

}  // namespace
}  // namespace app
