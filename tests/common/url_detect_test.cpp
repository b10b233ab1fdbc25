/*
 * Tests URL detection on plain strings and in a QTextDocument. DetectUrls returns start and length
 * pairs, and Found turns them into the matched text so the table cases can compare strings. The
 * document test checks that ApplyUrlDetection marks character formats with kIsDetectedUrl, leaves
 * hyperlink-field runs alone, drops a mark once an edit breaks the address, and that
 * ClearUrlDetection removes the marks. A last test feeds very long inputs to check that the work
 * stays linear.
 */
#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>

#include "common/url_detect.h"
#include "platform/rtf/rtf.h"

namespace {

using common::DetectUrls;

struct UrlCase {
    const char* name;
    const char* text;
    std::vector<const char*> found;
};

// Uses mid() with each start and length, so a wrong offset shows up as wrong text in the failure
// output.
std::vector<std::string> Found(const QString& text) {
    std::vector<std::string> out;
    for (const auto& url : DetectUrls(text)) out.push_back(text.mid(url.start, url.length).toStdString());
    return out;
}

class UrlDetectTable : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlDetectTable, FindsTheAddresses) {
    const UrlCase& c = GetParam();
    std::vector<std::string> expected(c.found.begin(), c.found.end());
    EXPECT_EQ(Found(QString::fromUtf8(c.text)), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, UrlDetectTable,
    ::testing::Values(
        UrlCase{"plain_http", "see http://example.com/a?b=1 now", {"http://example.com/a?b=1"}},
        UrlCase{"https_upper", "HTTPS://Example.com/X", {"HTTPS://Example.com/X"}},
        UrlCase{"ftp", "get ftp://host/file.zip", {"ftp://host/file.zip"}},
        UrlCase{"mailto", "write mailto:me@example.com.", {"mailto:me@example.com"}},
        UrlCase{"file", "open file:///tmp/x.txt", {"file:///tmp/x.txt"}},
        UrlCase{"www", "visit www.example.com, then", {"www.example.com"}},
        UrlCase{"www_alone", "www. is not one", {}},
        UrlCase{"scheme_alone", "http:// and mailto: alone", {}},
        UrlCase{"inside_word", "xhttp://a.b and awww.b.c", {}},
        UrlCase{"trailing_punct", "(see http://a.com/x).", {"http://a.com/x"}},
        UrlCase{"balanced_paren", "http://en.wiki/Foo_(bar) end", {"http://en.wiki/Foo_(bar)"}},
        UrlCase{"angle_quotes", "<http://a.com/> \"www.b.org\"", {"http://a.com/", "www.b.org"}},
        UrlCase{"two", "http://a.com http://b.com", {"http://a.com", "http://b.com"}},
        UrlCase{"no_scheme", "example.com and user@example.com", {}},
        UrlCase{"unicode_path", "http://exämple.de/ü ok", {"http://exämple.de/ü"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UrlDetectDocument, MarksRunsAndClearsThemWithoutTouchingHyperlinkFields) {
    QTextDocument doc;
    QTextCursor cursor(&doc);
    cursor.insertText(QStringLiteral("go to www.a.com or "));
    QTextCharFormat field;
    field.setProperty(platform::rtf::kIsHyperlinkField, true);
    field.setAnchorHref(QStringLiteral("http://b.com"));
    cursor.insertText(QStringLiteral("here"), field);

    // Returns 1: only the typed address is counted, not the existing field.
    EXPECT_EQ(common::ApplyUrlDetection(&doc), 1);
    // Reads the format at position+1 because QTextCursor::charFormat gives the format of the
    // character just before the cursor.
    auto markedAt = [&](int position) {
        QTextCursor c(&doc);
        c.setPosition(position + 1);
        return c.charFormat().boolProperty(platform::rtf::kIsDetectedUrl);
    };
    auto fieldAt = [&](int position) {
        QTextCursor c(&doc);
        c.setPosition(position + 1);
        return c.charFormat().boolProperty(platform::rtf::kIsHyperlinkField);
    };
    EXPECT_FALSE(markedAt(5));
    EXPECT_TRUE(markedAt(6));
    EXPECT_TRUE(markedAt(14));
    EXPECT_FALSE(markedAt(15));
    EXPECT_FALSE(markedAt(20));
    EXPECT_TRUE(fieldAt(20));

    // Edited so that it is no address any more: the mark goes.
    QTextCursor edit(&doc);
    // Inserting "x" at 6 gives "xwww.a.com", which starts inside a word, so the mark on the
    // shifted w at 8 must go.
    edit.setPosition(6);
    edit.insertText(QStringLiteral("x"));
    common::ApplyUrlDetection(&doc);
    EXPECT_FALSE(markedAt(8));

    // Prepending 13 characters shifts everything, and position 3 lies inside the new http address.
    cursor.setPosition(0);
    cursor.insertText(QStringLiteral("http://c.org "));
    common::ApplyUrlDetection(&doc);
    EXPECT_TRUE(markedAt(3));
    common::ClearUrlDetection(&doc);
    EXPECT_FALSE(markedAt(3));
    // characterCount includes the closing paragraph separator, so count minus 3 still lands inside
    // "here", whose field flag ClearUrlDetection must keep.
    EXPECT_TRUE(fieldAt(int(doc.characterCount()) - 3));
}

}  // namespace

namespace {

TEST(UrlDetectHostile, LongTailsAndManyPrefixesStayLinear) {
    // Quadratic work here would take minutes; linear work takes milliseconds.
    const QString brackets = QStringLiteral("http://a.com/x") + QString(200000, u')');
    EXPECT_EQ(DetectUrls(brackets), (std::vector<common::DetectedUrl>{{0, 14}}));
    QString prefixes;
    for (int i = 0; i < 50000; ++i) prefixes += QStringLiteral("http:// ");
    EXPECT_TRUE(DetectUrls(prefixes).empty());
}

}  // namespace
