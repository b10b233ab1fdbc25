/*
 * Tests the repair of link fields in pasted RTF and the lookup of the web address that pasted HTML
 * came from. FixPastedLinkTarget is driven over one field at a time, built by Field, with the
 * target starting right after kPastedLinkStart. FixPastedHtmlLinks applies the same repair to
 * every field of a whole RTF string and fills in empty link texts. GetUrlRoot gives the
 * scheme-and-host part that root-relative targets are joined to. GetHtmlSourceUrl is checked
 * against clipboard contents assembled in a QMimeData and read through TClipboardData.
 */
#include "viewer/paste_links.h"

#include <QMimeData>
#include <gtest/gtest.h>

#include "viewer/clipboard_data.h"

namespace {

using viewer::FixPastedHtmlLinks;
using viewer::FixPastedLinkTarget;
using viewer::GetUrlRoot;

// Builds one field: the link start, the target, then the closing quote and a result group holding
// the link text, so the target always begins at offset kPastedLinkStart.size().
std::string Field(const std::string& target, const std::string& result = "\\ul x") {
    return std::string(viewer::kPastedLinkStart) + target + "\"}{\\fldrslt{" + result + "}}}";
}

struct TargetCase {
    const char* name;
    std::string text;
    std::string source;
    std::string expected;
};

class FixPastedLinkTargetTest : public testing::TestWithParam<TargetCase> {};

TEST_P(FixPastedLinkTargetTest, Fixes) {
    std::string text = GetParam().text;
    FixPastedLinkTarget(text, viewer::kPastedLinkStart.size(), GetParam().source);
    EXPECT_EQ(text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FixPastedLinkTargetTest,
    testing::Values(
        TargetCase{"RootRelative", Field("/a/b"), "https://host.org/dir/page.html", Field("https://host.org/a/b")},
        TargetCase{"Relative", Field("c.html"), "https://host.org/dir/page.html",
                   Field("https://host.org/dir/c.html")},
        TargetCase{"RelativeToBareHost", Field("c.html"), "https://host.org", Field("https://host.org/c.html")},
        TargetCase{"CommandUnchanged", Field("[~JUMP x]"), "https://host.org/p", Field("[~JUMP x]")},
        TargetCase{"AbsoluteUnchanged", Field("http://other/x"), "https://host.org/p", Field("http://other/x")},
        TargetCase{"SlashesAnywhereUnchanged", Field("a//b"), "https://host.org/p", Field("a//b")},
        TargetCase{"NoClosingQuoteUnchanged", std::string(viewer::kPastedLinkStart) + "/a}}", "https://h.org/p",
                   std::string(viewer::kPastedLinkStart) + "/a}}"},
        // The source address cannot break out of the field instruction.
        TargetCase{"SourceEscaped", Field("/a"), "https://h.org\"}{\\evil}/p", Field("https://h.org%22%7D%7B%5Cevil%7D/a")},
        TargetCase{"NonAsciiSourceEscaped", Field("/a"), "https://h\xC3\xA9.org/p", Field("https://h%C3%A9.org/a")}),
    [](const auto& info) { return info.param.name; });

TEST(FixPastedHtmlLinks, FixesEveryFieldAndEmptyResults) {
    const std::string rtf = "{\\rtf1 " + Field("/a", "") + " " + Field("/b") + "}";
    EXPECT_EQ(FixPastedHtmlLinks(rtf, "http://h.org/p"),
              "{\\rtf1 " + Field("http://h.org/a", "\\ul A Link ") + " " + Field("http://h.org/b") + "}");
    // Without a quoted HYPERLINK field nothing changes, not even empty results.
    const std::string plain = "{\\rtf1 {\\fldrslt{}}}";
    EXPECT_EQ(FixPastedHtmlLinks(plain, "http://h.org/p"), plain);
}

// The root ends where the first slash after "//" begins; with no such slash, or no "//" at all,
// the whole string comes back unchanged.
TEST(GetUrlRoot, SchemeAndHost) {
    EXPECT_EQ(GetUrlRoot("scheme://host/dir/page"), "scheme://host");
    EXPECT_EQ(GetUrlRoot("https://host"), "https://host");
    EXPECT_EQ(GetUrlRoot("https://"), "https://");
    EXPECT_EQ(GetUrlRoot("nohost"), "nohost");
    EXPECT_EQ(GetUrlRoot("a//b"), "a//b");
}

struct SourceCase {
    const char* name;
    bool html, text, rtf;
    QByteArray sourceType;
    QByteArray sourceBytes;
    std::string expected;
};

class GetHtmlSourceUrlTest : public testing::TestWithParam<SourceCase> {};

TEST_P(GetHtmlSourceUrlTest, Finds) {
    const SourceCase& c = GetParam();
    QMimeData data;
    // The HTML, text and RTF formats are set only as each case asks; the source address type is
    // added last, and an empty type adds nothing.
    if (c.html) data.setHtml(QStringLiteral("<a href=\"/x\">x</a>"));
    if (c.text) data.setText(QStringLiteral("x"));
    if (c.rtf) data.setData(QStringLiteral("text/rtf"), "{\\rtf1 x}");
    if (!c.sourceType.isEmpty()) data.setData(QString::fromLatin1(c.sourceType), c.sourceBytes);
    EXPECT_EQ(viewer::GetHtmlSourceUrl(viewer::TClipboardData(&data)), c.expected);
}

// Eighteen two-byte little-endian characters (36 bytes): the address, a line break and a title;
// only the part before the break is expected back.
const QByteArray kMozUtf16("h\0t\0t\0p\0:\0/\0/\0a\0.\0b\0/\0p\0\n\0T\0i\0t\0l\0e\0", 36);

// An address is found only when HTML is present together with text or RTF and a source type is
// set; the Chromium type's bytes come back as they are.
INSTANTIATE_TEST_SUITE_P(
    Cases, GetHtmlSourceUrlTest,
    testing::Values(
        SourceCase{"FirefoxUtf16", true, true, false, "text/x-moz-url-priv", kMozUtf16, "http://a.b/p"},
        SourceCase{"ChromiumUtf8", true, false, true, "chromium/x-source-url", "https://c.d/q", "https://c.d/q"},
        SourceCase{"NoSourceTypeDormant", true, true, true, "", "", ""},
        SourceCase{"NoHtml", false, true, false, "text/x-moz-url-priv", "http://a.b/", ""},
        SourceCase{"HtmlWithoutTextOrRtf", true, false, false, "text/x-moz-url-priv", "http://a.b/", ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
