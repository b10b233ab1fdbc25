/*
 * Checks reading RTF into a QTextDocument: parameterised tables map fixture files or inline RTF to
 * the expected plain text, and further cases look at character formats, block formats, hyperlink
 * fields, pictures, embedded objects and list labels. Most cases read through the rtf_test_support
 * helpers and then inspect fragments, blocks or image formats of the result. Damaged input must
 * raise ERtfError with an exact message. Deeply nested groups are read both for correctness and,
 * where the platform can measure it, for peak memory against input size. A last table checks
 * HyperlinkTarget parsing field codes on its own.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QTextCursor>
#include <QUrl>

#include <iostream>

#include "platform/rtf/rtf_destinations.h"
#include "rtf_test_support.h"
#include "support/peak_memory.h"

namespace rtf = platform::rtf;
using rtf_test::Fixture;
using rtf_test::FragmentWith;
using rtf_test::Images;
using rtf_test::Read;

namespace {

// Test names from a case's fixture file name without its extension.
template <typename Case>
std::string FileStem(const ::testing::TestParamInfo<Case>& info) {
    const std::string name = info.param.file;
    // Cuts at the first dot, so "cp1252.rtf" names its test "cp1252"; a name without a dot is kept
    // whole because find gives npos.
    return name.substr(0, name.find('.'));
}

struct TextCase {
    const char* file;
    const char* text;  // UTF-8; toPlainText of the document
};

// Lets gtest show a failing case by its file name instead of raw struct bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.file; }

class RtfReaderText : public ::testing::TestWithParam<TextCase> {};

TEST_P(RtfReaderText, GivesTheText) {
    const TextCase& c = GetParam();
    const QByteArray data = Fixture(c.file);
    // Stops on an empty fixture here; otherwise the read would reach the reader's "not RTF" error
    // instead of a clear failure.
    ASSERT_FALSE(data.isEmpty());
    EXPECT_EQ(Read(data)->toPlainText(), QString::fromUtf8(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, RtfReaderText,
    ::testing::Values(
        TextCase{"cp1252.rtf", "café € 5 “quoted” naïve"},
        TextCase{"shift_jis.rtf", "あい 日本 café"},
        TextCase{"unicode_uc1.rtf", "euro € snow ☃ neg \xEF\x82\xB7 pair 😀 two 中x"},
        TextCase{"skipped.rtf", "visible text"},
        TextCase{"unbalanced_missing.rtf", "one bold both\ntwo"},
        TextCase{"unbalanced_extra.rtf", "kept"},
        TextCase{"hyperlink_written.rtf", "see the site now"},
        TextCase{"hyperlink_pasted.rtf", "go pasted link and here and 7"},
        TextCase{"picture_png.rtf", "png \xEF\xBF\xBC"},
        TextCase{"shppict.rtf", "\xEF\xBF\xBC"},
        TextCase{"object.rtf", "obj \xEF\xBF\xBC \xEF\xBF\xBC end"},
        TextCase{"list.rtf", "·\tfirst item\n·\tsecond item\n1.\tnested numbered"},
        TextCase{"table.rtf", "a1\tb1\na2\tb2\nafter"},
        TextCase{"formatting.rtf", "centred bold it under gone red small green\na\tb\nc  nb"},
        TextCase{"urtf.rtf", "upper case signature"},
        TextCase{"pandoc_lists_quotes.rtf",
                 "Outline notes\nA paragraph with emphasis, strong text and a link.\n•\tFirst level item\n"
                 "–\tSecond level item\n•\tThird level item\n–\tBack to second\n•\tAnother first level\n"
                 "1.\tNumbered one\n2.\tNumbered two\n1.\tNested numbered\n"
                 "A block quote that spans two source lines.\nA nested quote.\n"
                 "Text with non-ASCII: café, naïve, € and 日本."},
        TextCase{"libreoffice_writer.rtf",
                 "Topic One\nIndented half an inch with bold words.\n"
                 "Indented one inch, hanging, with a link to a site.\ncell A1\tcell B1\ncell A2\tcell B2\n"
                 "Picture: \xEF\xBF\xBC after."}),
    FileStem<TextCase>);

struct InlineCase {
    const char* name;
    const char* rtf;
    const char* text;
};

class RtfReaderInline : public ::testing::TestWithParam<InlineCase> {};

TEST_P(RtfReaderInline, GivesTheText) {
    EXPECT_EQ(Read(GetParam().rtf)->toPlainText(), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtfReaderInline,
    ::testing::Values(
        InlineCase{"EscapedBraces", "{\\rtf1 a\\{b\\}c\\\\d}", "a{b}c\\d"},
        InlineCase{"UnicodeSkipsHexByte", "{\\rtf1\\uc1 x\\u233\\'e9y}", "xéy"},
        InlineCase{"UcZeroSkipsNothing", "{\\rtf1\\uc0 x\\u233 y}", "xéy"},
        InlineCase{"UnicodeSkipEndsAtGroup", "{\\rtf1\\uc2 {x\\u233?}y}", "xéy"},
        InlineCase{"DoubleByteWithoutFont", "{\\rtf1\\ansi\\ansicpg936 \\'d6\\'d0\\'ce\\'c4}", "中文"},
        InlineCase{"CyrillicFontCharset", "{\\rtf1{\\fonttbl{\\f0\\fcharset204 X;}}\\f0 \\'c0\\'e1}", "Аб"},
        InlineCase{"TrailingNulIgnored", "{\\rtf1 end\\par}\r\n\0", "end"},
        InlineCase{"DocumentEndingWithTwoParagraphMarks", "{\\rtf1 a\\par\\par}", "a\n"},
        InlineCase{"BackslashNewlineIsParagraph", "{\\rtf1 a\\\nb}", "a\nb"},
        InlineCase{"SpecialCharacters", "{\\rtf1 \\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote}",
                   "—–•‘’“”"},
        InlineCase{"HiddenTextNotShown", "{\\rtf1 a{\\v hidden}b}", "ab"},
        InlineCase{"UnknownWordsIgnored", "{\\rtf1\\unknownword42 a\\foo b}", "ab"},
        InlineCase{"BinaryInsideSkippedGroup", "{\\rtf1 a{\\*\\x \\bin3 }{}}b}", "ab"},
        InlineCase{"NonShpPictAloneIsShown", "{\\rtf1{\\nonshppict x}}", "x"},
        InlineCase{"LowerCaseSignature", "{\\RTF1 upper}", "upper"},
        InlineCase{"EmptyCellsKeepTheirTabs",
                   "{\\rtf1\\pard\\intbl A1\\cell\\cell C1\\cell D1\\cell\\row"
                   "\\pard\\intbl\\cell B2\\cell\\cell\\row\\pard\\intbl\\cell\\cell\\row after}",
                   "A1\t\tC1\tD1\n\tB2\t\n\t\nafter"},
        // The result's stored RTF keeps its cell; the paragraph after it owes no tab.
        InlineCase{"CellInsideAnObjectStaysInIt", "{\\rtf1{\\object{\\result{0\\cell}}}\\par x}", "0\nx"}),
    [](const ::testing::TestParamInfo<InlineCase>& info) { return std::string(info.param.name); });

struct RejectCase {
    const char* name;
    QByteArray data;
    const char* message;
};

class RtfReaderRejects : public ::testing::TestWithParam<RejectCase> {};

TEST_P(RtfReaderRejects, RaisesERtfError) {
    QTextDocument document;
    try {
        rtf::ReadRtf(GetParam().data, document);
        FAIL() << "no error";
    } catch (const rtf::ERtfError& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Damage, RtfReaderRejects,
    ::testing::Values(
        RejectCase{"PlainText", "hello", "The text is not RTF: it does not start with \"{\\rtf\""},
        RejectCase{"Empty", "", "The text is not RTF: it does not start with \"{\\rtf\""},
        RejectCase{"LeadingBlank", " {\\rtf1 x}", "The text is not RTF: it does not start with \"{\\rtf\""},
        RejectCase{"BinPastEnd", "{\\rtf1 {\\pict\\bin100 abc}}",
                   "Damaged RTF: \\bin100 at offset 13 runs past the end of the data"},
        RejectCase{"BinNegative", "{\\rtf1 \\bin-5 abc}",
                   "Damaged RTF: \\bin-5 at offset 7 runs past the end of the data"}),
    [](const ::testing::TestParamInfo<RejectCase>& info) { return std::string(info.param.name); });

// The brace-urtf signature is accepted only without a backslash, while the backslash-rtf form is
// matched in any case.
TEST(RtfReader, IsRtfAcceptsBothSignaturesInAnyCase) {
    EXPECT_TRUE(rtf::IsRtf("{\\rtf1"));
    EXPECT_TRUE(rtf::IsRtf("{\\RtF"));
    EXPECT_TRUE(rtf::IsRtf("{urtf1"));
    EXPECT_TRUE(rtf::IsRtf("{URTF"));
    EXPECT_FALSE(rtf::IsRtf("{\\rt"));
    EXPECT_FALSE(rtf::IsRtf("{\\urtf1"));
    EXPECT_FALSE(rtf::IsRtf("rtf"));
}

TEST(RtfReader, CharacterFormats) {
    auto doc = Read(Fixture("formatting.rtf"));
    const QTextCharFormat bold = FragmentWith(*doc, "bold").charFormat();
    EXPECT_EQ(bold.fontWeight(), QFont::Bold);
    EXPECT_EQ(bold.fontPointSize(), 14.0);
    EXPECT_EQ(bold.fontFamilies().toStringList(), QStringList{"Times New Roman"});
    EXPECT_TRUE(FragmentWith(*doc, "it").charFormat().fontItalic());
    EXPECT_TRUE(FragmentWith(*doc, "under").charFormat().fontUnderline());
    EXPECT_TRUE(FragmentWith(*doc, "gone").charFormat().fontStrikeOut());
    EXPECT_EQ(FragmentWith(*doc, "red").charFormat().foreground().color(), QColor(255, 0, 0));
    const QTextCharFormat small = FragmentWith(*doc, "small green").charFormat();
    EXPECT_EQ(small.foreground().color(), QColor(0, 128, 0));
    EXPECT_EQ(small.fontPointSize(), 8.0);
    EXPECT_EQ(small.fontFamilies().toStringList(), QStringList{"Arial"});
    // \plain and \cf0 give the automatic colour: no foreground at all.
    EXPECT_FALSE(FragmentWith(*doc, "nb").charFormat().hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_EQ(FragmentWith(*doc, "nb").charFormat().fontWeight(), QFont::Normal);
}

TEST(RtfReader, ParagraphFormats) {
    auto doc = Read(Fixture("formatting.rtf"));
    // Twips become pixels at 96 / 1440, so \sb120 gives 120 × 96 / 1440 = 8 and \fi-360 gives -24.
    const QTextBlockFormat first = doc->begin().blockFormat();
    EXPECT_EQ(first.alignment(), Qt::AlignHCenter);
    EXPECT_EQ(first.topMargin(), 8.0);      // \sb120
    EXPECT_EQ(first.bottomMargin(), 16.0);  // \sa240
    const QTextBlockFormat second = doc->begin().next().blockFormat();
    EXPECT_EQ(second.leftMargin(), 48.0);   // \li720
    EXPECT_EQ(second.rightMargin(), 24.0);  // \ri360
    EXPECT_EQ(second.textIndent(), -24.0);  // \fi-360
    ASSERT_EQ(second.tabPositions().size(), 2);
    EXPECT_EQ(second.tabPositions().at(0).position, 96.0);
    EXPECT_EQ(second.tabPositions().at(1).position, 192.0);
}

TEST(RtfReader, ListAndTableParagraphsKeepIndents) {
    auto list = Read(Fixture("list.rtf"));
    QTextBlock block = list->begin();
    EXPECT_EQ(block.blockFormat().leftMargin(), 48.0);
    EXPECT_EQ(block.blockFormat().textIndent(), -24.0);
    EXPECT_EQ(block.next().blockFormat().leftMargin(), 48.0);
    EXPECT_EQ(block.next().next().blockFormat().leftMargin(), 96.0);

    auto pandoc = Read(Fixture("pandoc_lists_quotes.rtf"));
    std::vector<double> indents;
    for (QTextBlock b = pandoc->begin(); b.isValid(); b = b.next()) indents.push_back(b.blockFormat().leftMargin());
    // One left margin per block, in steps of 24 pixels (360 twips); quotes and nested list items
    // share the same scale.
    const std::vector<double> expected = {0, 0, 24, 48, 72, 48, 24, 24, 24, 48, 48, 96, 0};
    EXPECT_EQ(indents, expected);

    auto office = Read(Fixture("libreoffice_writer.rtf"));
    EXPECT_EQ(office->findBlockByNumber(1).blockFormat().leftMargin(), 48.0);
    EXPECT_EQ(office->findBlockByNumber(2).blockFormat().leftMargin(), 96.0);
    EXPECT_EQ(office->findBlockByNumber(2).blockFormat().textIndent(), -24.0);
}

struct LinkCase {
    const char* file;
    const char* text;
    const char* target;
};

class RtfReaderLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(RtfReaderLinks, MarksHyperlinkFields) {
    auto doc = Read(Fixture(GetParam().file));
    const QTextFragment fragment = FragmentWith(*doc, GetParam().text);
    ASSERT_TRUE(fragment.isValid());
    const QTextCharFormat format = fragment.charFormat();
    EXPECT_TRUE(format.isAnchor());
    EXPECT_EQ(format.anchorHref(), QString::fromUtf8(GetParam().target));
    // A link read from an RTF field carries kIsHyperlinkField, and never kIsDetectedUrl.
    EXPECT_TRUE(format.boolProperty(rtf::kIsHyperlinkField));
    EXPECT_FALSE(format.hasProperty(rtf::kIsDetectedUrl));
}

INSTANTIATE_TEST_SUITE_P(
    BothForms, RtfReaderLinks,
    ::testing::Values(LinkCase{"hyperlink_written.rtf", "the site", "http://example.org/a?b=1"},
                      LinkCase{"hyperlink_pasted.rtf", "pasted", "https://example.com/x"},
                      LinkCase{"hyperlink_pasted.rtf", "here", "#anchor"},
                      LinkCase{"pandoc_lists_quotes.rtf", "link", "https://example.org/page"},
                      LinkCase{"libreoffice_writer.rtf", "link to a site", "https://example.org/lo"}));

TEST(RtfReader, NonHyperlinkFieldResultIsPlainText) {
    auto doc = Read(Fixture("hyperlink_pasted.rtf"));
    const QTextCharFormat format = FragmentWith(*doc, "7").charFormat();
    EXPECT_FALSE(format.isAnchor());
    EXPECT_FALSE(format.hasProperty(rtf::kIsHyperlinkField));
}

TEST(RtfReader, HyperlinkTargetUnescapesFieldQuoting) {
    auto doc = Read("{\\rtf1 {\\field{\\*\\fldinst{HYPERLINK \"C:\\\\\\\\dir\\\\\"q\\\\\" x\"}}{\\fldrslt{\\ul f}}}}");
    EXPECT_EQ(FragmentWith(*doc, "f").charFormat().anchorHref(), QString("C:\\dir\"q\" x"));
}

struct PictureCase {
    const char* file;
    rtf::PictureKind kind;
    // width and height come from the RTF sizes, while pixelsW and pixelsH are the decoded image's
    // own size.
    double width, height;     // displayed size in pixels
    int pixelsW, pixelsH;     // decoded image
    QRgb pixel;               // colour of pixel (0, 0)
};

class RtfReaderPictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(RtfReaderPictures, DecodesAndKeepsTheBytes) {
    const PictureCase& c = GetParam();
    const QByteArray data = Fixture(c.file);
    auto doc = Read(data);
    const auto images = Images(*doc);
    ASSERT_EQ(images.size(), 1u);
    const QTextImageFormat& f = images.front();
    EXPECT_EQ(f.intProperty(rtf::kPictureKind), int(c.kind));
    EXPECT_DOUBLE_EQ(f.width(), c.width);
    EXPECT_DOUBLE_EQ(f.height(), c.height);
    // The original bytes are kept: their hex digits are in the fixture.
    const QByteArray bytes = f.property(rtf::kPictureBytes).toByteArray();
    ASSERT_FALSE(bytes.isEmpty());
    // Hex picture data may be wrapped over several lines, so line breaks are removed before the
    // search. toHex gives lower case, so the fixture's digits must be lower case too.
    QByteArray compact = data;
    compact.replace("\r", "").replace("\n", "");
    EXPECT_TRUE(compact.contains(bytes.toHex()));
    // The decoded image is stored as a document resource under the image format's name.
    const QImage image = doc->resource(QTextDocument::ImageResource, QUrl(f.name())).value<QImage>();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(c.pixelsW, c.pixelsH));
    // Only red, green and blue are compared; the alpha byte is masked off.
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, c.pixel & 0xFFFFFF);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RtfReaderPictures,
    ::testing::Values(
        // goal 120 x 90 twips
        PictureCase{"picture_png.rtf", rtf::PictureKind::Png, 8, 6, 4, 3, qRgb(255, 0, 0)},
        // natural 5 x 2 px, scaled 200 % x 50 %
        PictureCase{"picture_jpeg.rtf", rtf::PictureKind::Jpeg, 10, 1, 5, 2, qRgb(0, 0, 254)},
        PictureCase{"picture_dib.rtf", rtf::PictureKind::Dib, 3, 2, 3, 2, qRgb(0, 255, 0)},
        // 1440 x 720 twips = 96 x 48 px placeholder
        PictureCase{"picture_wmf.rtf", rtf::PictureKind::Wmf, 96, 48, 96, 48, qRgb(0x80, 0x80, 0x80)},
        // the \shppict png, not the \nonshppict metafile
        PictureCase{"shppict.rtf", rtf::PictureKind::Png, 4, 3, 4, 3, qRgb(255, 0, 0)},
        PictureCase{"libreoffice_writer.rtf", rtf::PictureKind::Png, 48, 24, 16, 8, qRgb(255, 165, 0)}),
    FileStem<PictureCase>);

TEST(RtfReader, DeviceDependentBitmap) {
    // 2 x 2, 24 bits, rows of 8 bytes: blue, red / white, black.
    auto doc = Read("{\\rtf1{\\pict\\wbitmap0\\picw2\\pich2\\wbmbitspixel24\\wbmplanes1\\wbmwidthbytes8 "
                    "ff00000000ff0000ffffff0000000000}}");
    const auto images = Images(*doc);
    ASSERT_EQ(images.size(), 1u);
    const QImage image = doc->resource(QTextDocument::ImageResource, QUrl(images[0].name())).value<QImage>();
    ASSERT_EQ(image.size(), QSize(2, 2));
    // Bitmap bytes run blue, green, red, so ff0000 is blue and 0000ff is red.
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, qRgb(0, 0, 255) & 0xFFFFFF);
    EXPECT_EQ(image.pixel(1, 0) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(image.pixel(0, 1) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(RtfReader, BinaryPictureData) {
    const QByteArray png = QByteArray::fromHex(
        "89504e470d0a1a0a0000000d49484452000000040000000301030000008e3a3c8500000003504c5445ff000019e209370000000b"
        "4944415408d763600001000006000166f4c96c0000000049454e44ae426082");
    // The \bin count is the PNG's exact length, and the single space after it is the control
    // word's delimiter, not data.
    QByteArray rtf = "{\\rtf1{\\pict\\pngblip\\bin" + QByteArray::number(png.size()) + " " + png + "}}";
    auto doc = Read(rtf);
    const auto images = Images(*doc);
    ASSERT_EQ(images.size(), 1u);
    // The kept bytes must equal the binary data byte for byte.
    EXPECT_EQ(images[0].property(rtf::kPictureBytes).toByteArray(), png);
}

TEST(RtfReader, UndecodablePictureGetsPlaceholderOfItsSize) {
    auto doc = Read("{\\rtf1{\\pict\\pngblip\\picw10\\pich10\\picwgoal300\\pichgoal150 0102030405}}");
    const auto images = Images(*doc);
    ASSERT_EQ(images.size(), 1u);
    // The bytes cannot be decoded, so the placeholder takes the goal size: 300 twips × 96 / 1440 =
    // 20 and 150 gives 10.
    EXPECT_EQ(images[0].width(), 20.0);
    EXPECT_EQ(images[0].height(), 10.0);
}

TEST(RtfReader, HugeJpegDimensionsAreNotDecoded) {
    // A JPEG header claiming 65500 x 65500 pixels: no allocation, a placeholder instead.
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::red);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(small.save(&buffer, "JPEG"));
    }
    const qsizetype sof = jpeg.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    // In a JPEG SOF0 segment the bytes after the FF C0 marker are a two-byte length, a precision
    // byte, a two-byte height and a two-byte width. Both sizes become 0xFFDC, which is 65500.
    jpeg[sof + 5] = '\xFF'; jpeg[sof + 6] = '\xDC';
    jpeg[sof + 7] = '\xFF'; jpeg[sof + 8] = '\xDC';
    auto doc = Read("{\\rtf1{\\pict\\jpegblip\\picwgoal150\\pichgoal150 " + jpeg.toHex() + "}}");
    const auto images = Images(*doc);
    ASSERT_EQ(images.size(), 1u);
    const QImage image = doc->resource(QTextDocument::ImageResource, QUrl(images[0].name())).value<QImage>();
    // The placeholder takes the 150-twip goal, which is 10 pixels on each side.
    EXPECT_EQ(image.size(), QSize(10, 10));
}

TEST(RtfReader, ObjectsShowTheirResultAndKeepTheGroup) {
    auto doc = Read(Fixture("object.rtf"));
    const auto images = Images(*doc);
    ASSERT_EQ(images.size(), 1u);
    // kObjectRtf holds the object's whole group, line breaks removed.
    const QByteArray kept = images[0].property(rtf::kObjectRtf).toByteArray();
    EXPECT_TRUE(kept.startsWith("{\\object\\objemb{\\*\\objclass Paint.Picture}\\objw45\\objh30{\\*\\objdata 0105"));
    EXPECT_TRUE(kept.endsWith("}}}"));
    EXPECT_FALSE(kept.contains('\r'));
    EXPECT_EQ(images[0].intProperty(rtf::kPictureKind), int(rtf::PictureKind::Dib));

    // The object without a result is one U+FFFC carrying the kept group.
    int marks = 0;
    for (const QTextFragment& f : rtf_test::Fragments(*doc)) {
        // Skips the image and any fragment that carries no kept object group.
        if (f.charFormat().isImageFormat() || !f.charFormat().hasProperty(rtf::kObjectRtf)) continue;
        ++marks;
        EXPECT_EQ(f.text(), QString(QChar::ObjectReplacementCharacter));
        EXPECT_EQ(f.charFormat().property(rtf::kObjectRtf).toByteArray(), "{\\object\\objemb\\objw10\\objh10{\\*\\objdata 0105}}");
        // Each object gets its own kObjectId, so the image and the marker differ.
        EXPECT_NE(f.charFormat().intProperty(rtf::kObjectId), images[0].intProperty(rtf::kObjectId));
    }
    EXPECT_EQ(marks, 1);
}

TEST(RtfReader, ObjectResultStaysInOneParagraph) {
    // The \par inside \result must not start a new block: one block holds the whole text.
    auto doc = Read("{\\rtf1 a{\\object{\\*\\objdata 00}{\\result x\\par y}}b}");
    EXPECT_EQ(doc->blockCount(), 1);
    EXPECT_EQ(doc->toPlainText(), "ax\nyb");
}

TEST(RtfReader, SelectionKeepsTheFinalParagraphBreak) {
    QTextDocument doc;
    doc.setPlainText("AB");
    QTextCursor cursor(&doc);
    cursor.setPosition(1);
    rtf::ReadOptions options;
    options.selection = true;
    // With options.selection the final \par is kept and splits "AB" at the cursor. This differs
    // from a whole document, where one trailing paragraph mark adds no break.
    rtf::ReadRtf("{\\rtf1 x\\par}", cursor, options);
    EXPECT_EQ(doc.toPlainText(), "Ax\nB");
}

TEST(RtfReader, ReplacesTheSelection) {
    QTextDocument doc;
    doc.setPlainText("A123B");
    QTextCursor cursor(&doc);
    cursor.setPosition(1);
    // The anchor at 1 and the position at 4 select "123", which the read replaces.
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    rtf::ReadOptions options;
    options.selection = true;
    rtf::ReadRtf("{\\rtf1 {\\b x}}", cursor, options);
    EXPECT_EQ(doc.toPlainText(), "AxB");
}

TEST(RtfReader, DeepNestingIsReadWithoutRecursion) {
    const int depth = 100000;
    // 100000 nested groups; a parser that used one call per group could run out of stack at this
    // depth.
    QByteArray rtf = "{\\rtf1 " + QByteArray(depth, '{') + "deep" + QByteArray(depth, '}') + "}";
    EXPECT_EQ(Read(rtf)->toPlainText(), "deep");
}

// Reads the RTF into `document` and answers how far the process's peak resident
// size rose above what was resident just before.
testing_support::Peak ReadMeasuringPeak(const QByteArray& rtf, std::unique_ptr<QTextDocument>& document) {
    const testing_support::Peak peak = testing_support::PeakGrowth([&] { document = Read(rtf); });
    // Prints the sizes only when the platform could measure the peak.
    if (peak.Measured()) std::cout << "input " << rtf.size() << " bytes, peak growth " << peak.bytes << " bytes\n";
    return peak;
}

struct MemoryCase {
    const char* name;
    // The input is built by a function, so each multi-megabyte string exists only while its case
    // runs.
    QByteArray (*rtf)();
    const char* text;
    const char* bold;   // fragments that must be bold, '|' between them
    const char* plain;  // fragments that must not be
};

class RtfNestingMemory : public ::testing::TestWithParam<MemoryCase> {};

// Memory follows the input, not the nesting: a group that changes nothing costs no
// memory of its own, one that changes a flag a few bytes, never a copy of the whole
// formatting state per level.
TEST_P(RtfNestingMemory, StaysUnderFiveTimesTheInput) {
    const MemoryCase& c = GetParam();
    const QByteArray rtf = c.rtf();
    std::unique_ptr<QTextDocument> document;
    const testing_support::Peak peak = ReadMeasuringPeak(rtf, document);
    EXPECT_EQ(document->toPlainText(), c.text);
    for (const QString& t : QString(c.bold).split('|'))
        EXPECT_TRUE(FragmentWith(*document, t).charFormat().fontWeight() == QFont::Bold) << t.toStdString();
    for (const QString& t : QString(c.plain).split('|'))
        EXPECT_FALSE(FragmentWith(*document, t).charFormat().fontWeight() == QFont::Bold) << t.toStdString();
    // Text and formatting are checked even where the peak cannot be measured; only the memory
    // bound is skipped.
    if (!peak.Measured()) GTEST_SKIP() << peak.whyNot;
    // For BraceBomb the input is about 8 MiB, so peak growth must stay under about 40 MiB.
    EXPECT_LT(peak.bytes, 5 * static_cast<int64_t>(rtf.size()));
}

QByteArray BraceBomb() {
    const int depth = 4 * 1024 * 1024;
    // 4 Mi opening and closing braces inside one bold group; " bold" after them is still in that
    // group.
    return "{\\rtf1 {\\b " + QByteArray(depth, '{') + "deep" + QByteArray(depth, '}') + " bold} plain}";
}

// The innermost group (an odd one) is not bold; the first group is.
QByteArray AlternatingBold() {
    const int depth = 1024 * 1024;
    QByteArray rtf = "{\\rtf1 ";
    for (int i = 0; i < depth; ++i) rtf += i % 2 == 0 ? "{\\b " : "{\\b0 ";
    // Only depth - 1 groups are closed, so the first "{\b" group is still open for "out", and the
    // next "}" ends it before " plain". The innermost group has index depth - 1, which is odd and
    // so is \b0, leaving "deep" not bold.
    return rtf + "deep" + QByteArray(depth - 1, '}') + "out} plain}";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtfNestingMemory,
    ::testing::Values(MemoryCase{"BraceBomb", BraceBomb, "deep bold plain", "deep bold", " plain"},
                      MemoryCase{"AlternatingBold", AlternatingBold, "deepout plain", "out", "deep| plain"}),
    [](const ::testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.name); });

// A list paragraph's label (\listtext, or \pntext in the older form) stays text of
// the paragraph, marked as the label; the paragraph's own text is not.
TEST(RtfReader, ListLabelsAreMarked) {
    const auto document = Read(
        "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset2 Symbol;}}"
        "\\pard\\li720{\\listtext\\pard\\plain\\f1 \\'b7\\tab}One\\par"
        "\\pard\\li720{\\pntext 2.\\tab}{\\*\\pn\\pnlvlbody{\\pntxta .}}{\\b Two}\\par}");
    EXPECT_EQ(document->toPlainText(), QString::fromUtf8("\u00B7\tOne\n2.\tTwo"));
    QStringList labels, text;
    for (const QTextFragment& f : rtf_test::Fragments(*document))
        (f.charFormat().boolProperty(rtf::kListLabel) ? labels : text) << f.text();
    EXPECT_EQ(labels, QStringList({QString::fromUtf8("\u00B7\t"), "2.\t"}));
    EXPECT_EQ(text, QStringList({"One", "Two"}));
    EXPECT_TRUE(FragmentWith(*document, "Two").charFormat().fontWeight() == QFont::Bold);
}

struct NestedCase {
    const char* name;
    const char* rtf;
    const char* bold;    // the fragments that must be bold, '|' between them
    const char* italic;  // the fragments that must be italic
    const char* text;
};

class RtfNestedGroups : public ::testing::TestWithParam<NestedCase> {};

// Formatting opened, changed and closed at every depth of repeated groups.
TEST_P(RtfNestedGroups, KeepEachGroupsFormatting) {
    const NestedCase& c = GetParam();
    const auto document = Read(c.rtf);
    EXPECT_EQ(document->toPlainText(), QString::fromUtf8(c.text));
    const QStringList bold = QString::fromUtf8(c.bold).split('|', Qt::SkipEmptyParts);
    const QStringList italic = QString::fromUtf8(c.italic).split('|', Qt::SkipEmptyParts);
    for (const QTextFragment& f : rtf_test::Fragments(*document)) {
        const QString t = f.text();
        // Every fragment is compared, so any fragment not listed must be neither bold nor italic.
        EXPECT_EQ(f.charFormat().fontWeight() == QFont::Bold, bold.contains(t)) << t.toStdString();
        EXPECT_EQ(f.charFormat().fontItalic(), italic.contains(t)) << t.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtfNestedGroups,
    ::testing::Values(
        NestedCase{"ChangeInsideRepeats", "{\\rtf1 {{{{\\b B}{{{I}}}}}}x}", "B", "", "BIx"},
        NestedCase{"ChangeAfterInnerGroupsClose", "{\\rtf1 {{{a}{{}}\\i I}}z}", "", "I", "aIz"},
        NestedCase{"RepeatsOfAChangedGroup", "{\\rtf1 {\\b {{{{B}}}}\\i {{{BI}}}}n}", "B|BI", "BI", "BBIn"},
        NestedCase{"PlainInsideRepeatsOfBold", "{\\rtf1 \\b {{{{\\plain p}}}b}}", "b", "", "pb"},
        NestedCase{"UnclosedRepeats", "{\\rtf1 {\\i {{{{i", "", "i", "i"},
        NestedCase{"DestinationAfterRepeats", "{\\rtf1 {{{{\\*\\unknown gone}{\\b B}}}}}", "B", "", "B"},
        NestedCase{"AlternatingBold", "{\\rtf1 {\\b a{\\b0 b{\\b c}d}e}f}", "a|c|e", "", "abcdef"},
        NestedCase{"PlainUndoneAtGroupEnd", "{\\rtf1 \\b\\i {x{\\plain y}z}}", "x|z", "x|z", "xyz"},
        NestedCase{"UnicodeSkipPerGroup", "{\\rtf1 {\\uc2 {{{\\u233 xxy}}}\\u233 xxz}\\u233 xw}", "", "", "\xC3\xA9y\xC3\xA9z\xC3\xA9w"}),
    [](const ::testing::TestParamInfo<NestedCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

struct TargetCase {
    const char* name;
    const char* instruction;  // field code after RTF decoding
    const char* target;
};

class RtfHyperlinkTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(RtfHyperlinkTarget, ParsesTheFieldCode) {
    EXPECT_EQ(rtf::HyperlinkTarget(QString::fromUtf8(GetParam().instruction)), QString::fromUtf8(GetParam().target));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtfHyperlinkTarget,
    ::testing::Values(TargetCase{"Written", "HYPERLINK \"http://a/b\"", "http://a/b"},
                      TargetCase{"PastedWithTooltip", " HYPERLINK \"http://a/b\" \\o \"tip\" ", "http://a/b"},
                      TargetCase{"AnchorOnly", "HYPERLINK \\l \"part\"", "#part"},
                      TargetCase{"TargetAndAnchor", "hyperlink \"doc.htm\" \\l \"part\"", "doc.htm#part"},
                      TargetCase{"Unquoted", "HYPERLINK http://a/b", "http://a/b"},
                      TargetCase{"QuotedBackslashL", "HYPERLINK \"\\\\l\"", "\\l"},
                      TargetCase{"EscapedQuote", "HYPERLINK \"a\\\"b\"", "a\"b"},
                      TargetCase{"OtherField", "PAGE", ""},
                      TargetCase{"QuotedKeyword", "\"HYPERLINK\" \"x\"", ""},
                      TargetCase{"NoTarget", "HYPERLINK", ""}),
    [](const ::testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

}  // namespace
