#include "app/jump_stack.h"

#include <gtest/gtest.h>

namespace app {
namespace {

std::vector<std::string> Names(const TNJumpStack& stack) {
    std::vector<std::string> names;
    for (const TNJumpData& d : stack.List()) names.push_back(d.topicName);
    return names;
}

TEST(JumpStack, KeepsTheLastSeventeen) {
    TNJumpStack stack;
    for (int i = 0; i < 20; ++i) stack.Push("/f", "t" + std::to_string(i), i, 0, false, false);
    ASSERT_EQ(stack.List().size(), 17u);
    EXPECT_EQ(stack.List().front().topicName, "t3");
    EXPECT_EQ(stack.List().back().topicName, "t19");
    EXPECT_EQ(stack.Current(), -1);
}

TEST(JumpStack, ARepeatedPlaceIsAddedOnce) {
    TNJumpStack stack;
    stack.Push("/f", "A", 1, 10, false, false);
    stack.Push("/f", "A", 1, 99, true, false);
    EXPECT_EQ(stack.List().size(), 1u);
    EXPECT_EQ(stack.Current(), 0);  // a repeat makes the last entry current
    stack.Push("/f", "a", 1, 0, false, false);   // letter case counts
    stack.Push("/f", "a", 2, 0, false, false);   // so does the id
    stack.Push("/F", "a", 2, 0, false, false);   // and the file name's case
    EXPECT_EQ(stack.List().size(), 4u);
}

TEST(JumpStack, EmptyStackCannotStep) {
    TNJumpStack stack;
    TNJumpData place{"keep", "keep", 7, 7, true};
    EXPECT_FALSE(stack.CanGoBack());
    EXPECT_FALSE(stack.CanGoForward());
    EXPECT_FALSE(stack.GoBack(place));
    EXPECT_FALSE(stack.GoForward(place));
    EXPECT_EQ(place.topicName, "keep");
    EXPECT_EQ(stack.Current(), -1);
}

// The frame's part: at the live end Back first pushes the place shown now.
struct Frame : IJumpTarget {
    std::string file = "/doc.varnook";
    std::vector<std::string> shown;
    std::vector<std::string> opened;
    std::string CurrentFileName() const override { return file; }
    void ShowJumpPlace(const TNJumpData& place) override {
        shown.push_back(place.topicName + "@" + std::to_string(place.topPos));
    }
    void OpenJumpDocument(const TNJumpData& place) override { opened.push_back(place.fileName + ":" + place.topicName); }
};

TEST(NavigationHistory, BackAndForwardFromTheLiveEnd) {
    Frame frame;
    TNavigationHistory history(frame);
    for (const char* name : {"A", "B", "C"}) history.PushJump(frame.file, name, 0, 1, false, false);
    EXPECT_TRUE(history.JumpsChanged());
    history.PushJump(frame.file, "D", 0, 4, false, true);  // the place shown now
    EXPECT_TRUE(history.GoBack());
    EXPECT_TRUE(history.GoBack());
    EXPECT_TRUE(history.CanGoForward());
    EXPECT_TRUE(history.GoForward());   // C; D is still ahead
    EXPECT_FALSE(history.GoForward());  // D: back at the live end
    EXPECT_EQ(frame.shown, (std::vector<std::string>{"C@1", "B@1", "C@1", "D@4"}));
    EXPECT_EQ(history.Jumps().Current(), -1);
    EXPECT_FALSE(history.CanGoForward());
    EXPECT_TRUE(history.CanGoBack());
}

TEST(NavigationHistory, AJumpWhileSteppingDropsTheEntriesFromTheShownOneOn) {
    Frame frame;
    TNavigationHistory history(frame);
    for (const char* name : {"A", "B", "C"}) history.PushJump(frame.file, name, 0, 0, false, false);
    history.PushJump(frame.file, "D", 0, 0, false, true);
    history.GoBack();
    history.GoBack();  // B shown
    history.PushJump(frame.file, "B", 0, 0, false, false);  // jump to E leaves B
    EXPECT_EQ(Names(history.Jumps()), (std::vector<std::string>{"A", "B"}));
    frame.shown.clear();
    history.GoBack();
    EXPECT_EQ(frame.shown, (std::vector<std::string>{"B@0"}));
}

TEST(NavigationHistory, StepIntoAnotherDocumentOpensIt) {
    Frame frame;
    TNavigationHistory history(frame);
    history.PushJump("/other.varnook", "X", 0, 0, false, false);
    history.PushJump("/./doc.varnook", "Y", 0, 0, false, true);
    history.GoBack();
    EXPECT_EQ(frame.opened, (std::vector<std::string>{"/other.varnook:X"}));
    history.GoForward();
    EXPECT_EQ(frame.shown, (std::vector<std::string>{"Y@0"}));  // same file by its cleaned path
    history.ClearJumps();
    EXPECT_FALSE(history.CanGoBack());
}

TEST(JumpStack, DroppingTheOldestWhileSteppingLeavesCurrentAsItWas) {
    TNJumpStack stack;
    for (int i = 0; i < 17; ++i) stack.Push("/f", "t" + std::to_string(i), i, 0, false, false);
    TNJumpData place;
    stack.GoBack(place);
    stack.GoBack(place);
    stack.GoBack(place);  // t14 shown, current 14
    ASSERT_EQ(place.topicName, "t14");
    stack.Push("/f", "t14", 14, 0, false, false);
    // The oldest went first; entries from index 14 (then t15) on were dropped, so t14
    // is last and the push is a repeat.
    EXPECT_EQ(stack.List().size(), 14u);
    EXPECT_EQ(stack.List().back().topicName, "t14");
    EXPECT_EQ(stack.Current(), 13);
}

}  // namespace
}  // namespace app
