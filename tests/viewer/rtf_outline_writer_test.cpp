/*
 * Checks WriteIndentedTopics, which turns runs of left-indented paragraphs into topics with a
 * level and an RTF body. Documents are built from paragraph tables in twips or read from raw RTF,
 * then written through a TTopicTextWriter into a string. Summary reduces that string to the topic
 * and level lines plus each body read back as plain text. Two further tests inspect the body RTF
 * directly for its indent control words and its line starts.
 */
#include "viewer/rtf_outline_writer.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>

#include "platform/rtf/rtf.h"
#include "topics/model/topic_text_writer.h"

namespace viewer {
namespace {

// One paragraph of a test document; every indent is in twips and may be negative.
struct Para {
    int left;  // twips
    QString text;
    int firstLine = 0;
    int right = 0;
};

// Returns a new document the caller owns; each twip value is divided by 15 for the block format,
// so 720 becomes 48 and 1440 becomes 96.
QTextDocument* MakeDocument(const std::vector<Para>& paras) {
    auto* doc = new QTextDocument;
    QTextCursor c(doc);
    for (size_t i = 0; i < paras.size(); ++i) {
        // The document starts with one empty block, so the first paragraph fills it; only later
        // paragraphs open a new block.
        if (i > 0) c.insertBlock();
        QTextBlockFormat f;
        f.setLeftMargin(paras[i].left / 15.0);
        f.setTextIndent(paras[i].firstLine / 15.0);
        f.setRightMargin(paras[i].right / 15.0);
        c.setBlockFormat(f);
        c.insertText(paras[i].text);
    }
    return doc;
}

std::string Write(QTextDocument& doc) {
    std::string out;
    topics::TTopicTextWriter writer(out);
    WriteIndentedTopics(doc, writer);
    return out;
}

// Topic and level lines as they are; each body as "[its paragraphs joined by /]".
std::string Summary(const std::string& out) {
    std::string summary, body;
    auto flush = [&] {
        if (body.empty()) return;
        QTextDocument doc;
        platform::rtf::ReadRtf(QByteArray::fromStdString(body), doc);
        summary += "[" + doc.toPlainText().replace('\n', '/').toStdString() + "]";
        body.clear();
    };
    size_t start = 0;
    while (start < out.size()) {
        // Lines are split on CRLF; a last piece without one runs to the end, and start then passes
        // the size so the loop stops.
        size_t end = out.find("\r\n", start);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(start, end - start);
        // A marker line closes any pending body, so "Topic: A", "~level: 0" and a body that reads
        // back as a1 and a2 summarize as "Topic: A|~level: 0|[a1/a2]".
        if (line.starts_with("Topic: ") || line.starts_with("~level: ")) {
            flush();
            summary += line + "|";
        } else {
            // The CRLF is put back so the RTF reader sees the body as written.
            body += line + "\r\n";
        }
        start = end + 2;
    }
    // A body at the very end has no marker after it to flush it.
    flush();
    return summary;
}

struct WriterCase {
    const char* name;
    std::vector<Para> paras;
    std::string summary;
};

class OutlineWriter : public testing::TestWithParam<WriterCase> {};

TEST_P(OutlineWriter, Writes) {
    std::unique_ptr<QTextDocument> doc(MakeDocument(GetParam().paras));
    EXPECT_EQ(Summary(Write(*doc)), GetParam().summary);
}

// Per these expectations, a positively indented paragraph that starts a run names a topic, the
// indented paragraphs right after it are its body until one at zero or below, and other unindented
// text is dropped. A name deeper than the one before goes one level down however much deeper, one
// shallower than the first goes below zero, http names in any case become jumpfile topics that
// keep the address as body, line breaks and control characters become blanks, and names are
// written in a single-byte code page where é stays one byte and an unrepresentable character
// becomes '?'.
INSTANTIATE_TEST_SUITE_P(
    Table, OutlineWriter,
    testing::Values(
        WriterCase{"NothingIndented", {{0, "a"}, {0, "b"}}, ""},
        WriterCase{"LevelsByIndent",
                   {{720, "A"}, {0, ""}, {1440, "B"}, {0, ""}, {2160, "C"}, {0, ""}, {720, "D"}, {0, ""}},
                   "Topic: A|~level: 0|Topic: B|~level: 1|Topic: C|~level: 2|Topic: D|~level: 0|"},
        WriterCase{"ThreeTimesDeeperIsOneLevel", {{720, "A"}, {0, ""}, {2160, "B"}, {0, ""}},
                   "Topic: A|~level: 0|Topic: B|~level: 1|"},
        WriterCase{"LessThanTheFirstNameGoesBelowZero", {{1440, "A"}, {0, ""}, {720, "B"}, {0, ""}},
                   "Topic: A|~level: 0|Topic: B|~level: -1|"},
        WriterCase{"HalfRoundsToEven", {{720, "A"}, {0, ""}, {2880, "B"}, {0, ""}, {1800, "C"}, {0, ""}},
                   "Topic: A|~level: 0|Topic: B|~level: 1|Topic: C|~level: 1|"},
        WriterCase{"RunMakesOneTopic", {{0, "intro"}, {720, "A"}, {720, "a1"}, {1440, "a2"}, {0, "gap"}, {0, ""}},
                   "Topic: A|~level: 0|[a1/a2]"},
        WriterCase{"HttpNamesAreLinkTopics",
                   {{720, "HTTP://X.example"}, {0, ""}, {720, "http://y.example"}, {720, "about y"}, {0, ""}},
                   "Topic: ~~jumpfile HTTP://X.example|~level: 0|[HTTP://X.example]"
                   "Topic: ~~jumpfile http://y.example|~level: 0|[http://y.example/about y]"},
        WriterCase{"EndInsideARunKeepsLevelAndBody", {{720, "A"}, {0, ""}, {1440, "B"}, {1440, "b1"}},
                   "Topic: A|~level: 0|Topic: B|~level: 1|[b1]"},
        WriterCase{"BodyLineStartingLikeAMarkerStays",
                   {{720, "A"}, {720, "Topic: inside"}, {720, "~level: 9"}, {0, ""}},
                   "Topic: A|~level: 0|[Topic: inside/~level: 9]"},
        WriterCase{"LineBreaksInANameBecomeBlanks", {{720, QString("one") + QChar::LineSeparator + "two"}, {0, ""}},
                   "Topic: one two|~level: 0|"},
        WriterCase{"ControlCharactersInANameBecomeBlanks",
                   {{720, QString("a") + QChar(0) + "b" + QChar(0x1F) + "c\td"}, {0, ""}}, "Topic: a b c d|~level: 0|"},
        WriterCase{"NegativeIndentSeparates", {{720, "A"}, {-360, "x"}, {720, "B"}, {0, ""}},
                   "Topic: A|~level: 0|Topic: B|~level: 0|"},
        WriterCase{"NamesReachTheCodePage", {{720, QString::fromUtf8("caf\xC3\xA9 \xE8\xAA\x9E")}, {0, ""}},
                   "Topic: caf\xE9 ?|~level: 0|"}),
    [](const testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });

// A body paragraph indented 1440 under its topic is expected without \li1440 but with its
// first-line and right indents, \fi360 and \ri240.
TEST(OutlineWriter, BodyLosesItsLeftIndentAndKeepsFirstLineAndRight) {
    std::unique_ptr<QTextDocument> doc(
        MakeDocument({{720, "A"}, {1440, "plain", 360, 240}, {1440, "hanging", -360}, {0, ""}}));
    const std::string out = Write(*doc);
    EXPECT_NE(out.find("\\fi360"), std::string::npos) << out;
    EXPECT_NE(out.find("\\ri240"), std::string::npos) << out;
    EXPECT_EQ(out.find("\\li1440"), std::string::npos) << out;
    // A hanging first line keeps its hang as the left indent, so it starts at the margin.
    EXPECT_NE(out.find("\\li360\\fi-360"), std::string::npos) << out;
    // Read back, each body line must start at or right of the margin: left margin plus first-line
    // indent is 360 - 360 = 0 for the hanging paragraph.
    QTextDocument body;
    platform::rtf::ReadRtf(QByteArray::fromStdString(out.substr(out.find("{\\rtf"))), body);
    for (QTextBlock b = body.begin(); b.isValid(); b = b.next())
        EXPECT_GE(b.blockFormat().leftMargin() + b.blockFormat().textIndent(), 0) << b.text().toStdString();
}

// Body lines must start with a backslash or a brace, so body text such as "Topic: x" or
// "~keywords: k" never begins a line and cannot pass for a marker.
TEST(OutlineWriter, EveryBodyLineStartsWithAControlWordOrBrace) {
    std::unique_ptr<QTextDocument> doc(MakeDocument({{720, "A"}, {720, "Topic: x"}, {720, "~keywords: k"}, {0, ""}}));
    const std::string out = Write(*doc);
    // 11 is the length of "~level: 0\r\n", so scanning starts at the first body line.
    size_t start = out.find("~level: 0\r\n") + 11;
    while (start < out.size()) {
        const size_t end = out.find("\r\n", start);
        if (end > start) {
            EXPECT_TRUE(out[start] == '\\' || out[start] == '{' || out[start] == '}') << out.substr(start, end - start);
        }
        start = end + 2;
    }
}

// Through the RTF reader: what the reader makes of the indents is what counts.
struct RtfCase {
    const char* name;
    std::string rtf;
    std::string summary;
};

class OutlineFromRtf : public testing::TestWithParam<RtfCase> {};

TEST_P(OutlineFromRtf, Writes) {
    QTextDocument doc;
    platform::rtf::ReadRtf(QByteArray::fromStdString(GetParam().rtf), doc);
    EXPECT_EQ(Summary(Write(doc)), GetParam().summary);
}

// RTF head without its closing brace; each case appends its paragraphs and the final brace.
const std::string kHead = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}";

INSTANTIATE_TEST_SUITE_P(
    Table, OutlineFromRtf,
    testing::Values(
        RtfCase{"StyleSheetIndentDoesNotCount",
                kHead + "{\\stylesheet{\\s1\\li2880 Heading;}}\\pard\\li720 A\\par\\pard B\\par}",
                "Topic: A|~level: 0|"},
        RtfCase{"ListTableIndentDoesNotCount",
                kHead + "{\\*\\listtable{\\list{\\listlevel\\li1440\\fi-360}}}\\pard x\\par\\pard\\li720 A\\par\\pard\\par}",
                "Topic: A|~level: 0|"},
        RtfCase{"LastLiWins",
                kHead + "\\pard\\li720 A\\par\\pard\\par\\pard\\li720\\li1440 B\\par\\pard\\par}",
                "Topic: A|~level: 0|Topic: B|~level: 1|"},
        RtfCase{"HangingAndNegativeIndents",
                kHead + "\\pard\\li720\\fi-720 A\\par\\pard\\li1440\\fi-360 a1\\par\\pard\\li-360 x\\par"
                        "\\pard\\li1440 B\\par\\pard\\par}",
                "Topic: A|~level: 0|[a1]Topic: B|~level: 1|"},
        RtfCase{"LineInAName", kHead + "\\pard\\li720 one\\line two\\par\\pard\\par}", "Topic: one two|~level: 0|"},
        RtfCase{"CrOnlyLines", kHead + "\r\\pard\\li720 A\\par\r\\pard\\li720 a1\\par\r\\pard\\par\r}",
                "Topic: A|~level: 0|[a1]"},
        RtfCase{"BackslashNewlineIsAParagraph", kHead + "\\pard\\li720 A\\\na1\\\n\\pard x\\par}",
                "Topic: A|~level: 0|[a1]"},
        RtfCase{"DoubleByteCodePage",
                "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fcharset128 MS Gothic;}}"
                "\\pard\\li720 \\'82\\'a0x\\par\\pard\\li720 \\'82\\'a2\\par\\pard\\par}",
                "Topic: ?x|~level: 0|[\xE3\x81\x84]"},
        RtfCase{"NegativeAndUnsignedUnicode",
                kHead + "\\pard\\li720 caf\\u233?\\par\\pard\\li720 \\u-30050?\\u35486?\\par\\pard\\par}",
                "Topic: caf\xE9|~level: 0|[\xE8\xAA\x9E\xE8\xAA\x9E]"}),
    [](const testing::TestParamInfo<RtfCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace viewer
