#include "platform/core/xml_encoding.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

using namespace std::string_literals;

std::string XmlBytesToUtf8(std::string_view bytes) {
    std::string converted;
    return std::string(XmlBytesAsUtf8(bytes, converted));
}

struct ChoiceCase {
    const char* name;
    std::string bytes;
    XmlEncodingChoice choice;
    std::string utf8;  // what XmlBytesAsUtf8 gives
};

class XmlEncodingTest : public testing::TestWithParam<ChoiceCase> {};

TEST_P(XmlEncodingTest, ChoosesAndDecodes) {
    const auto& c = GetParam();
    EXPECT_EQ(ChooseXmlEncoding(c.bytes), c.choice) << c.name;
    EXPECT_EQ(XmlBytesToUtf8(c.bytes), c.utf8) << c.name;
}

const std::string kLatin1Decl = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
const std::string kAsciiDecl = "<?xml version='1.0' encoding='US-ASCII'?>";
const std::string kCp1252Decl = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>";
const std::string kUtf8Decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

INSTANTIATE_TEST_SUITE_P(
    Table, XmlEncodingTest,
    testing::Values(
        ChoiceCase{"utf8 mark wins over a latin declaration", "\xEF\xBB\xBF" + kLatin1Decl + "<a>\xC3\xA9</a>",
                   {XmlEncoding::Utf8, 3, {}}, kLatin1Decl + "<a>\xC3\xA9</a>"},
        ChoiceCase{"utf16le mark", "\xFF\xFE<\0a\0>\0\xE9\0"s, {XmlEncoding::Utf16LE, 2, {}}, "<a>\xC3\xA9"},
        ChoiceCase{"utf16be mark", "\xFE\xFF\0<\0a\0>\0\xE9"s, {XmlEncoding::Utf16BE, 2, {}}, "<a>\xC3\xA9"},
        ChoiceCase{"utf32le mark", "\xFF\xFE\0\0<\0\0\0\xE9\0\0\0"s, {XmlEncoding::Utf32LE, 4, {}}, "<\xC3\xA9"},
        ChoiceCase{"utf32be mark", "\0\0\xFE\xFF\0\0\0<\0\0\0\xE9"s, {XmlEncoding::Utf32BE, 4, {}}, "<\xC3\xA9"},
        ChoiceCase{"utf16le without mark", "<\0a\0/\0>\0"s, {XmlEncoding::Utf16LE, 0, {}}, "<a/>"},
        ChoiceCase{"latin declaration over utf8 bytes", kLatin1Decl + "<a>\xC3\xA9</a>", {XmlEncoding::Utf8, 0, {}},
                   kLatin1Decl + "<a>\xC3\xA9</a>"},
        ChoiceCase{"latin declaration over latin bytes", kLatin1Decl + "<a>\xE9\x80</a>",
                   {XmlEncoding::Windows1252, 0, {}}, kLatin1Decl + "<a>\xC3\xA9\xE2\x82\xAC</a>"},
        ChoiceCase{"latin declaration over ascii", kLatin1Decl + "<a/>", {XmlEncoding::Windows1252, 0, {}},
                   kLatin1Decl + "<a/>"},
        ChoiceCase{"ascii declaration over utf8 bytes", kAsciiDecl + "<a>\xE2\x82\xAC</a>", {XmlEncoding::Utf8, 0, {}},
                   kAsciiDecl + "<a>\xE2\x82\xAC</a>"},
        ChoiceCase{"ascii declaration over latin bytes", kAsciiDecl + "<a>\xE9</a>",
                   {XmlEncoding::Windows1252, 0, {}}, kAsciiDecl + "<a>\xC3\xA9</a>"},
        ChoiceCase{"windows-1252 declaration over utf8 bytes", kCp1252Decl + "<a>\xC3\xA9</a>",
                   {XmlEncoding::Utf8, 0, {}}, kCp1252Decl + "<a>\xC3\xA9</a>"},
        ChoiceCase{"windows-1252 declaration", kCp1252Decl + "<a>\x93x\x94</a>", {XmlEncoding::Windows1252, 0, {}},
                   kCp1252Decl + "<a>\xE2\x80\x9Cx\xE2\x80\x9D</a>"},
        ChoiceCase{"utf8 declaration over latin bytes", kUtf8Decl + "<a>\xE9</a>", {XmlEncoding::Windows1252, 0, {}},
                   kUtf8Decl + "<a>\xC3\xA9</a>"},
        ChoiceCase{"no declaration, utf8", "<a>\xC3\xA9</a>", {XmlEncoding::Utf8, 0, {}}, "<a>\xC3\xA9</a>"},
        ChoiceCase{"no declaration, latin bytes", "<a>\xE9</a>", {XmlEncoding::Windows1252, 0, {}},
                   "<a>\xC3\xA9</a>"},
        ChoiceCase{"no declaration, a latin byte after utf8 and long ascii runs",
                   "<a>0123456789abcdef\xC3\xA9" "0123456789abcdef\xE9</a>", {XmlEncoding::Windows1252, 0, {}},
                   "<a>0123456789abcdef\xC3\x83\xC2\xA9" "0123456789abcdef\xC3\xA9</a>"},
        ChoiceCase{"no declaration, utf8 between long ascii runs", "<a>0123456789abc\xC3\xA9" "0123456789abcdef</a>",
                   {XmlEncoding::Utf8, 0, {}}, "<a>0123456789abc\xC3\xA9" "0123456789abcdef</a>"},
        ChoiceCase{"declaration without encoding", "<?xml version=\"1.0\"?><a>\xE9</a>",
                   {XmlEncoding::Windows1252, 0, {}}, "<?xml version=\"1.0\"?><a>\xC3\xA9</a>"},
        ChoiceCase{"utf16 declared over ascii bytes", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>",
                   {XmlEncoding::Utf8, 0, {}}, "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>"},
        ChoiceCase{"other declared encoding through iconv",
                   "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><a>\xA4</a>",
                   {XmlEncoding::Iconv, 0, "ISO-8859-15"},
                   "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><a>\xE2\x82\xAC</a>"},
        ChoiceCase{"koi8-r through iconv", "<?xml version='1.0' encoding='KOI8-R'?><a>\xF0</a>",
                   {XmlEncoding::Iconv, 0, "KOI8-R"},
                   "<?xml version='1.0' encoding='KOI8-R'?><a>\xD0\x9F</a>"}),
    [](const testing::TestParamInfo<ChoiceCase>& info) {
        std::string n;
        for (char c : std::string(info.param.name)) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return n;
    });

