/*
 * Checks the code-page conversions: decoding bytes to UTF-16 with a replacement unit the caller
 * chooses, converting whole documents to and from UTF-8, encoding single UTF-16 units, and mapping
 * charset numbers to code pages and back. A parameterized table drives the UTF-16 decoder.
 * Separate tests pin how the document functions and the unit functions treat the same undefined
 * byte differently. NamedEncodingToUtf8 is checked by encoding name, including the exception it
 * throws for a name it does not know.
 */
#include "platform/core/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace platform;

// One decoding case; the name is streamed with a failure so a failing row can be told apart from
// the others.
struct UnitCase {
    const char* name;
    int codePage;
    std::string bytes;
    std::u16string units;  // with '#' as the replacement
};

class CodePageUnitsTest : public testing::TestWithParam<UnitCase> {};

// Passing '#' as the replacement lets each expected string show exactly where a byte failed to
// decode; for example, "a\x81b" in 1252 is expected as a#b.
TEST_P(CodePageUnitsTest, DecodesWithTheCallersReplacement) {
    const auto& c = GetParam();
    EXPECT_EQ(CodePageToUtf16(c.bytes, c.codePage, u'#'), c.units) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, CodePageUnitsTest, testing::Values(
    UnitCase{"latin", 1252, "caf\xE9 \x80", u"caf\u00e9 \u20ac"},
    // Unlike documents, the bytes Windows leaves undefined do not decode here.
    UnitCase{"undefined bytes", 1252, "a\x81" "b", u"a#b"},
    UnitCase{"no code page is 1252", 0, "\xE9\x81", u"\u00e9#"},
    UnitCase{"unknown code page is 1252", 99999, "\xE9", u"\u00e9"},
    UnitCase{"cyrillic", 1251, "\xC0\xE1", u"\u0410\u0431"},
    UnitCase{"double byte", 936, "\xD6\xD0", u"\u4e2d"},
    UnitCase{"double byte cut short", 932, "a\x82", u"a#"},
    UnitCase{"empty", 936, "", u""},
    // The decoder holds a letter back for a combining mark that may follow; the
    // last one still comes out, combined where a mark follows.
    UnitCase{"vietnamese last letter", 1258, "abc", u"abc"},
    UnitCase{"vietnamese mark", 1258, "a\xEC", u"a\u0301"}));

// Round trip through UTF-8 for a 1258 document whose last letter is the one held back for marks;
// it must come out in both directions.
TEST(CodePageUnits, DocumentsKeepTheLastHeldLetter) {
    EXPECT_EQ(CodePageToUtf8("Vi\xEAt", 1258), "Vi\xC3\xAAt");
    EXPECT_EQ(Utf8ToCodePage("Vi\xC3\xAAt", 1258), "Vi\xEAt");
}

// The same byte 0x81 becomes U+0081 (C2 81 in UTF-8) through the document function, but U+FFFD
// through the unit function.
TEST(CodePageUnits, DocumentAndUnitRulesDifferOnUndefinedBytes) {
    EXPECT_EQ(CodePageToUtf8("\x81"), "\xC2\x81");
    EXPECT_EQ(CodePageToUtf16("\x81", kDefaultCodePage, kReplacementCharacter), u"\ufffd");
}

TEST(CodePageUnits, EncoderTellsWhatThePageCannotHold) {
    struct Case {
        int codePage;
        char16_t unit;
        const char* bytes;  // nullptr: unmappable
    };
    // Each case goes through both the CodePageEncoder object and EncodeCodePageUnit. Both outputs
    // start as "x", so the checks also show that bytes are appended and not overwritten, that
    // nothing is appended when the unit cannot be mapped, and that the two paths agree on both
    // result and bytes.
    for (const Case& c : {Case{1252, u'\u00e9', "\xE9"}, Case{1252, u'\u20ac', "\x80"}, Case{1252, u'\u03a9', nullptr},
                          Case{1252, u'\u0081', nullptr}, Case{1252, u'\xD83D', nullptr}, Case{1253, u'\u03a9', "\xD9"},
                          Case{936, u'\u4e2d', "\xD6\xD0"}, Case{936, u'\xDC00', nullptr}, Case{99999, u'\u00e9', "\xE9"}}) {
        const CodePageEncoder encoder(c.codePage);
        std::string viaEncoder = "x", viaFunction = "x";
        const bool encoded = encoder.Encode(c.unit, viaEncoder);
        EXPECT_EQ(EncodeCodePageUnit(c.unit, c.codePage, viaFunction), encoded);
        EXPECT_EQ(viaEncoder, viaFunction);
        EXPECT_EQ(encoded, c.bytes != nullptr) << c.codePage << " " << int(c.unit);
        EXPECT_EQ(viaEncoder, std::string("x") + (c.bytes ? c.bytes : "")) << c.codePage << " " << int(c.unit);
    }
}

// The mapping works in both directions. Charset 0 and an unknown code page both land on the 1252/0
// pair, while a charset not in the mapping gives code page 0.
TEST(CodePageUnits, CharsetsAndCodePages) {
    EXPECT_EQ(CodePageOfCharset(204), 1251);
    EXPECT_EQ(CharsetOfCodePage(1251), 204);
    EXPECT_EQ(CodePageOfCharset(0), 1252);
    EXPECT_EQ(CharsetOfCodePage(1252), 0);
    EXPECT_EQ(CodePageOfCharset(2), 0);
    EXPECT_EQ(CharsetOfCodePage(99999), 0);
}

}  // namespace

namespace {

// The named decoder writes one '?' for each byte it cannot decode or each cut sequence. An unknown
// encoding name raises ECodePageError, and the name appears in the error message.
TEST(NamedEncoding, DecodesWithQuestionMarks) {
    using platform::NamedEncodingToUtf8;
    EXPECT_EQ(NamedEncodingToUtf8("a\x82\xA0" "b", "SHIFT_JIS"), "a\xE3\x81\x82" "b");
    EXPECT_EQ(NamedEncodingToUtf8("a\x80" "b", "SHIFT_JIS"), "a?b");            // a byte it cannot decode
    EXPECT_EQ(NamedEncodingToUtf8("a\xE3\x81", "UTF-8"), "a?");                 // one mark for a cut sequence
    EXPECT_EQ(NamedEncodingToUtf8("`Y", "TCVN"), "`Y");                         // the character held for marks
    // Reaching ADD_FAILURE means the unknown name was accepted without an exception.
    try {
        NamedEncodingToUtf8("a", "NO-SUCH-ENCODING");
        ADD_FAILURE() << "no exception";
    } catch (const platform::ECodePageError& e) {
        EXPECT_STREQ(e.what(), "Unsupported encoding: NO-SUCH-ENCODING");
    }
}

}  // namespace
