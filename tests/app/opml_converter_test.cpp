/*
 * Tests TOpmlConverter, which reads OPML or other XML bytes and writes "Topic:" and "~level:"
 * lines through a TTopicTextWriter. Every input goes through ConvertOpml below, which runs both
 * the string_view overload and the owned-string overload and requires the same result, text and
 * hint from each. The tables cover which elements and attributes become topics, attribute limits,
 * deep and wide trees, entity expansion and external entities, encodings, and input that is read
 * in kOpmlPieceBytes pieces. A refused input returns false with a hint that gives a line and
 * column, and no lines stay written.
 */
#include "app/opml_converter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "laughing_entities.h"
#include "support/temp_dir.h"
#include "topics/model/topic_text_writer.h"

namespace app {
namespace {

// The topic text with its CR LF ends shown as "|".
std::string Lines(const std::string& text) {
    // Turns each CR LF pair into "|" and keeps a lone CR or LF as it is: "a\r\nb\r\n" becomes
    // "a|b|".
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The i + 1 check keeps a final CR from reading past the end.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += '|';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The converter's result, its output in Lines form, and the hint it gave.
struct Converted {
    bool ok;
    std::string lines;
    std::string hint;
};

// Both roads agree: over a view of the bytes, and taking them (they are let go
// as the reader takes them).
Converted ConvertOpml(const std::string& bytes) {
    // roads[0] is the string_view road and roads[1] the taken road, indexed by the bool.
    Converted roads[2];
    for (const bool taken : {false, true}) {
        // Each road gets a fresh text, writer and converter, so nothing from the first road
        // reaches the second.
        std::string text;
        topics::TTopicTextWriter writer(text);
        TOpmlConverter converter;
        std::string hint;
        const bool ok = taken ? converter.ConvertOpml(std::string(bytes), writer, hint)
                              : converter.ConvertOpml(std::string_view(bytes), writer, hint);
        roads[taken] = {ok, Lines(text), hint};
    }
    // Any difference between the roads fails the test; the taken road's result is the one
    // returned.
    EXPECT_EQ(roads[1].ok, roads[0].ok);
    EXPECT_EQ(roads[1].lines, roads[0].lines);
    EXPECT_EQ(roads[1].hint, roads[0].hint);
    return roads[1];
}

std::string Body(const std::string& outlines) {
    return "<?xml version=\"1.0\"?>\n<opml version=\"2.0\">\n<body>\n" + outlines + "\n</body>\n</opml>\n";
}

struct OpmlCase {
    const char* name;
    std::string opml;
    std::string lines;
};

class OpmlTable : public testing::TestWithParam<OpmlCase> {};

TEST_P(OpmlTable, WritesTheseLines) {
    const auto& c = GetParam();
    const Converted r = ConvertOpml(c.opml);
    ASSERT_TRUE(r.ok) << r.hint;
    EXPECT_EQ(r.lines, c.lines);
}

// "Topic: title" comes from the head's title; only lowercase type="note" adds its text to the
// topic before, while "Note" makes a topic; text content makes a topic named after the element
// that started last, and it also gets a ~level line when inside an outline.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpmlTable,
    testing::Values(
        OpmlCase{"HeadTitleAndNestedOutlines",
                 "<opml version=\"2.0\"><head><title>T</title></head><body><outline text=\"A\"><outline "
                 "text=\"A1\"/></outline><outline text=\"B\"/></body></opml>",
                 "Topic: title|T|Topic: A|~level: 0|Topic: A1|~level: 1|Topic: B|~level: 0|"},
        OpmlCase{"IndentedFileLikeTheAbove",
                 "<opml>\n  <head>\n    <title>T</title>\n  </head>\n  <body>\n    <outline text=\"A\">\n"
                 "      <outline text=\"A1\"/>\n    </outline>\n    <outline text=\"B\"/>\n  </body>\n</opml>\n",
                 "Topic: title|T|Topic: A|~level: 0|Topic: A1|~level: 1|Topic: B|~level: 0|"},
        OpmlCase{"NoteTypeAddsToTheTopicBefore",
                 Body("<outline text=\"A\"/><outline type=\"note\" text=\"more\"/><outline type=\"Note\" text=\"N\"/>"),
                 "Topic: A|~level: 0|more|Topic: N|~level: 0|"},
        OpmlCase{"TextAndNote", Body("<outline text=\"A\" _note=\"first&#10;second\"/>"),
                 "Topic: A|~level: 0|first|second|"},
        OpmlCase{"CapitalOutlineMakesNoTopic", Body("<Outline text=\"A\"/>"), ""},
        OpmlCase{"RootWithoutChildren", "<opml/>", ""},
        OpmlCase{"OutlinesWithoutText", Body("<outline title=\"x\"><outline url=\"y\"/></outline>"), ""},
        OpmlCase{"EmptyTextIsATopicLine", Body("<outline text=\"\"/>"), "Topic: |~level: 0|"},
        OpmlCase{"TextTopicNamedAfterTheElementStartedLast", "<opml><a>x<b/>y</a></opml>",
                 "Topic: a|x|Topic: b|y|"},
        OpmlCase{"RootNameAndAttributesMakeNothing", "<outline text=\"root\"><outline text=\"A\"/></outline>",
                 "Topic: A|~level: 0|"},
        OpmlCase{"CdataCommentsAndInstructionsWriteNothing",
                 "<opml><a><![CDATA[hidden]]><!-- note --><?pi data?></a><b>shown</b></opml>",
                 "Topic: b|shown|"},
        OpmlCase{"EntitiesAndCharacterReferencesAreOneText", "<opml><a>x &amp; y&#33;</a></opml>",
                 "Topic: a|x & y!|"},
        OpmlCase{"LineBreaksInTextMakeOneName", Body("<outline text=\"one&#10;two&#13;&#10;three\"/>"),
                 "Topic: one two three|~level: 0|"},
        OpmlCase{"NoteLinesThatLookLikeHeadersAreGuarded",
                 Body("<outline text=\"A\" _note=\"Topic: x&#10;~level: 3\"/>"),
                 "Topic: A|~level: 0| Topic: x| ~level: 3|"},
        OpmlCase{"NonAsciiReachesTheCodePage", Body("<outline text=\"caf\xC3\xA9 \xCE\xA9\"/>"),
                 "Topic: caf\xE9 ?|~level: 0|"},
        OpmlCase{"LevelsAfterHeadTextAndDeepSiblings",
                 Body("<outline text=\"A\"><outline text=\"B\"><outline text=\"C\"/></outline></outline>"
                      "<outline text=\"D\"/>"),
                 "Topic: A|~level: 0|Topic: B|~level: 1|Topic: C|~level: 2|Topic: D|~level: 0|"},
        OpmlCase{"TextInsideAnOutlineGetsTheLevel", Body("<outline text=\"A\"><x>t</x></outline>"),
                 "Topic: A|~level: 0|Topic: x|~level: 2|t|"}),
    [](const testing::TestParamInfo<OpmlCase>& info) { return std::string(info.param.name); });

// All 300 children of P are written at level 1, the last one too.
TEST(Opml, MoreThan255ChildrenAreAllProcessed) {
    std::string outlines;
    for (int i = 0; i < 300; ++i) outlines += "<outline text=\"t" + std::to_string(i) + "\"/>";
    const Converted r = ConvertOpml(Body("<outline text=\"P\">" + outlines + "</outline>"));
    ASSERT_TRUE(r.ok);
    size_t count = 0;
    // Counts each "~level: 1|" by searching again from one past the last match.
    for (size_t at = r.lines.find("~level: 1|"); at != std::string::npos; at = r.lines.find("~level: 1|", at + 1))
        ++count;
    EXPECT_EQ(count, 300u);
    EXPECT_NE(r.lines.find("Topic: t299|~level: 1|"), std::string::npos);
}

// 10000 nested outlines reach level 9999, and the outline after them all are closed is back at
// level 0 and is the last thing written.
TEST(Opml, TenThousandDeepNesting) {
    const int depth = 10000;
    std::string xml = "<opml><body>";
    for (int i = 0; i < depth; ++i) xml += "<outline text=\"n" + std::to_string(i) + "\">";
    for (int i = 0; i < depth; ++i) xml += "</outline>";
    xml += "<outline text=\"after\"/></body></opml>";
    const Converted r = ConvertOpml(xml);
    ASSERT_TRUE(r.ok) << r.hint;
    EXPECT_NE(r.lines.find("Topic: n9999|~level: 9999|"), std::string::npos);
    EXPECT_TRUE(r.lines.ends_with("Topic: after|~level: 0|"));
}

TEST(Opml, MalformedFileGivesTheReadersHintAndNothing) {
    const Converted r = ConvertOpml("<opml>\n<body>\n<outline text=\"A\">\n</body>\n</opml>\n");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.lines, "");
    EXPECT_NE(r.hint.find("(line 4, column"), std::string::npos) << r.hint;
    EXPECT_FALSE(ConvertOpml("").ok);
}

// &l9; is used both in an attribute and in text; either way the conversion fails with a hint and
// no lines.
TEST(Opml, BillionLaughsIsAnErrorNotAnExpansion) {
    const Converted r = ConvertOpml(LaughingDoctype() + "<opml><body><outline text=\"&l9;\"/><a>&l9;</a></body></opml>");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.lines, "");
    EXPECT_FALSE(r.hint.empty());
}

