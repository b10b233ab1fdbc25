/*
 * Table tests for four RTF string helpers: NormalizeRtfTail, UnwrapLinkFields, LastWordBefore and
 * CutRtfAfterParagraphs. Each case feeds a fixed input and compares the whole returned or edited
 * string, so any change in spacing or braces fails.
 */
#include "viewer/topic_rtf.h"

#include <gtest/gtest.h>

namespace {

using viewer::CutRtfAfterParagraphs;
using viewer::LastWordBefore;
using viewer::NormalizeRtfTail;
using viewer::UnwrapLinkFields;

// Built with an explicit length of 4 so the trailing NUL byte is part of the string; the literal
// alone would stop before it.
const std::string kTail("}\r\n\0", 4);

struct TailCase {
    const char* name;
    std::string in;
    std::string out;
};

class NormalizeRtfTailTest : public testing::TestWithParam<TailCase> {};

TEST_P(NormalizeRtfTailTest, Normalizes) {
    std::string text = GetParam().in;
    NormalizeRtfTail(text);
    EXPECT_EQ(text, GetParam().out);
}

// A run of "\par\r\n" lines right before the tail collapses to one; text that does not end in the
// NUL tail, and empty text, are left as they are.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeRtfTailTest,
    testing::Values(TailCase{"ThreeParsKeepOne", "{\\rtf1 a\\par\r\n\\par\r\n\\par\r\n" + kTail,
                             "{\\rtf1 a\\par\r\n" + kTail},
                    TailCase{"TwoParsKeepOne", "{\\rtf1 a\\par\r\n\\par\r\n" + kTail, "{\\rtf1 a\\par\r\n" + kTail},
                    TailCase{"OneParUnchanged", "{\\rtf1 a\\par\r\n" + kTail, "{\\rtf1 a\\par\r\n" + kTail},
                    TailCase{"NoZeroUnchanged", "{\\rtf1 a\\par\r\n\\par\r\n}\r\n", "{\\rtf1 a\\par\r\n\\par\r\n}\r\n"},
                    TailCase{"OnlyPars", "\\par\r\n\\par\r\n" + kTail, "\\par\r\n" + kTail},
                    TailCase{"Empty", "", ""}),
    [](const auto& info) { return info.param.name; });

struct UnwrapCase {
    const char* name;
    std::string in;
    std::string out;
};

class UnwrapLinkFieldsTest : public testing::TestWithParam<UnwrapCase> {};

TEST_P(UnwrapLinkFieldsTest, Unwraps) { EXPECT_EQ(UnwrapLinkFields(GetParam().in), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(
    Cases, UnwrapLinkFieldsTest,
    testing::Values(
        // The result group is \ul, a blank and a command: the blank before "[~" stays.
        UnwrapCase{"CommandInResult",
                   "a {\\field{\\*\\fldinst{HYPERLINK \"[~JUMP Intro]\"}}{\\fldrslt{\\ul [~JUMP Intro]}}} b",
                   "a  [~JUMP Intro] b"},
        UnwrapCase{"FieldAfterCommandStart",
                   "see [~JUMPFILE {\\field{\\*\\fldinst{HYPERLINK \"http://a.b/\"}}{\\fldrslt{\\ul "
                   "http://a.b/}}}] end",
                   "see [~JUMPFILE http://a.b/] end"},
        UnwrapCase{"BracketInInstruction",
                   "x {\\field{\\*\\fldinst{HYPERLINK \"a]\"}}{\\fldrslt{\\ul text}}}",
                   "x text"},
        UnwrapCase{"UnrelatedFieldStays",
                   "x {\\field{\\*\\fldinst{HYPERLINK \"http://a.b/\"}}{\\fldrslt{\\ul site}}} y",
                   "x {\\field{\\*\\fldinst{HYPERLINK \"http://a.b/\"}}{\\fldrslt{\\ul site}}} y"},
        UnwrapCase{"SecondFieldUnwrappedAfterKeptOne",
                   "{\\field{\\*\\fldinst{HYPERLINK \"u\"}}{\\fldrslt{\\ul s}}} [~JUMP "
                   "{\\field{\\*\\fldinst{HYPERLINK \"v\"}}{\\fldrslt{\\ul t}}}]",
                   "{\\field{\\*\\fldinst{HYPERLINK \"u\"}}{\\fldrslt{\\ul s}}} [~JUMP t]"},
        UnwrapCase{"NoResultGroupUnconvertedButEmptyFixed",
                   "[~JUMP {\\field{\\*\\fldinst{HYPERLINK \"u\"}}} {\\fldrslt{}}",
                   "[~JUMP {\\field{\\*\\fldinst{HYPERLINK \"u\"}}} {\\fldrslt{\\ul A Link }}"},
        UnwrapCase{"NoFieldUnchangedEvenWithEmptyResult", "a {\\fldrslt{}} b", "a {\\fldrslt{}} b"},
        UnwrapCase{"EmptyResultShownAsALink",
                   "[~JUMP {\\field{\\*\\fldinst{HYPERLINK \"u\"}}{\\fldrslt{}}}]",
                   "[~JUMP A Link ]"}),
    [](const auto& info) { return info.param.name; });

TEST(LastWordBefore, SkipsControlWordsAndKeepsBlanks) {
    EXPECT_EQ(LastWordBefore("abc"), "");
    EXPECT_EQ(LastWordBefore("see [~JUMPFILE "), "[~JUMPFILE ");
    EXPECT_EQ(LastWordBefore("text\\ul [~JUMP"), "[~JUMP");
    EXPECT_EQ(LastWordBefore("word \\b "), "word  ");
    EXPECT_EQ(LastWordBefore("line\r\n   "), "");
}

struct CutCase {
    const char* name;
    std::string in;
    std::string out;
};

class CutRtfAfterParagraphsTest : public testing::TestWithParam<CutCase> {};

TEST_P(CutRtfAfterParagraphsTest, Cuts) { EXPECT_EQ(CutRtfAfterParagraphs(GetParam().in), GetParam().out); }

// Five paragraph marks leave the text alone; with more, the text after the sixth mark is cut and
// the open braces are closed again. \pard counts as a mark, so \pard with five \par makes six and
// the trailing 6 is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, CutRtfAfterParagraphsTest,
    testing::Values(CutCase{"FiveUnchanged", "{\\rtf1 1\\par 2\\par 3\\par 4\\par 5\\par}",
                            "{\\rtf1 1\\par 2\\par 3\\par 4\\par 5\\par}"},
                    CutCase{"SevenCutAtSixthWithBraces", "{\\rtf1{\\b 1\\par 2\\par 3\\par 4\\par 5\\par 6\\par 7\\par}}",
                            "{\\rtf1{\\b 1\\par 2\\par 3\\par 4\\par 5\\par 6\\par}}"},
                    CutCase{"PardCounts", "{\\rtf1\\pard 1\\par 2\\par 3\\par 4\\par 5\\par 6}",
                            "{\\rtf1\\pard 1\\par 2\\par 3\\par 4\\par 5\\par}"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
