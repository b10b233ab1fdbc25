#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTextCursor>
#include <QTextImageFormat>

#include "rtf_test_support.h"

namespace rtf = platform::rtf;
using rtf_test::Fixture;

namespace {

// Documents with a fixed default font, so that \f0 does not depend on the machine.
std::unique_ptr<QTextDocument> NewDocument() {
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(QFont("Arial", 10));
    return document;
}

QByteArray WriteRead(const QByteArray& rtf) {
    auto document = NewDocument();
    rtf::ReadRtf(rtf, *document);
    return rtf::WriteRtf(*document);
}

std::vector<std::string> AllFixtures() {
    std::vector<std::string> names;
    const QDir dir(QStringLiteral(TESSALY_TESTDATA "/rtf"));
    for (const QString& name : dir.entryList({"*.rtf"}, QDir::Files, QDir::Name)) names.push_back(name.toStdString());
    for (const QString& name : QDir(dir.filePath("findings")).entryList(QDir::Files, QDir::Name))
        names.push_back("findings/" + name.toStdString());
    return names;
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name;
    for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

class RtfRoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(RtfRoundTrip, IsStableAndWellShaped) {
    const QByteArray input = Fixture(QString::fromStdString(GetParam()));
    ASSERT_FALSE(input.isEmpty());
    const QByteArray once = WriteRead(input);
    EXPECT_EQ(WriteRead(once), once);
    // Whole document: "}" CR LF NUL at the end; every line starts with a control word or a brace.
    ASSERT_TRUE(once.endsWith(QByteArray("}\r\n\0", 4)));
    const QList<QByteArray> lines = once.left(once.size() - 3).split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (i + 1 < lines.size()) {
            EXPECT_TRUE(line.endsWith('\r')) << line.toStdString();
        }
        EXPECT_TRUE(line.startsWith('\\') || line.startsWith('{') || line.startsWith('}')) << line.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RtfRoundTrip, ::testing::ValuesIn(AllFixtures()), TestName);

class RtfGolden : public ::testing::TestWithParam<std::string> {};

TEST_P(RtfGolden, WriterOutputIsTheGolden) {
    const QString name = QString::fromStdString(GetParam());
    const QByteArray golden = Fixture("golden/" + name);
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(WriteRead(Fixture(name)).toStdString(), golden.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RtfGolden,
                         ::testing::Values("formatting.rtf", "hyperlink_pasted.rtf", "unicode_uc1.rtf", "object.rtf",
                                           "list.rtf", "table.rtf", "pandoc_lists_quotes.rtf"),
                         TestName);

QTextCharFormat LinkFormat(const QString& href, rtf::Property flag) {
    QTextCharFormat format;
    format.setAnchor(true);
    format.setAnchorHref(href);
    format.setProperty(flag, true);
    return format;
}

TEST(RtfWriter, HyperlinkFieldHasTheExactShape) {
    auto document = NewDocument();
    QTextCursor cursor(document.get());
    cursor.insertText("see ");
    cursor.insertText("the ", LinkFormat("http://a/b?c=\"d\"", rtf::kIsHyperlinkField));
    QTextCharFormat bold = LinkFormat("http://a/b?c=\"d\"", rtf::kIsHyperlinkField);
    bold.setFontWeight(QFont::Bold);
    cursor.insertText("link", bold);
    cursor.insertText(" now", QTextCharFormat());
    const QByteArray out = rtf::WriteRtf(*document);
    EXPECT_TRUE(out.contains("see {\\field{\\*\\fldinst{HYPERLINK \"http://a/b?c=\\\\\"d\\\\\"\"}}{\\fldrslt{\\ul the link}}} now"))
        << out.toStdString();
    // Read back: the same target and text, marked as a field.
    auto again = NewDocument();
    rtf::ReadRtf(out, *again);
    const QTextCharFormat link = rtf_test::FragmentWith(*again, "the link").charFormat();
    EXPECT_EQ(link.anchorHref(), "http://a/b?c=\"d\"");
    EXPECT_TRUE(link.boolProperty(rtf::kIsHyperlinkField));
}

TEST(RtfWriter, DetectedAddressIsWrittenAsText) {
    auto document = NewDocument();
    QTextCursor cursor(document.get());
    cursor.insertText("www.example.org", LinkFormat("http://www.example.org", rtf::kIsDetectedUrl));
    const QByteArray out = rtf::WriteRtf(*document);
    EXPECT_FALSE(out.contains("\\field"));
    EXPECT_TRUE(out.contains(" www.example.org\\par\r\n"));
}

struct EscapeCase {
    const char* name;
    const char16_t* text;
    int codePage;
    const char* written;
};

class RtfWriterEscapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(RtfWriterEscapes, WritesTheCharacters) {
    const EscapeCase& c = GetParam();
    auto document = NewDocument();
    QTextCursor(document.get()).insertText(QString::fromUtf16(c.text));
    rtf::WriteOptions options;
    options.codePage = c.codePage;
    const QByteArray out = rtf::WriteRtf(*document, options);
    EXPECT_TRUE(out.contains(c.written)) << out.toStdString();
    auto again = NewDocument();
    rtf::ReadRtf(out, *again);
    EXPECT_EQ(again->toRawText(), QString::fromUtf16(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtfWriterEscapes,
    ::testing::Values(
        EscapeCase{"Ascii", u"a{b}c\\d", 1252, "\\fs20 a\\{b\\}c\\\\d\\par"},
        EscapeCase{"InCodePage", u"caf\u00e9 \u20ac", 1252, "caf\\'e9 \\'80\\par"},
        EscapeCase{"OutsideCodePage", u"\u03a9\u4e2d", 1252, "\\u937?\\u20013?\\par"},
        EscapeCase{"NegativeUnicode", u"\ufffd", 1252, "\\u-3?\\par"},
        EscapeCase{"SurrogatePair", u"\U0001F600", 1252, "\\u-10179?\\u-8704?\\par"},
        EscapeCase{"GreekCodePage", u"\u03a9", 1253, "\\ansicpg1253"},
        EscapeCase{"DoubleByteCodePage", u"\u4e2d", 936, "\\'d6\\'d0\\par"},
        EscapeCase{"TabAndLine", u"a\tb\u2028c", 1252, "a\\tab b\\line c\\par"}),
    [](const ::testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.name); });

TEST(RtfWriter, SelectionHasNoNulAndOnlyItsBreaks) {
    auto document = NewDocument();
    QTextCursor cursor(document.get());
    cursor.insertText("first\nsecond\nthird");
    cursor.setPosition(2);
    cursor.setPosition(9, QTextCursor::KeepAnchor);  // "rst\nsec"
    const QByteArray out = rtf::WriteRtf(cursor);
    EXPECT_TRUE(out.endsWith("}\r\n"));
    EXPECT_FALSE(out.contains('\0'));
    EXPECT_EQ(out.count("\\par"), 1 + out.count("\\pard"));  // one paragraph mark
    EXPECT_TRUE(out.contains(" rst\\par\r\n\\pard sec\r\n}\r\n")) << out.toStdString();

    // A selection that ends at the start of a paragraph takes the whole paragraph above.
    cursor.setPosition(6);
    cursor.setPosition(13, QTextCursor::KeepAnchor);
    const QByteArray whole = rtf::WriteRtf(cursor);
    EXPECT_TRUE(whole.contains(" second\\par\r\n}\r\n")) << whole.toStdString();
    EXPECT_FALSE(whole.contains("third"));
}

TEST(RtfWriter, PictureMadeElsewhereKeepsItsBytes) {
    auto document = NewDocument();
    QTextImageFormat picture;
    picture.setWidth(8);
    picture.setHeight(6);
    picture.setProperty(rtf::kPictureBytes, QByteArray("\x01\xab", 2));
    picture.setProperty(rtf::kPictureKind, int(rtf::PictureKind::Png));
    QTextCursor(document.get()).insertImage(picture);
    const QByteArray out = rtf::WriteRtf(*document);
    EXPECT_TRUE(out.contains("{\\pict\\pngblip\\picw8\\pich6\\picwgoal120\\pichgoal90 01ab}\\par\r\n")) << out.toStdString();
}

TEST(RtfWriter, ObjectsAreWrittenAsKept) {
    const QByteArray out = WriteRead(Fixture("object.rtf"));
    EXPECT_TRUE(out.contains(" obj {\\object\\objemb{\\*\\objclass Paint.Picture}\\objw45\\objh30{\\*\\objdata "
                             "01050000020000000e000000}{\\result{\\pict\\dibitmap0"));
    EXPECT_TRUE(out.contains("}}} {\\object\\objemb\\objw10\\objh10{\\*\\objdata 0105}} end\\par\r\n"));
}

TEST(RtfWriter, EmptyDocument) {
    auto document = NewDocument();
    EXPECT_EQ(rtf::WriteRtf(*document),
              QByteArray("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\r\n"
                         "{\\colortbl ;}\r\n\\pard\\par\r\n}\r\n") +
                  QByteArray(1, '\0'));
}

}  // namespace

namespace {

TEST(RtfWriter, EmptyParagraphsLikeTheOneBeforeAreABareParagraphMark) {
    auto document = NewDocument();
    QTextCursor cursor(document.get());
    cursor.insertText("text\n\n\n");
    QTextBlockFormat indented;
    indented.setLeftMargin(48);
    cursor.insertBlock(indented);
    const QByteArray out = rtf::WriteRtf(*document);
    // The tail shape that the topic routines trim: repeated "\par" CR LF before the end.
    EXPECT_TRUE(out.contains(" text\\par\r\n\\par\r\n\\par\r\n\\par\r\n\\pard\\li720\\par\r\n}\r\n")) << out.toStdString();
    EXPECT_EQ(WriteRead(out), out);
}

}  // namespace