// ok is not checked: whether or not the conversion succeeds, the file's content must appear
// neither in the lines nor in the hint.
TEST(Opml, ExternalEntityIsNeverRead) {
    testing_support::TempDir dir;
    const std::string secret = dir.file("secret.txt");
    testing_support::WriteFileBytes(secret, "SECRET-CONTENT");
    const std::string xml = "<!DOCTYPE opml [<!ENTITY ext SYSTEM \"file://" + secret +
                            "\">]><opml><body><outline text=\"A\"/><a>x&ext;y</a></body></opml>";
    const Converted r = ConvertOpml(xml);
    EXPECT_EQ(r.lines.find("SECRET"), std::string::npos);
    EXPECT_EQ(r.hint.find("SECRET"), std::string::npos);
}

// An outline element with `count` attributes: "text" and count - 1 others.
std::string OutlineWithAttributes(int count) {
    std::string element = "<outline text=\"big\"";
    for (int i = 1; i < count; ++i) element += " a" + std::to_string(i) + "=\"v\"";
    return element + "/>";
}

TEST(Opml, HundredThousandAttributesAreRefusedWithTheirPosition) {
    // The element starts on line 4 after "é" and a blank: column 2 in UTF-16 units.
    const std::string xml = "<opml>\n<body>\n<outline text=\"A\"/>\n\xC3\xA9 " + OutlineWithAttributes(100000) +
                            "\n</body>\n</opml>\n";
    const Converted r = ConvertOpml(xml);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.lines, "");
    EXPECT_EQ(r.hint, "An element has more than 256 attributes. (line 4, column 2)");
}

