/*
 * Checks ComputeCommandState against a table of inputs by flattening each state into a
 * 14-character string: one letter per command or command group, or '.'. Separate cases cover the
 * search button's three states and the topic hint that cuts long names into lines. Others cover
 * recognising link topics by their "~~" prefix, the first-line jump text, and where
 * TopicListShowProgress sends progress while a wait form exists.
 */
#include "app/command_state.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include "app/wait_form.h"
#include "support/scripted_ui.h"

namespace app {
namespace {

// The state as one line: each command's letter when it can act.
std::string Flags(const TCommandState& s) {
    std::string f;
    // Each call appends exactly one character, so the positions are fixed: B F P Z C S H A K E N V
    // X R.
    auto add = [&](bool on, char c) { f += on ? c : '.'; };
    add(s.mGoBack, 'B');
    add(s.mGoForward, 'F');
    add(s.mPrintTopic, 'P');
    // Grouped letters appear only when every flag of the group is on, so any disagreement among
    // them shows as '.'.
    add(s.mZoomIn && s.mZoomOut, 'Z');
    add(s.mCopyItem && s.eCopy && s.acCopyItem, 'C');
    add(s.mShowList, 'S');
    add(s.mHideList, 'H');
    add(s.eSelectAll, 'A');
    add(s.btDisplayKeyword, 'K');
    add(s.btExpandAll && s.btCollapseAll && s.btAutoExpand, 'E');
    add(s.mNextTopic, 'N');
    add(s.mPrevTopic, 'V');
    add(s.acCloseFile, 'X');
    add(s.acReopenFile, 'R');
    return f;
}

struct StateCase {
    const char* name;
    TCommandInputs in;
    const char* flags;
};

class CommandStateTest : public testing::TestWithParam<StateCase> {};

TEST_P(CommandStateTest, FollowsTheTable) {
    TCommandState s = ComputeCommandState(GetParam().in);
    EXPECT_EQ(Flags(s), GetParam().flags);
    // Holds for every row: printing from the action follows the menu item, btPromo is always on
    // and getVnPanelVisible always off.
    EXPECT_EQ(s.acPrintTopic, s.mPrintTopic);
    EXPECT_TRUE(s.btPromo);
    EXPECT_FALSE(s.getVnPanelVisible);
}

// Starts from the default inputs and applies a captureless setter, so a row names only the fields
// it changes.
TCommandInputs With(void (*set)(TCommandInputs&)) {
    TCommandInputs in;
    set(in);
    return in;
}

// The rows pin these rules. The first of several topics allows Next but not Previous, and the only
// topic allows neither. A shown topic without viewer lines loses print, zoom, copy and select-all.
// The keyword button needs exactly one selected keyword, and reopen needs two recent files.
const StateCase kStateCases[] = {
    {"NoDocument", {}, ".............."},
    {"NoDocumentWithHistory", With([](TCommandInputs& in) { in.canGoBack = in.canGoForward = true; }),
     "BF............"},
    {"FirstOfSeveralTopicsShown", With([](TCommandInputs& in) {
         in.documentOpen = in.topicSelected = in.treeHasFirstNode = in.topicShown = in.shownIsFirstNode = true;
         in.viewerHasLines = true;
     }),
     "..PZC.HA.EN.X."},
    {"OnlyTopicShown", With([](TCommandInputs& in) {
         in.documentOpen = in.topicSelected = in.treeHasFirstNode = in.topicShown = true;
         in.shownIsFirstNode = in.shownIsLastNode = true;
         in.viewerHasLines = true;
     }),
     "..PZC.HA.E..X."},
    {"EmptyTopicInTheMiddleWithListHidden", With([](TCommandInputs& in) {
         in.documentOpen = in.topicSelected = in.treeHasFirstNode = in.topicShown = true;
         in.listPanelVisible = false;
     }),
     ".....S...ENVX."},
    {"EmptyDocument", With([](TCommandInputs& in) { in.documentOpen = true; }), "......H.....X."},
    {"OneKeywordSelected", With([](TCommandInputs& in) { in.selectedKeywords = 1; }), "........K....."},
    {"TwoKeywordsSelected", With([](TCommandInputs& in) { in.selectedKeywords = 2; }), ".............."},
    {"OneRecentFile", With([](TCommandInputs& in) { in.recentFiles = 1; }), ".............."},
    {"TwoRecentFiles", With([](TCommandInputs& in) { in.recentFiles = 2; }), ".............R"},
};

INSTANTIATE_TEST_SUITE_P(Table, CommandStateTest, testing::ValuesIn(kStateCases),
                         [](const testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

TEST(CommandState, SearchButtonOnlyWhileItsPageIsActive) {
    TCommandInputs in;
    in.documentOpen = true;
    in.searchTextEmpty = false;
    // btSearch is empty while the search page is inactive; otherwise it is true only for non-empty
    // search text.
    EXPECT_FALSE(ComputeCommandState(in).btSearch.has_value());
    in.searchPageActive = true;
    EXPECT_EQ(ComputeCommandState(in).btSearch, true);
    in.searchTextEmpty = true;
    EXPECT_EQ(ComputeCommandState(in).btSearch, false);
}

// A long name's hint is cut and broken into lines that fit a screen: at a blank
// where the line has one, else after TopicHintLineLength characters.
TEST(CommandState, LongTopicNamesGiveAHintCutIntoLines) {
    std::string words;
    // About 8 MiB of "word0 word1 ..." text, far longer than TopicHintLength.
    for (int i = 0; words.size() < (8u << 20); ++i) words += "word" + std::to_string(i) + ' ';
    const std::string hint = TopicHint(words);
    ASSERT_TRUE(hint.ends_with("..."));
    std::string joined;
    for (size_t start = 0; start < hint.size();) {
        const size_t end = std::min(hint.find('\n', start), hint.size());
        EXPECT_LE(end - start, TopicHintLineLength);
        // Each line except the last breaks at a blank within its final ten allowed characters.
        if (end < hint.size()) EXPECT_GT(end - start, TopicHintLineLength - 10);  // at the line's last blank
        // Rejoining with blanks must rebuild the text up to TopicHintLength followed by "...", so
        // breaks replace blanks and drop nothing else.
        joined += hint.substr(start, end - start) + (end < hint.size() ? " " : "");
        start = end + 1;
    }
    EXPECT_EQ(joined, words.substr(0, TopicHintLength) + "...");
    // Without blanks, breaks fall after every 80 characters: 170 gives 80, 80 and 10, and 80 stays
    // one line.
    EXPECT_EQ(TopicHint(std::string(170, 'x')), std::string(80, 'x') + '\n' + std::string(80, 'x') + '\n' + std::string(10, 'x'));
    EXPECT_EQ(TopicHint(std::string(80, 'y')), std::string(80, 'y'));
}

struct ImageNameCase {
    const char* name;
    int index;
    const char* command = "";  // what a double-click runs
};

class TopicImageTest : public testing::TestWithParam<ImageNameCase> {};

TEST_P(TopicImageTest, LinkTopicsAreRecognisedByName) {
    EXPECT_EQ(TopicImageIndex(GetParam().name), GetParam().index);
    // Link topics (index 2) show SLinkTopicHint instead of their name.
    EXPECT_EQ(TopicHint(GetParam().name), GetParam().index == 2 ? SLinkTopicHint : GetParam().name);
    EXPECT_EQ(LinkTopicCommand(GetParam().name), GetParam().command);
}

// "~~" followed by jumpfile, JUMPVKN or JumpTxt in any case gives index 2 and the command in
// capitals. Any other "~~" name gives 1 with no command, and "~x" or a plain name gives 0.
INSTANTIATE_TEST_SUITE_P(Names, TopicImageTest,
                         testing::Values(ImageNameCase{"~~jumpfile /a/b.txt", 2, "JUMPFILE"},
                                         ImageNameCase{"~~JUMPVKN x", 2, "JUMPVKN"},
                                         ImageNameCase{"~~JumpTxt notes", 2, "JUMPTXT"}, ImageNameCase{"~~other", 1},
                                         ImageNameCase{"~~", 1}, ImageNameCase{"~x", 0}, ImageNameCase{"Plain", 0}));

TEST(CommandState, JumpTextIsTheFirstLineOfAtMost4096Characters) {
    EXPECT_EQ(JumpTextFromPlainText("http://x.org\r\nmore"), "http://x.org");
    // Only the text before CR LF is kept, capped at 4096 characters.
    EXPECT_EQ(JumpTextFromPlainText(std::string(10000, 'a')), std::string(4096, 'a'));
    EXPECT_EQ(JumpTextFromPlainText(""), "");
}

TEST(CommandState, ProgressGoesToTheWaitFormWhileOneExists) {
    testing_support::ScriptedUi ui;
    TLongopFrame own;
    own.Start("own");
    // With no wait form, progress goes to the frame passed in and is true until that frame is
    // aborted.
    EXPECT_TRUE(TopicListShowProgress(own, 1, 2));
    {
        TWaitForm wait;
        wait.LongopPanel()->Start("Opening");
        EXPECT_TRUE(TopicListShowProgress(own, 1, 2));
        wait.LongopPanel()->AbortButton()->click();
        // Aborting the wait form's panel gives false although own was not aborted. Once the form
        // is gone, own answers again.
        EXPECT_FALSE(TopicListShowProgress(own, 2, 2));
        wait.LongopPanel()->Finish();
    }
    EXPECT_TRUE(TopicListShowProgress(own, 2, 2));
    own.AbortButton()->click();
    EXPECT_FALSE(TopicListShowProgress(own, 2, 2));
    own.Finish();
}

}  // namespace
}  // namespace app
