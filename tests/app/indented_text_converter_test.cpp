/*
 * Tests ConvertIndentedLines, which turns tab-indented lines into topic text through
 * TTopicTextWriter: "Topic:" and "~level:" records, each followed by body lines. Every table case
 * gives its expected output both for the indented mode and for names-only mode, where every line
 * becomes a topic. Separate tests cover the tab-counting helpers, line splitting at each kind of
 * line end, a long run of siblings that must stay linear, and the writer's guard on body lines
 * that could be mistaken for record lines.
 */
#include "app/indented_text_converter.h"

#include <gtest/gtest.h>

#include "topics/model/topic_text_writer.h"

namespace app {
namespace {

// Runs the converter into a string so each case can compare the exact bytes.
std::string ConvertIndented(std::string_view text, bool namesOnly) {
    std::string out;
    topics::TTopicTextWriter writer(out);
    ConvertIndentedLines(text, namesOnly, writer);
    return out;
}

struct ConverterCase {
    const char* name;
    std::string input;
    const char* indented;   // case 2
    const char* namesOnly;  // case 4
};

class ConverterTest : public testing::TestWithParam<ConverterCase> {};

TEST_P(ConverterTest, IndentedText) { EXPECT_EQ(ConvertIndented(GetParam().input, false), GetParam().indented); }
TEST_P(ConverterTest, NamesOnly) { EXPECT_EQ(ConvertIndented(GetParam().input, true), GetParam().namesOnly); }

// In indented mode a line that has a deeper line after it heads a topic at its tab count, and
// deeper lines with nothing deeper after them become body text; level-0 lines after the last
// deeper line join the body. A web address as a head becomes a "~~jumpfile" topic whose first body
// line is the address. Body lines that start like "Topic:" or "~level: " gain a leading space,
// while "~level:4" without the space does not. A NUL ends the input.
const ConverterCase kConverterCases[] = {
    {"TwoHeadsWithBodies", "A\r\n\ta1\r\n\ta2\r\nB\r\n\tb1\r\n",
     "Topic: A\r\n~level: 0\r\na1\r\na2\r\nTopic: B\r\n~level: 0\r\nb1\r\n",
     "Topic: A\r\n~level: 0\r\nTopic: a1\r\n~level: 1\r\nTopic: a2\r\n~level: 1\r\nTopic: B\r\n~level: 0\r\n"
     "Topic: b1\r\n~level: 1\r\n"},
    {"SiblingsBeforeADeeperLineAllHead", "A\nB\nC\n\tc1",
     "Topic: A\r\n~level: 0\r\nTopic: B\r\n~level: 0\r\nTopic: C\r\n~level: 0\r\nc1\r\n",
     "Topic: A\r\n~level: 0\r\nTopic: B\r\n~level: 0\r\nTopic: C\r\n~level: 0\r\nTopic: c1\r\n~level: 1\r\n"},
    {"TrailingSiblingsBecomeBodyOfTheTopicAbove", "A\r\tal\rB\rC",
     "Topic: A\r\n~level: 0\r\nal\r\nB\r\nC\r\n",
     "Topic: A\r\n~level: 0\r\nTopic: al\r\n~level: 1\r\nTopic: B\r\n~level: 0\r\nTopic: C\r\n~level: 0\r\n"},
    {"ThirdLevelBecomesBody", "A\n\ta1\n\t\ta11\n\ta2\n",
     "Topic: A\r\n~level: 0\r\nTopic: a1\r\n~level: 1\r\na11\r\na2\r\n",
     "Topic: A\r\n~level: 0\r\nTopic: a1\r\n~level: 1\r\nTopic: a11\r\n~level: 2\r\nTopic: a2\r\n~level: 1\r\n"},
    {"WebAddressHeadsAJumpFileTopic", "HTTP://x.org/a\n\tdeeper\n",
     "Topic: ~~jumpfile HTTP://x.org/a\r\n~level: 0\r\nHTTP://x.org/a\r\ndeeper\r\n",
     "Topic: ~~jumpfile HTTP://x.org/a\r\n~level: 0\r\nHTTP://x.org/a\r\n"
     "Topic: deeper\r\n~level: 1\r\n"},
    {"AllOnOneLevelGivesOnlyBody", "\tx\n\ty\n", "x\r\ny\r\n",
     "Topic: x\r\n~level: 1\r\nTopic: y\r\n~level: 1\r\n"},
    {"BlankLinesBetweenTopicsAreSkipped", "A\n\n  \n\ta1\n\n\tb\n\t\tc\n",
     "Topic: A\r\n~level: 0\r\na1\r\nTopic: b\r\n~level: 1\r\nc\r\n",
     "Topic: A\r\n~level: 0\r\nTopic: a1\r\n~level: 1\r\nTopic: b\r\n~level: 1\r\nTopic: c\r\n~level: 2\r\n"},
    {"BlankLineInsideALevelZeroRunStays", "A\n\tx\nB\n\nC\n",
     "Topic: A\r\n~level: 0\r\nx\r\nB\r\n\r\nC\r\n",
     "Topic: A\r\n~level: 0\r\nTopic: x\r\n~level: 1\r\nTopic: B\r\n~level: 0\r\nTopic: C\r\n~level: 0\r\n"},
    {"SpacesBeforeATabMakeLevelZero", "A\n \tb\n\tc\n",
     "Topic: A\r\n~level: 0\r\nTopic: b\r\n~level: 0\r\nc\r\n",
     "Topic: A\r\n~level: 0\r\nTopic: b\r\n~level: 0\r\nTopic: c\r\n~level: 1\r\n"},
    {"SkippedLevelsKeepTheirTabCount", "A\n\t\tdeep\n\t\t\tdeeper\n",
     "Topic: A\r\n~level: 0\r\nTopic: deep\r\n~level: 2\r\ndeeper\r\n",
     "Topic: A\r\n~level: 0\r\nTopic: deep\r\n~level: 2\r\nTopic: deeper\r\n~level: 3\r\n"},
    {"NulEndsTheText", std::string("A\n\tx\0\n\tignored", 14), "Topic: A\r\n~level: 0\r\nx\r\n",
     "Topic: A\r\n~level: 0\r\nTopic: x\r\n~level: 1\r\n"},
    {"BodyLinesThatLookLikeFileStructureGetABlank",
     "Head\n\tTopic: fake\n\t~LEVEL: 3\n\t~keywords: k\n\t~selkeywords: s\n\ttopic:x\n\t~level:4\n",
     "Topic: Head\r\n~level: 0\r\n Topic: fake\r\n ~LEVEL: 3\r\n ~keywords: k\r\n ~selkeywords: s\r\n topic:x\r\n"
     "~level:4\r\n",
     "Topic: Head\r\n~level: 0\r\nTopic: Topic: fake\r\n~level: 1\r\nTopic: ~LEVEL: 3\r\n~level: 1\r\n"
     "Topic: ~keywords: k\r\n~level: 1\r\nTopic: ~selkeywords: s\r\n~level: 1\r\nTopic: topic:x\r\n~level: 1\r\n"
     "Topic: ~level:4\r\n~level: 1\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Outlines, ConverterTest, testing::ValuesIn(kConverterCases),
                         [](const testing::TestParamInfo<ConverterCase>& info) { return std::string(info.param.name); });

TEST(Converter, LevelRules) {
    // Only tabs at the very start count: "\t\t x\t" gives 2, and " \tx" gives 0 because a space
    // comes first. The strip removes those tabs and keeps the space.
    EXPECT_EQ(CountLeadingTabs("\t\t x\t"), 2);
    EXPECT_EQ(CountLeadingTabs(" \tx"), 0);
    EXPECT_EQ(StripLeadingTabs("\t\t x"), " x");
}

TEST(Converter, SplitTextLinesAtEveryKindOfLineEnd) {
    // "\r\n", "\r" and "\n" each end one line, and a final line end makes no empty last line, so
    // "a\r\n\r\n" gives "a" and one empty line.
    EXPECT_EQ(topics::SplitTextLines("a\r\nb\rc\nd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(topics::SplitTextLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
    EXPECT_TRUE(topics::SplitTextLines("").empty());
}

TEST(Converter, ManySiblingsBeforeOneDeeperLineStayLinear) {
    std::string text;
    // 200,000 level-0 lines and then one deeper line: every one of them heads a topic. Each head
    // writes "Topic: n\r\n~level: 0\r\n" (21 bytes), and "last\r\n" adds 6, for 4,200,006 bytes in
    // all.
    for (int i = 0; i < 200000; ++i) text += "n\n";
    text += "\tlast\n";
    std::string out = ConvertIndented(text, false);
    EXPECT_EQ(out.size(), 200000 * std::string("Topic: n\r\n~level: 0\r\n").size() + 6);
}

TEST(TopicTextWriter, BodyTextLinesAreEachGuarded) {
    std::string out;
    topics::TTopicTextWriter writer(out);
    // Each line of the body is checked separately, without regard to case: "TOPIC: a" and
    // "~Keywords:b" gain a space, "~levelx" does not, and every line ends in "\r\n".
    writer.WriteBodyText("ok\r\nTOPIC: a\n~Keywords:b\r~levelx");
    EXPECT_EQ(out, "ok\r\n TOPIC: a\r\n ~Keywords:b\r\n~levelx\r\n");
}

}  // namespace
}  // namespace app