struct BoundCase {
    const char* name;
    std::string opml;
    bool ok;
};

class OpmlAttributeBound : public testing::TestWithParam<BoundCase> {};

// A passing row must still write the big outline, so its attributes were read.
TEST_P(OpmlAttributeBound, CountsOnlyTheAttributesOfStartTags) {
    const auto& c = GetParam();
    const Converted r = ConvertOpml(c.opml);
    EXPECT_EQ(r.ok, c.ok) << r.hint;
    if (c.ok) EXPECT_NE(r.lines.find("Topic: big|"), std::string::npos) << r.lines;
}

// Equals signs that are not attributes, one more than the limit allows.
const std::string kManyEquals(kMaxOpmlAttributes + 1, '=');

// Exactly kMaxOpmlAttributes attributes pass and one more fails; equals signs inside values, text,
// comments, CDATA, processing instructions and the document type count for nothing, and the quote
// marks in the document type's comment and instruction must not stop a later tag from being
// counted.
INSTANTIATE_TEST_SUITE_P(
    Table, OpmlAttributeBound,
    testing::Values(
        BoundCase{"AtTheLimit", Body(OutlineWithAttributes(kMaxOpmlAttributes)), true},
        BoundCase{"OnePast", Body(OutlineWithAttributes(kMaxOpmlAttributes + 1)), false},
        BoundCase{"EqualsInValues", Body("<outline text=\"big\" url='" + kManyEquals + "' t=\"" + kManyEquals + "\"/>"),
                  true},
        BoundCase{"EqualsInTextCommentCdataAndInstruction",
                  Body("<outline text=\"big\"/><x>" + kManyEquals + "</x><!-- " + kManyEquals + " - -> -><-->" +
                       "<![CDATA[ ]" + kManyEquals + "]>]]><?pi " + kManyEquals + "?>"),
                  true},
        BoundCase{"EqualsAndQuotesInTheDocumentType",
                  "<!DOCTYPE opml [<!-- it's --><?pi ' ?><!ENTITY e \"" + kManyEquals + " ']>\">]>" +
                      "<opml><body><outline text=\"big\"/></body></opml>",
                  true},
        BoundCase{"PastTheLimitAfterTheDocumentType",
                  "<!DOCTYPE opml [<!-- it's --><?pi ' ?>]><opml>" + OutlineWithAttributes(kMaxOpmlAttributes + 1) +
                      "</opml>",
                  false}),
    [](const testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.name); });

