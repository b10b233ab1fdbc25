/*
 * Checks the text helpers: a case-insensitive prefix test that folds Windows-1252 letters as well
 * as ASCII, splitting on a set of delimiter characters, digit checks, trimming, length limits,
 * buffer copying, wiping and hex conversion both ways. Each parameterised suite pairs its inputs
 * with the exact expected result. The hex cases add a guard byte after the span to show exactly
 * where decoding stops writing.
 */
#include "common/core/text_utils.h"

#include <gtest/gtest.h>

using namespace common;

struct StartsCase {
    const char* text;
    const char* prefix;
    bool expected;
};

class TextStartsWithTest : public testing::TestWithParam<StartsCase> {};

TEST_P(TextStartsWithTest, Compares) {
    const auto& c = GetParam();
    EXPECT_EQ(TextStartsWith(c.text, c.prefix), c.expected) << c.text << " / " << c.prefix;
}

// An empty prefix always matches. A prefix longer than the text never does, even when the text is
// its beginning.
INSTANTIATE_TEST_SUITE_P(Cases, TextStartsWithTest, testing::Values(
    StartsCase{"Topic: x", "topic:", true},
    StartsCase{"anything", "", true},
    StartsCase{"", "", true},
    StartsCase{"Top", "Topic", false},
    StartsCase{"Topic", "Tope", false},
    StartsCase{"\xC9t\xE9", "\xE9T", true},      // Été / éT in Windows-1252
    StartsCase{"\x8A" "a", "\x9A", true},           // Š / š
    StartsCase{"\xD7", "\xF7", false}));         // × and ÷ are not a case pair

struct SplitCase {
    const char* text;
    const char* delimiters;
    std::vector<std::string> expected;
};

class SplitStringTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitStringTest, Splits) {
    const auto& c = GetParam();
    EXPECT_EQ(SplitString(c.text, c.delimiters), c.expected);
}

// Any character of the delimiter string splits the text. Leading, trailing and repeated delimiters
// yield no empty pieces, so text made only of delimiters gives an empty list.
INSTANTIATE_TEST_SUITE_P(Cases, SplitStringTest, testing::Values(
    SplitCase{"\\a\\\\b\\", "\\", {"a", "b"}},
    SplitCase{"", "\\", {}},
    SplitCase{"\\\\", "\\", {}},
    SplitCase{"one two,three", " ,", {"one", "two", "three"}},
    SplitCase{"whole", ",", {"whole"}}));

TEST(TextUtils, IsAllDigits) {
    EXPECT_FALSE(IsAllDigits(""));
    EXPECT_TRUE(IsAllDigits("0123"));
    EXPECT_FALSE(IsAllDigits("12a"));
}

TEST(TextUtils, TrimDropsBlanksAndControlCharacters) {
    // Control characters such as \x01 are trimmed at the ends like blanks, while the inner space
    // stays.
    EXPECT_EQ(Trim(" \t\r\nab c\x01 "), "ab c");
    EXPECT_EQ(Trim(" \t "), "");
}

TEST(TextUtils, TruncateTo4096) {
    EXPECT_EQ(TruncateTo4096(std::string(5000, 'x')).size(), 4096u);
    EXPECT_EQ(TruncateTo4096("short"), "short");
}

// A max length of 4 copies five characters, "abcde". The zeroed remainder of the buffer ends the
// string, and a buffer smaller than the max length stops the copy at its own size of 3.
TEST(TextUtils, CopyStrToBufferCopiesAtMostMaxLenPlusOne) {
    std::vector<char> buffer(8, 0);
    CopyStrToBuffer(buffer, 4, "abcdefgh");
    EXPECT_EQ(std::string(buffer.data()), "abcde");
    std::vector<char> small(3, 0);
    CopyStrToBuffer(small, 255, "abcdef");
    EXPECT_EQ(std::string(small.data(), 3), "abc");
}

TEST(TextUtils, WipeStringZeroesAndEmpties) {
    std::string secret = "password";
    // Keeps the old data pointer so the bytes can be read after the wipe, which shows they were
    // zeroed in place before the string was emptied.
    const char* data = secret.data();
    WipeString(secret);
    EXPECT_TRUE(secret.empty());
    EXPECT_EQ(std::string(data, 8), std::string(8, '\0'));
}

struct HexCase {
    const char* text;
    size_t count;
    bool expected;
    std::vector<uint8_t> bytes;  // the buffer afterwards (it starts as 0xEE...)
};

class HexToBytesTest : public testing::TestWithParam<HexCase> {};

TEST_P(HexToBytesTest, Decodes) {
    const auto& c = GetParam();
    // The buffer has count + 1 bytes of 0xEE but only count are passed in, so the last byte shows
    // that nothing was written past the span.
    std::vector<uint8_t> buffer(c.count + 1, 0xEE);  // one guard byte
    EXPECT_EQ(HexToBytes(c.text, std::span<uint8_t>(buffer.data(), c.count)), c.expected);
    EXPECT_EQ(buffer, c.bytes);
}

// Pairs are written as they are read, even when the result is false: odd-length text still writes
// 0x0A, text longer than the span fills it, and too little text fills only part of it.
INSTANTIATE_TEST_SUITE_P(Cases, HexToBytesTest, testing::Values(
    HexCase{"0aFF", 2, true, {0x0A, 0xFF, 0xEE}},
    HexCase{"0aF", 2, false, {0x0A, 0xEE, 0xEE}},
    HexCase{"0a0b0c", 2, false, {0x0A, 0x0B, 0xEE}},
    HexCase{"0a", 2, false, {0x0A, 0xEE, 0xEE}},
    HexCase{"", 0, true, {0xEE}}));

TEST(HexText, RejectsNonHexPairAndWritesHex) {
    std::vector<uint8_t> buffer(2);
    // A non-hex pair throws EConvertError instead of returning false.
    EXPECT_THROW(HexToBytes("0g11", buffer), EConvertError);
    const uint8_t bytes[] = {0x0A, 0xFF};
    // BytesToHex writes lower case, and its output decodes back to the same bytes.
    EXPECT_EQ(BytesToHex(bytes), "0aff");
    std::vector<uint8_t> back(2);
    EXPECT_TRUE(HexToBytes(BytesToHex(bytes), back));
    EXPECT_EQ(back, std::vector<uint8_t>({0x0A, 0xFF}));
}
