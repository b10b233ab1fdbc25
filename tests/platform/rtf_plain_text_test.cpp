/*
 * Checks the plain-text side of the RTF code: DecodePlainText turns bytes into a QString,
 * ReadPlainText inserts text at a QTextCursor, and WritePlainText turns a document or a selection
 * back into bytes. The decode table shows that CR, LF, CRLF and LFCR each count as one break, that
 * a NUL ends the text, that ANSI bytes are read through the given code page, and that UTF-16 input
 * drops a trailing odd byte. Writing joins blocks and line separators with CRLF and puts '?' for
 * characters the code page lacks.
 */
#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

#include "platform/rtf/rtf.h"

namespace rtf = platform::rtf;

namespace {

struct DecodeCase {
    const char* name;
    QByteArray data;
    bool unicode;
    int codePage;
    const char16_t* text;
};

class PlainTextDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(PlainTextDecode, GivesTheText) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(rtf::DecodePlainText(c.data, c.unicode, c.codePage), QString::fromUtf16(c.text));
}

// Builds the raw UTF-16 bytes of `units` code units, so a string with an embedded NUL keeps its
// full length: Utf16(u"ab\0cd", 5) is 10 bytes.
QByteArray Utf16(const char16_t* text, qsizetype units) {
    return QByteArray(reinterpret_cast<const char*>(text), units * 2);  // little-endian host
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlainTextDecode,
    ::testing::Values(
        DecodeCase{"CrLf", "a\r\nb", false, 1252, u"a\nb"},
        DecodeCase{"LfCr", "a\n\rb", false, 1252, u"a\nb"},
        DecodeCase{"LoneCr", "a\rb", false, 1252, u"a\nb"},
        DecodeCase{"LoneLf", "a\nb", false, 1252, u"a\nb"},
        DecodeCase{"CrLfCr", "a\r\n\rb", false, 1252, u"a\n\nb"},
        DecodeCase{"TwoCrLf", "a\r\n\r\nb", false, 1252, u"a\n\nb"},
        DecodeCase{"NulEnds", QByteArray("ab\0cd", 5), false, 1252, u"ab"},
        DecodeCase{"Ansi1252", "caf\xe9 \x80", false, 1252, u"caf\u00e9 \u20ac"},
        DecodeCase{"Ansi1251", "\xc0\xe1", false, 1251, u"\u0410\u0431"},
        DecodeCase{"AnsiDoubleByte", "\x82\xa0", false, 932, u"\u3042"},
        DecodeCase{"Unicode", Utf16(u"\u4e2d\r\nx", 4), true, 1252, u"\u4e2d\nx"},
        DecodeCase{"UnicodeNulEnds", Utf16(u"ab\0cd", 5), true, 1252, u"ab"},
        DecodeCase{"UnicodeOddByteDropped", Utf16(u"ab", 2) + "x", true, 1252, u"ab"}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(PlainText, ReadInsertsParagraphsAtTheCursor) {
    QTextDocument document;
    document.setPlainText("[]");
    QTextCursor cursor(&document);
    cursor.setPosition(1);
    // The cursor sits between the brackets, and the CR splits the inserted text into two blocks
    // there.
    rtf::ReadPlainText("one\rtwo", cursor, false);
    EXPECT_EQ(document.blockCount(), 2);
    EXPECT_EQ(document.toPlainText(), "[one\ntwo]");
}

TEST(PlainText, WriteJoinsParagraphsAndLinesWithCrLf) {
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(QString::fromUtf16(u"caf\u00e9\u2028\u03a9"));
    cursor.insertBlock();
    QTextImageFormat picture;
    picture.setName("x");
    cursor.insertImage(picture);
    cursor.insertText("end");
    // The image adds nothing, and both U+2028 and the block end become CRLF. Code page 1252 has no
    // byte for the omega, so it becomes '?'; 1253 has the omega but lacks é.
    EXPECT_EQ(rtf::WritePlainText(document, false), QByteArray("caf\xe9\r\n?\r\nend"));
    EXPECT_EQ(rtf::WritePlainText(document, true), Utf16(u"caf\u00e9\r\n\u03a9\r\nend", 12));
    EXPECT_EQ(rtf::WritePlainText(document, false, 1253), QByteArray("caf?\r\n\xd9\r\nend"));
}

TEST(PlainText, WriteSelection) {
    QTextDocument document;
    document.setPlainText("first\nsecond");
    QTextCursor cursor(&document);
    cursor.setPosition(3);
    cursor.setPosition(9, QTextCursor::KeepAnchor);
    // Positions 3 to 9 cover "st", the block break at 5 and "sec".
    EXPECT_EQ(rtf::WritePlainText(cursor, false), QByteArray("st\r\nsec"));
}

}  // namespace