// The reader gets the file in pieces: characters cut between two pieces, text
// across them and content after the root all read as in one piece.
TEST(Opml, LargeFileReadsAcrossPieces) {
    // Each of 20000 outlines starts with a two-byte character, and a 200000-character text follows
    // them, so the input spans many pieces.
    std::string outlines;
    for (int i = 0; i < 20000; ++i) outlines += "<outline text=\"\xC3\xA9" + std::to_string(i) + "\"/>";
    const std::string xml = Body(outlines + "<a>" + std::string(200000, 'x') + "</a>");
    const Converted r = ConvertOpml(xml);
    ASSERT_TRUE(r.ok) << r.hint;
    EXPECT_NE(r.lines.find("Topic: \xE9" "19999|~level: 0|Topic: a|~level: 1|" + std::string(200000, 'x') + "|"),
              std::string::npos);
    size_t count = 0;
    for (size_t at = r.lines.find("Topic: \xE9"); at != std::string::npos; at = r.lines.find("Topic: \xE9", at + 1))
        ++count;
    EXPECT_EQ(count, 20000u);
    // A second root after the first is refused, and none of the first root's lines stay.
    const Converted extra = ConvertOpml(xml + "<opml/>");
    EXPECT_FALSE(extra.ok);
    EXPECT_EQ(extra.lines, "");
    // Refused after the reader has read pieces and lines were written: none stay.
    const Converted late = ConvertOpml(Body(outlines + OutlineWithAttributes(kMaxOpmlAttributes + 1)));
    EXPECT_FALSE(late.ok);
    EXPECT_EQ(late.lines, "");
    // The column counts the UTF-16 units before the tag; each "\xC3\xA9" is two bytes but one
    // unit, so 20000 comes off outlines.size().
    const size_t column = outlines.size() - 20000;  // each "\xC3\xA9" is one unit
    EXPECT_EQ(late.hint, "An element has more than 256 attributes. (line 4, column " + std::to_string(column) + ")");
}

