/*
 * Tests conversion between Windows code pages and UTF-8 or QString, and the detection of text-file
 * encodings. Each round-trip case decodes bytes in a given code page and must encode back to the
 * same bytes. Characters a code page cannot hold, and broken UTF-8, become '?', and an unsupported
 * code page number throws ECodePageError. The file cases check byte-order-mark detection, the
 * mark's size, and conversion of whole file contents to UTF-8, QString and a code page. Calls
 * without a code page argument use the function's default one.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

using namespace platform;

// Both directions are checked, so the mapping must be one-to-one for every byte in a case.
struct RoundCase {
    const char* name;
    int codePage;
    std::string bytes;
    std::string utf8;
};

class CodePageTest : public testing::TestWithParam<RoundCase> {};

TEST_P(CodePageTest, DecodesAndEncodesBack) {
    const auto& c = GetParam();
    EXPECT_EQ(CodePageToUtf8(c.bytes, c.codePage), c.utf8) << c.name;
    EXPECT_EQ(Utf8ToCodePage(c.utf8, c.codePage), c.bytes) << c.name;
}

// The case named for undefined bytes expects them to come back unchanged after the round trip. 932
// is a multi-byte code page.
INSTANTIATE_TEST_SUITE_P(Cases, CodePageTest, testing::Values(
    RoundCase{"ascii", 1252, "Topic: a", "Topic: a"},
    RoundCase{"latin letters", 1252, "\xC9t\xE9", "\xC3\x89t\xC3\xA9"},
    RoundCase{"euro, quotes, dash", 1252, "\x80\x93\x94\x96", "\xE2\x82\xAC\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\x93"},
    RoundCase{"undefined bytes survive", 1252, "\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
    RoundCase{"central european", 1250, "\x8A\xE8", "\xC5\xA0\xC4\x8D"},  // Š č
    RoundCase{"cyrillic", 1251, "\xCF\xF0\xE8", "\xD0\x9F\xD1\x80\xD0\xB8"},
    RoundCase{"greek", 1253, "\xC1", "\xCE\x91"},
    RoundCase{"japanese", 932, "\x82\xA0", "\xE3\x81\x82"}));

TEST(CodePage, WhatTheCodePageCannotHoldBecomesQuestionMark) {
    // Each character that cannot be encoded gives a single '?', however many UTF-8 bytes it takes,
    // and so does each broken byte.
    EXPECT_EQ(Utf8ToCodePage("a\xE2\x86\x92" "b\xF0\x9F\x98\x80" "c"), "a?b?c");  // → and an emoji
    EXPECT_EQ(Utf8ToCodePage("\xC5\xA0", 1251), "?");                             // Š in Cyrillic
    EXPECT_EQ(Utf8ToCodePage("x\xFFy\xC3"), "x?y?");                               // broken UTF-8
    EXPECT_EQ(ToCodePage(QString::fromUtf8("\xE4\xB8\xAD" "\xC3\xA4")), "?\xE4");
}

// An unknown code page throws rather than returning partial text.
TEST(CodePage, UnknownCodePageRaises) {
    EXPECT_FALSE(IsCodePageSupported(99999));
    EXPECT_THROW(CodePageToUtf8("a", 99999), ECodePageError);
    EXPECT_TRUE(IsCodePageSupported(1252));
    EXPECT_TRUE(IsCodePageSupported(1257));
}

TEST(CodePage, QStringEdge) {
    EXPECT_EQ(FromCodePage("\x80 caf\xE9"), QString::fromUtf8("\xE2\x82\xAC caf\xC3\xA9"));
    EXPECT_EQ(ToCodePage(QString::fromUtf8("\xE2\x82\xAC caf\xC3\xA9")), "\x80 caf\xE9");
    EXPECT_EQ(FromCodePage("\xCF", 1251), QString::fromUtf8("\xD0\x9F"));
}

// bom is the number of leading mark bytes DetectTextEncoding must report, and utf8 is the text
// after the mark is removed.
struct FileCase {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    size_t bom;
    std::string utf8;
};

class TextFileTest : public testing::TestWithParam<FileCase> {};

TEST_P(TextFileTest, RecognisesAndConverts) {
    const auto& c = GetParam();
    const DetectedEncoding d = DetectTextEncoding(c.bytes);
    EXPECT_EQ(d.encoding, c.encoding) << c.name;
    EXPECT_EQ(d.bomSize, c.bom) << c.name;
    EXPECT_EQ(TextFileToUtf8(c.bytes), c.utf8) << c.name;
    EXPECT_EQ(DecodeTextFile(c.bytes), QString::fromUtf8(c.utf8.data(), qsizetype(c.utf8.size()))) << c.name;
}

// Without a mark, valid UTF-8 with non-ASCII bytes is taken as UTF-8, and anything else, including
// pure ASCII and empty input, as a code page. In the damaged UTF-16 case, the lone surrogate and
// the odd trailing byte each become '?'.
INSTANTIATE_TEST_SUITE_P(Cases, TextFileTest, testing::Values(
    FileCase{"utf-8 mark", "\xEF\xBB\xBFT\xC3\xA9", TextEncoding::Utf8, 3, "T\xC3\xA9"},
    FileCase{"utf-8 without mark", "T\xC3\xA9", TextEncoding::Utf8, 0, "T\xC3\xA9"},
    FileCase{"utf-16le", std::string("\xFF\xFET\0\xE9\0", 6), TextEncoding::Utf16LE, 2, "T\xC3\xA9"},
    FileCase{"utf-16be surrogate pair", std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), TextEncoding::Utf16BE, 2,
             "\xF0\x9F\x98\x80"},
    FileCase{"utf-16le odd byte and lone surrogate", std::string("\xFF\xFE\x00\xDC" "a", 5),
             TextEncoding::Utf16LE, 2, "??"},
    FileCase{"ansi", "T\xE9", TextEncoding::CodePage, 0, "T\xC3\xA9"},
    FileCase{"plain ascii", "Topic", TextEncoding::CodePage, 0, "Topic"},
    FileCase{"empty", "", TextEncoding::CodePage, 0, ""}));

// The mark is dropped, and text from any detected encoding is converted to the target code page
// with '?' for what it cannot hold. Code-page input passes through unchanged, and the second
// argument picks the target.
TEST(TextFile, ToDocumentCodePage) {
    EXPECT_EQ(TextFileToCodePage("\xEF\xBB\xBF" "caf\xC3\xA9 \xE2\x86\x92"), "caf\xE9 ?");
    EXPECT_EQ(TextFileToCodePage("caf\xE9"), "caf\xE9");
    EXPECT_EQ(TextFileToCodePage(std::string("\xFF\xFE\x1F\x04", 4), 1251), "\xCF");
}
