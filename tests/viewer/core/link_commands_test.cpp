/*
 * Checks the link-command functions against tables of inputs and expected results.
 * ParseLinkCommand turns one bracketed chunk into a normalised command, target and shown text.
 * SplitLinkCommand breaks a chunk into its keyword and items. ParseLinks walks a whole text,
 * rewrites each accepted command into its shown text, and lists the links with their positions.
 * TCmdParse hands back the plain and command chunks of a text one at a time. sourceStart and
 * sourceEnd index the text before rewriting, with sourceEnd on the closing bracket; shownStart
 * indexes the rewritten text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/core/link_commands.h"

namespace viewer {
namespace {

// One row of the table. The command, target and shown fields are compared only when isLink is
// true. name becomes the suffix of the generated test.
struct CommandCase {
    const char* name;
    std::string chunk;
    bool isLink;
    std::string command;
    std::string target;
    std::string shown;
};

class ParseLinkCommandTest : public testing::TestWithParam<CommandCase> {};

TEST_P(ParseLinkCommandTest, SplitsCommandTargetAndShownText) {
    const CommandCase& c = GetParam();
    std::string command, target, shown;
    int keywordLength = -1;
    ASSERT_EQ(ParseLinkCommand(c.chunk, command, target, shown, keywordLength), c.isLink);
    // Rejected chunks stop here, so the empty strings in rejected rows are never compared.
    if (!c.isLink) return;
    EXPECT_EQ(command, c.command);
    EXPECT_EQ(target, c.target);
    EXPECT_EQ(shown, c.shown);
}

// SHOWTEXT forms fold into their base command: JUMPSHOWTEXT becomes JUMP and JUMPFILESHOWTEXT
// becomes JUMPFILE. They split the argument at the first "::" into shown text and target, without
// trimming, so "see :: Topic" gives shown "see " and target " Topic". With no separator, or
// nothing after it, the shown text also serves as the target. Keywords match in any case and end
// at a backslash. They need an argument that is more than blanks. INVLD is refused even though it
// is a listed keyword.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseLinkCommandTest,
    testing::Values(
        CommandCase{"JumpWithNumber", "[~JUMP Topic::3]", true, "JUMP", "Topic::3", "Topic::3"},
        CommandCase{"JumpShowText", "[~JUMPSHOWTEXT Click here::Topic::3]", true, "JUMP", "Topic::3", "Click here"},
        CommandCase{"RefShowTextWithoutSeparator", "[~REFSHOWTEXT Topic]", true, "REF", "Topic", "Topic"},
        CommandCase{"LowerCaseKeyword", "[~jump x]", true, "JUMP", "x", "x"},
        CommandCase{"PartsNotTrimmed", "[~JUMPSHOWTEXT see :: Topic]", true, "JUMP", " Topic", "see "},
        CommandCase{"TrailingSeparator", "[~JUMPSHOWTEXT see::]", true, "JUMP", "see", "see"},
        CommandCase{"FileShowText", "[~JUMPFILESHOWTEXT manual::c:\\doc.pdf]", true, "JUMPFILE", "c:\\doc.pdf",
                    "manual"},
        CommandCase{"JumpVknKeepsSeparators", "[~JUMPVKN other.varnook::Intro::2]", true, "JUMPVKN",
                    "other.varnook::Intro::2", "other.varnook::Intro::2"},
        CommandCase{"HtmlListed", "[~HTML <b>]", true, "HTML", "<b>", "<b>"},
        CommandCase{"KeywordCutAtBackslash", "[~JUMP\\cf1 x]", true, "JUMP", "x", "x"},
        CommandCase{"RefWithoutArgument", "[~REF]", false, "", "", ""},
        CommandCase{"JumpWithoutArgument", "[~JUMP]", false, "", "", ""},
        CommandCase{"JumpBlankOnly", "[~JUMP  ]", false, "", "", ""},
        CommandCase{"UnknownKeyword", "[~ABC def]", false, "", "", ""},
        CommandCase{"InvalidKeywordRefused", "[~INVLD x]", false, "", "", ""},
        CommandCase{"UnderSixCharacters", "[~X]", false, "", "", ""}),
    [](const testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

struct SplitCase {
    const char* name;
    std::string command;
    bool rawRest;
    std::vector<std::string> items;
    int keywordLength;
};

class SplitLinkCommandTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitLinkCommandTest, Items) {
    const SplitCase& c = GetParam();
    int keywordLength = -1;
    EXPECT_EQ(SplitLinkCommand(c.command, c.rawRest, keywordLength), c.items);
    EXPECT_EQ(keywordLength, c.keywordLength);
}

// rawRest keeps everything after the keyword as one item; otherwise the rest splits at each "::".
// An empty middle part is kept and an empty last part is dropped. "[~ab]" yields no items and a
// keyword length of 0, while the one-letter keyword in "[~x Topic::12]" still splits.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitLinkCommandTest,
    testing::Values(
        SplitCase{"Raw", "[~JUMP a::b]", true, {"JUMP", "a::b"}, 4},
        SplitCase{"Parts", "[~JUMP a::b]", false, {"JUMP", "a", "b"}, 4},
        SplitCase{"EmptyMiddlePart", "[~JUMP a::::b]", false, {"JUMP", "a", "", "b"}, 4},
        SplitCase{"NoEmptyLastPart", "[~JUMP a::]", false, {"JUMP", "a"}, 4},
        SplitCase{"TargetWrapping", "[~x Topic::12]", false, {"x", "Topic", "12"}, 1},
        SplitCase{"KeywordOnly", "[~JUMP]", false, {"JUMP"}, 4},
        SplitCase{"UnderThreeLeft", "[~ab]", false, {}, 0},
        SplitCase{"BackslashCutsKeyword", "[~JUMP\\ul x]", true, {"JUMP", "x"}, 7}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// Worked case: in "see [~JUMP Intro] now" the command spans indices 4 to 16 and is replaced by
// "Intro". Its shown text therefore starts at 4 with length 5.
struct LinkExpect {
    std::string command;
    std::string target;
    int sourceStart;
    int sourceEnd;
    int shownStart;
    int shownLength;
};

struct ParseCase {
    const char* name;
    std::string text;
    bool rawMode;
    std::string rewritten;
    std::vector<LinkExpect> links;
};

class ParseLinksTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseLinksTest, RewritesTextAndListsLinks) {
    const ParseCase& c = GetParam();
    std::string text = c.text;
    // Preset to -1 so the check below proves that ParseLinks itself writes 0 when it stays under
    // its cap.
    int limitHit = -1;
    const std::vector<TLinkData> links = ParseLinks(text, c.rawMode, limitHit);
    EXPECT_EQ(text, c.rewritten);
    EXPECT_EQ(limitHit, 0);
    ASSERT_EQ(links.size(), c.links.size());
    for (size_t i = 0; i < links.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(links[i].command, c.links[i].command);
        EXPECT_EQ(links[i].target, c.links[i].target);
        EXPECT_EQ(links[i].sourceStart, c.links[i].sourceStart);
        EXPECT_EQ(links[i].sourceEnd, c.links[i].sourceEnd);
        EXPECT_EQ(links[i].shownStart, c.links[i].shownStart);
        EXPECT_EQ(links[i].shownLength, c.links[i].shownLength);
    }
}

// Each rewrite moves later shown positions. The 25-character "[~JUMPSHOWTEXT ab::Topic]" becomes
// "ab", so the second command, at source index 30, is shown at 30 - 23 = 7. Raw mode and HTML keep
// the whole command visible, so shownLength equals its source length. Rejected, escaped, unclosed
// or field-bearing commands stay as written. A second "[~" before any closing bracket restarts the
// command there, and the first opening stays plain text.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseLinksTest,
    testing::Values(
        ParseCase{"NoCommand", "plain text only", false, "plain text only", {}},
        ParseCase{"OneJump", "see [~JUMP Intro] now", false, "see Intro now", {{"JUMP", "Intro", 4, 16, 4, 5}}},
        ParseCase{"ShownStartShifts",
                  "[~JUMPSHOWTEXT ab::Topic] and [~JUMP X]",
                  false,
                  "ab and X",
                  {{"JUMP", "Topic", 0, 24, 0, 2}, {"JUMP", "X", 30, 38, 7, 1}}},
        ParseCase{"RawModeKeepsCommand", "a [~REF Topic] b", true, "a [~REF Topic] b", {{"REF", "Topic", 2, 13, 2, 12}}},
        ParseCase{"HtmlStaysVisible", "[~HTML <i>] x", false, "[~HTML <i>] x", {{"HTML", "<i>", 0, 10, 0, 11}}},
        ParseCase{"EscapeIsNoCommand", "[~~JUMP x] y", false, "[~~JUMP x] y", {}},
        ParseCase{"NestedOpeningRestarts",
                  "[~JUMP a [~JUMP b]",
                  false,
                  "[~JUMP a b",
                  {{"JUMP", "b", 9, 17, 9, 1}}},
        ParseCase{"UnclosedAtEndIsPlain", "x [~JUMP abc", false, "x [~JUMP abc", {}},
        ParseCase{"UnclosedBeforeLinkIsPlain",
                  "[~JUMP a [~JUMP b] [~REF c",
                  false,
                  "[~JUMP a b [~REF c",
                  {{"JUMP", "b", 9, 17, 9, 1}}},
        ParseCase{"EscapedBracketInTarget",
                  "[~JUMP a\\]b] z",
                  false,
                  "a\\]b z",
                  {{"JUMP", "a\\]b", 0, 11, 0, 4}}},
        ParseCase{"UnknownKeywordStays", "[~ABC def] [~JUMP t]", false, "[~ABC def] t", {{"JUMP", "t", 11, 19, 11, 1}}},
        ParseCase{"FieldKeepsCommand",
                  "{\\rtf1 [~JUMP {\\field{\\*\\fldinst x}}]}",
                  false,
                  "{\\rtf1 [~JUMP {\\field{\\*\\fldinst x}}]}",
                  {{"JUMP", "{\\field{\\*\\fldinst x}}", 7, 36, 7, 30}}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// The escape "[~~" is shown as a blank followed by the command text. " [~JUMP x]" keeps the
// original ten characters, so "y" lands at 11, where its command began.
TEST(ParseLinks, EscapeShowsBlankThenCommandText) {
    std::string text = "[~~JUMP x] [~JUMP y]";
    int limitHit = 0;
    const auto links = ParseLinks(text, false, limitHit);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(text, " [~JUMP x] y");
    EXPECT_EQ(links[0].target, "y");
    EXPECT_EQ(links[0].shownStart, 11);
}

// argStart is where the argument begins. That is 15, just after "[~JUMPSHOWTEXT ", and for the
// second link 2 + 4 + 1 = 7 past the start of "[~JUMP ". wholeCommand still holds the source
// command although the text is rewritten.
TEST(ParseLinks, OffsetExampleOfSecondLink) {
    std::string text = "[~JUMPSHOWTEXT ab::Topic] then [~JUMP Next]";
    int limitHit = 0;
    const auto links = ParseLinks(text, false, limitHit);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[1].shownStart, links[1].sourceStart - 23);
    EXPECT_EQ(links[0].argStart, 15);
    EXPECT_EQ(links[1].argStart, links[1].sourceStart + 3 + 4);
    EXPECT_EQ(links[0].wholeCommand, "[~JUMPSHOWTEXT ab::Topic]");
}

// 300 commands exceed the cap. The first 256 are listed and rewritten, and limitHit reports 256.
// The other 44 stay as written, starting with t256 right after the shown "t255".
TEST(ParseLinks, ListsAtMost256Links) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "[~JUMP t" + std::to_string(i) + "] ";
    int limitHit = 0;
    const auto links = ParseLinks(text, false, limitHit);
    EXPECT_EQ(links.size(), 256u);
    EXPECT_EQ(limitHit, 256);
    EXPECT_EQ(links.back().target, "t255");
    EXPECT_NE(text.find("t255 [~JUMP t256] "), std::string::npos);
    size_t commandsLeft = 0;
    for (size_t p = text.find("[~JUMP"); p != std::string::npos; p = text.find("[~JUMP", p + 1)) ++commandsLeft;
    EXPECT_EQ(commandsLeft, 44u);
}

// Commands inside a \pict or \object group are neither listed nor rewritten. Those after the
// group's closing brace are both.
TEST(ParseLinks, PictureAndObjectGroupsAreNotScanned) {
    const std::string rtf =
        "{\\rtf1 {\\pict\\pngblip 89[~JUMP hidden]50\n}[~JUMP seen]"
        "{\\object\\objemb [~REF gone]\r}[~REF kept]}";
    std::string text = rtf;
    int limitHit = 0;
    const auto links = ParseLinks(text, false, limitHit);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].target, "seen");
    EXPECT_EQ(links[1].target, "kept");
    EXPECT_NE(text.find("[~JUMP hidden]"), std::string::npos);
    EXPECT_NE(text.find("[~REF gone]"), std::string::npos);
}

// A \pict group that never closes is not skipped, so its command is rewritten like any other.
TEST(ParseLinks, PictureGroupWithoutEndIsOrdinaryText) {
    std::string text = "{\\pict 00 [~JUMP a]";
    int limitHit = 0;
    const auto links = ParseLinks(text, false, limitHit);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(text, "{\\pict 00 a");
}

TEST(ParseLinks, ShowTextSplitsAtFirstSeparatorOnly) {
    std::string text = "[~JUMPSHOWTEXT Read me::Chapter::Intro]";
    int limitHit = 0;
    const auto links = ParseLinks(text, false, limitHit);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(text, "Read me");
    EXPECT_EQ(links[0].target, "Chapter::Intro");
    EXPECT_EQ(links[0].shownLength, 7);
}

struct ControlWordCase {
    const char* name;
    std::string text;
    std::string target;
};

class ControlWordTest : public testing::TestWithParam<ControlWordCase> {};

TEST_P(ControlWordTest, DroppedOnlyAsRtfControlWords) {
    const ControlWordCase& c = GetParam();
    std::string text = c.text;
    int limitHit = 0;
    const auto links = ParseLinks(text, true, limitHit);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].target, c.target);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ControlWordTest,
    testing::Values(
        ControlWordCase{"RtfColourAndUnderline", "{\\rtf1 [~JUMP \\cf1\\ul Topic\\ulnone\\cf0 ]}", "Topic"},
        ControlWordCase{"RtfUpperCaseHeader", "{\\RTF1 [~JUMP \\ul0 A\\disabled0 B\\disabled C]}", "A B C"},
        ControlWordCase{"RtfEscapedBackslashKept", "{\\rtf1 [~JUMPFILE C:\\\\cfg\\\\a.txt]}", "C:\\\\cfg\\\\a.txt"},
        ControlWordCase{"PlainKeepsBackslashes", "[~JUMPFILE C:\\cfg\\ulx.txt]", "C:\\cfg\\ulx.txt"},
        ControlWordCase{"RtfEscapedBraces", "{\\rtf1 [~JUMP a\\{\\ul b\\}]}", "a\\{ b\\}"}),
    [](const testing::TestParamInfo<ControlWordCase>& info) { return std::string(info.param.name); });

// shownStart is checked by slicing the rewritten text. Any shrinking of the earlier rejected
// command must therefore be counted into the accepted link's shown position.
TEST(ParseLinks, ShownStartStaysRightAfterRejectedRtfCommand) {
    // The rejected command loses "\cf1" in the rewritten text.
    std::string text = "{\\rtf1 [~ABC \\cf1 x] [~JUMP \\ul y]}";
    int limitHit = 0;
    const auto links = ParseLinks(text, false, limitHit);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(text, "{\\rtf1 [~ABC  x] y}");
    EXPECT_EQ(text.substr(static_cast<size_t>(links[0].shownStart), static_cast<size_t>(links[0].shownLength)), "y");
}

// Positions are one-based and then shifted by the offset. "ab" at indices 0 and 1 reports 101 to
// 102, and the command at indices 2 to 10 reports 103 to 111. After the last chunk, GetNext
// returns ckEnd with an empty chunk.
TEST(CmdParse, ReportsChunkPositionsWithOffset) {
    TCmdParse scanner("ab[~JUMP x]cd", 100);
    std::string chunk;
    int start = 0, end = 0;
    EXPECT_EQ(scanner.GetNext(chunk, start, end), TCmdParse::ckPlain);
    EXPECT_EQ(chunk, "ab");
    EXPECT_EQ(start, 101);
    EXPECT_EQ(end, 102);
    EXPECT_EQ(scanner.GetNext(chunk, start, end), TCmdParse::ckCommand);
    EXPECT_EQ(chunk, "[~JUMP x]");
    EXPECT_EQ(start, 103);
    EXPECT_EQ(end, 111);
    EXPECT_EQ(scanner.GetNext(chunk, start, end), TCmdParse::ckPlain);
    EXPECT_EQ(chunk, "cd");
    EXPECT_EQ(scanner.GetNext(chunk, start, end), TCmdParse::ckEnd);
    EXPECT_TRUE(chunk.empty());
}

TEST(CmdParse, EscapeNeverChangesCallersText) {
    const std::string original = "[~~JUMP x]";
    TCmdParse scanner(original, 0);
    std::string chunk;
    int start = 0, end = 0;
    EXPECT_EQ(scanner.GetNext(chunk, start, end), TCmdParse::ckPlain);
    EXPECT_EQ(chunk, " [~JUMP x]");
    EXPECT_EQ(original, "[~~JUMP x]");
}

// RemoveCharEscapes drops a backslash only before a listed character, so "\x" and a trailing lone
// backslash remain. InRtfField reacts to fldinst or fldrslt, not to the plain word field.
TEST(LinkHelpers, InRtfFieldAndRemoveCharEscapes) {
    EXPECT_TRUE(InRtfField("[~JUMP {\\*\\fldinst x}]"));
    EXPECT_TRUE(InRtfField("{\\fldrslt y}"));
    EXPECT_FALSE(InRtfField("[~JUMP field]"));
    EXPECT_EQ(RemoveCharEscapes("a\\]b\\x\\", "]"), "a]b\\x\\");
    EXPECT_EQ(RemoveCharEscapes("\\]\\]", "]"), "]]");
}

// The keyword enum indexes the table directly, so these checks pin the count and the positions of
// three entries.
TEST(LinkKeywordTable, FixedOrder) {
    EXPECT_EQ(LinkKeywords.size(), 12u);
    EXPECT_EQ(LinkKeywords[lkJumpVkn], "JUMPVKN");
    EXPECT_EQ(LinkKeywords[lkJumpFileShowText], "JUMPFILESHOWTEXT");
    EXPECT_EQ(LinkKeywords[lkInvld], "INVLD");
}

}  // namespace
}  // namespace viewer
