/*
 * Checks the mapping between positions in the shown text and positions in the topic source for a
 * list of parsed links. LinksOf parses a source string with ParseLinks and copies each parsed
 * TLinkData into the base part of a TViewerLink, and LinksFor can put a detected address in front
 * of the list. Table cases run ShownToSourcePos and SourceToShownPos over two sample texts, and a
 * round trip checks that positions outside the links come back unchanged.
 */
#include "viewer/link_positions.h"

#include <gtest/gtest.h>

namespace {

using viewer::TViewerLinks;

TViewerLinks LinksOf(std::string text, bool rawMode = false) {
    // ParseLinks takes limit by reference; it starts at 0 here and is not read afterwards.
    int limit = 0;
    TViewerLinks links;
    for (viewer::TLinkData& parsed : viewer::ParseLinks(text, rawMode, limit)) {
        viewer::TViewerLink link;
        // Assigning through the base reference fills only the TLinkData part, so TViewerLink's own
        // fields keep their defaults.
        static_cast<viewer::TLinkData&>(link) = parsed;
        links.push_back(link);
    }
    return links;
}

// Two SHOWTEXT-style links: "here" (topic 3..29) and "Topic" (topic 34..46).
const char* const kTwoLinks = "ab [~JUMPSHOWTEXT here::Intro] cd [~JUMP Topic] ef";
// A link shown whole (HTML) before a shown-text link.
const char* const kWholeFirst = "a [~HTML <b>] b [~JUMP T] c";

struct PosCase {
    const char* name;
    const char* text;
    bool rawMode;
    bool withDetected;  // a detected address in the list changes nothing
    // The position given to the function under test; expected is what it must return.
    int pos;
    int expected;
};

class ShownToSourceTest : public testing::TestWithParam<PosCase> {};
class SourceToShownTest : public testing::TestWithParam<PosCase> {};

TViewerLinks LinksFor(const PosCase& c) {
    TViewerLinks links = LinksOf(c.text, c.rawMode);
    // The detected entry spans source 1 to 31 and is placed first; the DetectedPassedOver rows
    // expect the same result as without it, so a detected address must shift no position.
    if (c.withDetected) {
        viewer::TViewerLink url;
        url.shownStart = url.sourceStart = url.argStart = 1;
        url.shownLength = 30;
        url.sourceEnd = 31;
        url.command = "JUMPFILE";
        url.detectedUrl = true;
        links.insert(links.begin(), url);
    }
    return links;
}

TEST_P(ShownToSourceTest, Converts) {
    EXPECT_EQ(viewer::ShownToSourcePos(LinksFor(GetParam()), GetParam().pos), GetParam().expected);
}

TEST_P(SourceToShownTest, Converts) {
    EXPECT_EQ(viewer::SourceToShownPos(LinksFor(GetParam()), GetParam().pos), GetParam().expected);
}

// kTwoLinks shows as "ab here cd Topic ef": shown 3 to 6 is "here" at source 18 to 21, shown 7
// after that link is source 30, so shown 7 to 10 each gain 23; "Topic" at shown 11 is source 41,
// and shown 16 after it is 47. Negative positions clamp to 0. In kWholeFirst the HTML link is
// shown whole, so positions stay equal up to 13, and T at shown 16 is source 23.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShownToSourceTest,
    testing::Values(PosCase{"Start", kTwoLinks, false, false, 0, 0},
                    PosCase{"BeforeFirst", kTwoLinks, false, false, 2, 2},
                    PosCase{"FirstLinkStart", kTwoLinks, false, false, 3, 18},
                    PosCase{"InsideFirst", kTwoLinks, false, false, 5, 20},
                    PosCase{"AfterFirst", kTwoLinks, false, false, 7, 30},
                    PosCase{"BetweenLinks", kTwoLinks, false, false, 10, 33},
                    PosCase{"SecondLinkStart", kTwoLinks, false, false, 11, 41},
                    PosCase{"InsideSecond", kTwoLinks, false, false, 15, 45},
                    PosCase{"AfterSecond", kTwoLinks, false, false, 16, 47},
                    PosCase{"End", kTwoLinks, false, false, 18, 49},
                    PosCase{"DetectedPassedOver", kTwoLinks, false, true, 10, 33},
                    PosCase{"Negative", kTwoLinks, false, false, -4, 0},
                    PosCase{"InsideWholeLink", kWholeFirst, false, false, 5, 5},
                    PosCase{"AfterWholeLink", kWholeFirst, false, false, 13, 13},
                    PosCase{"AfterWhole_LinkStart", kWholeFirst, false, false, 16, 23},
                    PosCase{"AfterWhole_After", kWholeFirst, false, false, 17, 25},
                    PosCase{"RawModeUnchanged", kTwoLinks, true, false, 20, 20}),
    [](const auto& info) { return info.param.name; });

// Source positions in a link's command before its shown text map to the shown start, so 3 and 34
// give 3 and 11; positions in the target, at the closing bracket and just after it map to the
// shown end, so 25, 29 and 30 all give 7. In kWholeFirst source 20, inside the second command,
// gives 16, and its closing bracket at 24 gives 17.
INSTANTIATE_TEST_SUITE_P(
    Cases, SourceToShownTest,
    testing::Values(PosCase{"Start", kTwoLinks, false, false, 0, 0},
                    PosCase{"BeforeFirst", kTwoLinks, false, false, 2, 2},
                    PosCase{"OpeningBracketClamped", kTwoLinks, false, false, 3, 3},
                    PosCase{"FirstShownText", kTwoLinks, false, false, 18, 3},
                    PosCase{"InsideShownText", kTwoLinks, false, false, 21, 6},
                    PosCase{"InTargetClampedToEnd", kTwoLinks, false, false, 25, 7},
                    PosCase{"ClosingBracket", kTwoLinks, false, false, 29, 7},
                    PosCase{"AfterFirst", kTwoLinks, false, false, 30, 7},
                    PosCase{"BetweenLinks", kTwoLinks, false, false, 33, 10},
                    PosCase{"SecondCommandStart", kTwoLinks, false, false, 34, 11},
                    PosCase{"SecondShownText", kTwoLinks, false, false, 41, 11},
                    PosCase{"SecondClosing", kTwoLinks, false, false, 46, 16},
                    PosCase{"AfterSecond", kTwoLinks, false, false, 47, 16},
                    PosCase{"End", kTwoLinks, false, false, 49, 18},
                    PosCase{"DetectedPassedOver", kTwoLinks, false, true, 33, 10},
                    PosCase{"Negative", kTwoLinks, false, false, -1, 0},
                    PosCase{"InsideWholeLink", kWholeFirst, false, false, 5, 5},
                    PosCase{"AfterWholeInTarget", kWholeFirst, false, false, 20, 16},
                    PosCase{"AfterWholeClosing", kWholeFirst, false, false, 24, 17},
                    PosCase{"AfterWholeEnd", kWholeFirst, false, false, 26, 18},
                    PosCase{"RawModeUnchanged", kTwoLinks, true, false, 20, 20}),
    [](const auto& info) { return info.param.name; });

// Uses shown positions 0 to 2, 7 to 10 and 16 to 18, the text outside both links including the
// places just after each.
TEST(LinkPositions, RoundTripOutsideLinks) {
    const TViewerLinks links = LinksOf(kTwoLinks);
    for (int shown : {0, 1, 2, 7, 8, 9, 10, 16, 17, 18})
        EXPECT_EQ(viewer::SourceToShownPos(links, viewer::ShownToSourcePos(links, shown)), shown) << shown;
}

}  // namespace
