/*
 * Tests TStringStack, a newest-first list of strings. A push puts the entry in front and ignores
 * blank strings. A push also removes the first existing entry that it matches, ignoring case, as a
 * prefix. The list holds at most 32 entries. Also checks that the recovery log keeps only its last
 * lines and is emptied when taken.
 */
#include "app/string_stack.h"

#include <gtest/gtest.h>

#include "store/recovery_log.h"

using app::TStringStack;

namespace {

// Pushes in the given order and returns the entries newest first.
std::vector<std::string> Push(std::vector<std::string> oldestFirst) {
    TStringStack stack;
    for (const auto& s : oldestFirst) stack.Push(s);
    return stack.Entries();
}

}  // namespace

struct PushCase {
    const char* name;
    std::vector<std::string> pushes;  // oldest first
    std::vector<std::string> entries;  // newest first
};

class StringStackTest : public testing::TestWithParam<PushCase> {};

TEST_P(StringStackTest, Pushes) {
    EXPECT_EQ(Push(GetParam().pushes), GetParam().entries) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Cases, StringStackTest, testing::Values(
    PushCase{"newest first", {"a", "b"}, {"b", "a"}},
    PushCase{"blanks change nothing", {"a", "  \t", ""}, {"a"}},
    PushCase{"leading blank kept", {" x"}, {" x"}},
    PushCase{"other case replaced by pushed form", {"Apple", "pear", "APPLE"}, {"APPLE", "pear"}},
    PushCase{"prefix removes the longer entry", {"search words", "other", "SEARCH"}, {"SEARCH", "other"}},
    PushCase{"only the first match goes", {"ab1", "ab2", "ab"}, {"ab", "ab1"}}));

// After 33 pushes the oldest, s0x, has been dropped, leaving s1x at the back.
TEST(StringStack, KeepsAtMost32AndDropsTheOldestFirst) {
    TStringStack stack;
    for (int i = 0; i < 33; ++i) stack.Push("s" + std::to_string(i) + "x");
    ASSERT_EQ(stack.Count(), 32u);
    EXPECT_EQ(stack.Entries().front(), "s32x");
    EXPECT_EQ(stack.Entries().back(), "s1x");

    // The oldest goes before the repeat is removed, so a full stack shrinks to 31.
    stack.Push("S20X");
    EXPECT_EQ(stack.Count(), 31u);
    EXPECT_EQ(stack.Entries().front(), "S20X");
    EXPECT_EQ(stack.Entries().back(), "s2x");
}

// An empty string is a prefix of every entry, so it removes the newest one; a string matching
// nothing removes nothing.
TEST(StringStack, RemoveEmptyTakesTheFirstEntry) {
    TStringStack stack;
    stack.Push("a");
    stack.Push("b");
    stack.Remove("");
    EXPECT_EQ(stack.Entries(), std::vector<std::string>({"a"}));
    stack.Remove("zzz");
    EXPECT_EQ(stack.Count(), 1u);
}

TEST(RecoveryLog, KeepsTheLast101Lines) {
    store::TakeLogText();
    for (int i = 1; i <= 150; ++i) store::AddLogLine("line " + std::to_string(i));
    std::string expected;
    for (int i = 50; i <= 150; ++i) expected += "line " + std::to_string(i) + "\r\n";
    EXPECT_EQ(store::TakeLogText(), expected);
    EXPECT_EQ(store::TakeLogText(), "");
}