// The refused tag began pieces before the one that refuses it, and a CR LF is cut
// between the first two pieces: its line and column still come out right.
TEST(Opml, RefusedTagBegunPiecesEarlierKeepsItsPosition) {
    std::string xml = "<opml>\r\n<body>\r\n";
    xml += std::string(kOpmlPieceBytes - 1 - xml.size(), 'x') + "\r\n";
    ASSERT_EQ(xml[kOpmlPieceBytes - 1], '\r');
    xml += "\xC3\xA9 <outline text=\"big\"";
    for (int i = 1; i <= kMaxOpmlAttributes; ++i) xml += " a" + std::to_string(i) + "=\"" + std::string(1000, 'v') + "\"";
    // The refused tag has to span more than four pieces.
    ASSERT_GT(xml.size(), 4 * kOpmlPieceBytes);
    const Converted r = ConvertOpml(xml + "/></body></opml>");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.hint, "An element has more than 256 attributes. (line 4, column 2)");
}

struct OpmlEncodingCase {
    const char* name;
    std::string bytes;
    std::string name1252;  // the outline's name in the document code page
};

class OpmlEncoding : public testing::TestWithParam<OpmlEncodingCase> {};

// Each row's bytes must give exactly one level-0 topic named name1252.
TEST_P(OpmlEncoding, NamesComeOutRight) {
    const auto& c = GetParam();
    const Converted r = ConvertOpml(c.bytes);
    ASSERT_TRUE(r.ok) << r.hint;
    EXPECT_EQ(r.lines, "Topic: " + c.name1252 + "|~level: 0|");
}

// Puts a zero byte after each ASCII character, with FF FE in front when bom is set: "x" gives
// "x\0" or "\xFF\xFEx\0".
std::string Utf16Le(const std::string& ascii, bool bom) {
    std::string out = bom ? "\xFF\xFE" : "";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// The declared encoding and the bytes actually written can disagree, as two rows show; characters
// that do not exist in the document code page come out as "?".
INSTANTIATE_TEST_SUITE_P(
    Table, OpmlEncoding,
    testing::Values(
        OpmlEncodingCase{"Utf8", "<opml><outline text=\"\xC3\xA9t\xC3\xA9\"/></opml>", "\xE9t\xE9"},
        OpmlEncodingCase{"Latin1DeclaredUtf8Written",
                     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><opml><outline text=\"\xC3\xA9\"/></opml>",
                     "\xE9"},
        OpmlEncodingCase{"Utf8DeclaredLatin1Written",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><opml><outline text=\"\xE9\x80\"/></opml>",
                     "\xE9\x80"},
        OpmlEncodingCase{"Latin1DeclaredAndWritten",
                     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><opml><outline text=\"\xE9\"/></opml>", "\xE9"},
        OpmlEncodingCase{"Koi8rThroughIconv",
                     "<?xml version=\"1.0\" encoding=\"KOI8-R\"?><opml><outline text=\"\xF0 \xC1\"/></opml>", "? ?"},
        OpmlEncodingCase{"Iso885915Euro",
                     "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><opml><outline text=\"\xA4\"/></opml>", "\x80"},
        OpmlEncodingCase{"Utf16WithMarkAndDeclaration",
                     Utf16Le("<?xml version=\"1.0\" encoding=\"UTF-16\"?><opml><outline text=\"x\"/></opml>", true),
                     "x"},
        OpmlEncodingCase{"Utf16WithoutMark", Utf16Le("<opml><outline text=\"x\"/></opml>", false), "x"}),
    [](const testing::TestParamInfo<OpmlEncodingCase>& info) { return std::string(info.param.name); });

// An encoding the reader does not know is refused, and the hint names it.
TEST(Opml, UnknownEncodingIsAnXmlError) {
    const Converted r = ConvertOpml("<?xml version=\"1.0\" encoding=\"x-unknown\"?><opml/>");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.hint.find("x-unknown"), std::string::npos);
}

}  // namespace
}  // namespace app