TEST(XmlEncoding, UnknownDeclaredEncodingRaises) {
    const std::string bytes = "<?xml version=\"1.0\" encoding=\"x-no-such-thing\"?><a/>";
    EXPECT_EQ(ChooseXmlEncoding(bytes).encoding, XmlEncoding::Iconv);
    try {
        XmlBytesToUtf8(bytes);
        FAIL() << "no error";
    } catch (const ECodePageError& e) {
        EXPECT_STREQ(e.what(), "Unsupported encoding: x-no-such-thing");
    }
}

TEST(XmlEncoding, DeclarationIsReadWithEitherQuoteAndSpaces) {
    EXPECT_EQ(DeclaredXmlEncoding("<?xml version='1.0' encoding = 'koi8-r' ?>"), "koi8-r");
    EXPECT_EQ(DeclaredXmlEncoding("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), "UTF-8");
    EXPECT_EQ(DeclaredXmlEncoding("<?xml version=\"1.0\"?><a encoding=\"x\"/>"), "");
    EXPECT_EQ(DeclaredXmlEncoding("<a/>"), "");
}

TEST(XmlEncoding, Utf8BytesAreNotCopied) {
    const std::string bytes = "<a>\xC3\xA9</a>", marked = "\xEF\xBB\xBF" + bytes;
    std::string converted;
    EXPECT_EQ(XmlBytesAsUtf8(bytes, converted).data(), bytes.data());
    EXPECT_EQ(XmlBytesAsUtf8(marked, converted).data(), marked.data() + 3);
    EXPECT_TRUE(converted.empty());
}

TEST(XmlEncoding, UndecodableBytesBecomeQuestionMarks) {
    // A UTF-8 mark over bytes that are not UTF-8.
    EXPECT_EQ(XmlBytesToUtf8("\xEF\xBB\xBF<a>\xFF</a>"), "<a>?</a>");
    // A cut UTF-32 unit at the end.
    EXPECT_EQ(XmlBytesToUtf8("\xFF\xFE\0\0<\0\0\0\x41"s), "<?");
}

}  // namespace
