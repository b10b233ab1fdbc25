/*
 * Exercises the rich edit control TMyRxRichEdit through its public API and a few protected
 * QTextEdit hooks. Areas covered: version choice, caret and selection hiding, stream loading and
 * saving, zoom, line access, find, link detection and clicking, text and paragraph attributes,
 * paste and drop policy, undo suspension, copying and resize requests. Most tests build a fresh
 * control, load content through Lines() or LoadFromBytes, and read results back through the
 * control's accessors or the underlying QTextDocument. Tests that depend on layout, painting or
 * hit-testing show or size the widget first. Those checking detection, notices or resize requests
 * call QApplication::processEvents, because these take effect only after the edit that triggers
 * them.
 */
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <cmath>
#include <vector>

#include "common/rich_edit.h"
#include "common/rich_edit_version.h"
#include "platform/rtf/rtf.h"
#include "support/temp_dir.h"

namespace {

using namespace common;

// ---- version ----

struct VersionCase {
    const char* name;
    bool newest;
    const char* newestVersion;
    bool middle;
    const char* middleVersion;
    int expected;
};

class RichEditVersionTable : public ::testing::TestWithParam<VersionCase> {};

TEST_P(RichEditVersionTable, Chooses) {
    const auto& c = GetParam();
    // ChooseRichEditVersion takes, for two libraries, whether each is present and its version
    // text.
    EXPECT_EQ(ChooseRichEditVersion(c.newest, c.newestVersion, c.middle, c.middleVersion), c.expected);
}

// With the newest library, the version text decides: 5.41 and 6.1 give 5; 6.2, 7.5 and 10.0 give
// 7; an empty version gives 5. With only the middle library: 5.0 gives 2, 5.30 and 5.31 give 3,
// and any other text gives 4. With neither library the result is 1.
INSTANTIATE_TEST_SUITE_P(
    Table, RichEditVersionTable,
    ::testing::Values(VersionCase{"newest_5_41", true, "5.41.15.1515", false, "", 5},
                      VersionCase{"newest_6_1", true, "6.1.7601.17514", false, "", 5},
                      VersionCase{"newest_6_2", true, "6.2.9200.16384", false, "", 7},
                      VersionCase{"newest_7_5", true, "7.5", false, "", 7},
                      VersionCase{"newest_10", true, "10.0.19041.1", false, "", 7},
                      VersionCase{"newest_unreadable", true, "", false, "", 5},
                      VersionCase{"middle_5_30", false, "", true, "5.30.23.1230", 3},
                      VersionCase{"middle_5_0", false, "", true, "5.0.150.0", 2},
                      VersionCase{"middle_5_31", false, "", true, "5.31.23.1224", 3},
                      VersionCase{"middle_other", false, "", true, "5.40.11.2210", 4},
                      VersionCase{"none", false, "", false, "", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike the table, the real control reports 7 and a version text starting "10.0 (".
TEST(RichEdit, ReportsVersionSeven) {
    TMyRxRichEdit edit;
    EXPECT_EQ(edit.GetRichEditVersion(), 7);
    EXPECT_TRUE(edit.IsUnicodeRichEdit());
    EXPECT_TRUE(GetRichEditVersionText().startsWith(QStringLiteral("10.0 (")));
}

// A read-only text with HideCaret shows no caret, however it got the focus; an
// editable one, or one without HideCaret, does.
TEST(RichEdit, HideCaretHidesTheCaretOfReadOnlyTextOnly) {
    // A cursorWidth of 0 is how a hidden caret shows. The steps walk every pairing of read-only
    // and HideCaret, and in both orders of setting them.
    TMyRxRichEdit edit;
    EXPECT_GT(edit.cursorWidth(), 0);
    edit.SetHideCaret(true);
    EXPECT_GT(edit.cursorWidth(), 0);  // still editable
    edit.SetReadOnly(true);
    EXPECT_EQ(edit.cursorWidth(), 0);
    edit.SetHideCaret(false);
    EXPECT_GT(edit.cursorWidth(), 0);
    edit.SetHideCaret(true);
    edit.SetReadOnly(false);
    EXPECT_GT(edit.cursorWidth(), 0);
}

// ---- streaming ----

TEST(RichEditStream, RichLoadFallsBackToText) {
    TMyRxRichEdit edit;
    // sfRichText is requested but the bytes are not RTF, so the load falls back to plain text, and
    // the CRLF splits it into two lines.
    edit.Lines().Format = TRichStreamFormat::sfRichText;
    edit.Lines().LoadFromBytes("plain words\r\nsecond");
    EXPECT_EQ(edit.Lines().ToStringList(), (QStringList{QStringLiteral("plain words"), QStringLiteral("second")}));
}

TEST(RichEditStream, LoadsRtfAndWritesItBack) {
    TMyRxRichEdit edit;
    // The bold group loads as bold characters: selecting the first character reads fsBold back,
    // and saving produces RTF again.
    edit.Lines().LoadFromBytes("{\\rtf1\\ansi {\\b bold} text\\par}");
    EXPECT_EQ(edit.Lines().Get(0), QStringLiteral("bold text"));
    edit.SetSelection(0, 1, false);
    EXPECT_TRUE(edit.SelAttributes().Style() & fsBold);
    const QByteArray out = edit.Lines().SaveToBytes();
    EXPECT_TRUE(out.startsWith("{\\rtf1"));
    EXPECT_TRUE(out.contains("bold"));
    // Saving leaves the selection where SetSelection put it.
    EXPECT_EQ(edit.SelStart(), 0);
}

TEST(RichEditStream, PlainTextControlLoadsRtfAsText) {
    TMyRxRichEdit edit;
    // In plain-text mode the RTF bytes stay literal text, both when loading and when saving.
    edit.SetPlainText(true);
    edit.Lines().LoadFromBytes("{\\rtf1 x}");
    EXPECT_EQ(edit.Lines().Get(0), QStringLiteral("{\\rtf1 x}"));
    EXPECT_EQ(edit.Lines().SaveToBytes(), QByteArray("{\\rtf1 x}"));
}

// A QBuffer that was never opened cannot be read, so LoadFromStream throws ERichEditError. The
// zoom set beforehand must survive the failed load.
TEST(RichEditStream, UnreadableStreamFailsAndKeepsZoom) {
    TMyRxRichEdit edit;
    edit.SetZoom(3, 2);
    QBuffer closed;
    try {
        edit.Lines().LoadFromStream(closed);
        FAIL() << "no error";
    } catch (const ERichEditError& e) {
        EXPECT_STREQ(e.what(), "Failed to Load Stream");
    }
    EXPECT_EQ(edit.ZoomNumerator(), 3);
    EXPECT_EQ(edit.ZoomDenominator(), 2);
}

TEST(RichEditStream, FileExtensionChoosesFormat) {
    testing_support::TempDir dir;
    // The upper-case extension checks that the extension match ignores case.
    const QString txt = QString::fromStdString((dir.path() / "notes.TXT").string());
    {
        QFile f(txt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\\rtf1 {\\b x}}");
    }
    TMyRxRichEdit edit;
    // sfRichText is requested, yet the .TXT file loads as literal text. Format still reads
    // sfRichText afterwards, so the extension governs only this load.
    edit.Lines().Format = TRichStreamFormat::sfRichText;
    edit.Lines().LoadFromFile(txt);
    EXPECT_EQ(edit.Lines().Get(0), QStringLiteral("{\\rtf1 {\\b x}}"));
    EXPECT_EQ(edit.Lines().Format, TRichStreamFormat::sfRichText);
}

// ---- zoom ----

QImage Picture(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

// Encodes the image as PNG into bytes, the form InsertPicture takes.
QByteArray Png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(RichEditZoom, ScalesTextAndPicturesAndSurvivesClearAndLoad) {
    TMyRxRichEdit edit;
    // Without wrapping, the document width follows its content, so zoom can double the width
    // instead of being held to the widget's width.
    edit.setLineWrapMode(QTextEdit::NoWrap);
    edit.Lines().LoadFromBytes("{\\rtf1 {\\fs40 big} small\\par}");
    // Placing the caret at the end makes the picture follow the text.
    edit.SetSelection(edit.GetTextLengthEx(), edit.GetTextLengthEx(), false);
    edit.InsertPicture(Png(Picture(100, 50)));
    const QSizeF plain = edit.document()->documentLayout()->documentSize();

    edit.SetZoom(2, 1);
    const QSizeF zoomed = edit.document()->documentLayout()->documentSize();
    // Both dimensions are expected to roughly double, within 15 percent slack rather than exactly.
    EXPECT_NEAR(zoomed.width(), 2 * plain.width(), plain.width() * 0.15);
    EXPECT_NEAR(zoomed.height(), 2 * plain.height(), plain.height() * 0.15);

    // Clear keeps the 2/1 zoom and leaves the document unmodified. Reloading the same content then
    // matches the earlier zoomed width within 2 pixels, so the kept zoom applies to new content.
    edit.Clear();
    EXPECT_EQ(edit.ZoomNumerator(), 2);
    EXPECT_FALSE(edit.document()->isModified());
    edit.Lines().LoadFromBytes("{\\rtf1 {\\fs40 big} small\\par}");
    edit.SetSelection(edit.GetTextLengthEx(), edit.GetTextLengthEx(), false);
    edit.InsertPicture(Png(Picture(100, 50)));
    EXPECT_NEAR(edit.document()->documentLayout()->documentSize().width(), zoomed.width(), 2.0);

    // SetZoom(0, 0) returns to the unzoomed width and leaves the numerator at 0.
    edit.SetZoom(0, 0);
    EXPECT_NEAR(edit.document()->documentLayout()->documentSize().width(), plain.width(), 2.0);
    edit.SetZoom(1, 100);  // out of the control's range: ignored
    EXPECT_EQ(edit.ZoomNumerator(), 0);
}

// A layout of a long text is costly: only a new resolution lays it out again.
TEST(RichEditZoom, TheZoomItHasLeavesTheLayoutAlone) {
    TMyRxRichEdit edit;
    edit.resize(300, 200);
    edit.show();
    edit.Lines().LoadFromBytes("{\\rtf1 some {\\b text}\\par}");
    int layouts = 0;
    // Each layout update signal is counted as a relayout.
    QObject::connect(edit.document()->documentLayout(), &QAbstractTextDocumentLayout::update, [&] { ++layouts; });
    // The control starts unzoomed, so asking for 0/0 lays nothing out.
    edit.SetZoom(0, 0);
    EXPECT_EQ(layouts, 0);
    edit.SetZoom(2, 1);
    EXPECT_GT(layouts, 0);
    layouts = 0;
    // 4/2 is the same ratio as the 2/1 already in force, so no layout update is expected.
    edit.SetZoom(4, 2);
    EXPECT_EQ(layouts, 0);
}

// ---- lines ----

TEST(RichEditLines, CountsShownLinesAtAFixedWidth) {
    TMyRxRichEdit edit;
    // With a margin of 0 and a width of "word word " plus 2 pixels, the 19-character first
    // paragraph wraps into "word word " and "word word", followed by "end".
    edit.setLineWrapMode(QTextEdit::FixedPixelWidth);
    QFontMetrics metrics(edit.document()->defaultFont());
    edit.document()->setDocumentMargin(0);
    edit.setLineWrapColumnOrWidth(metrics.horizontalAdvance(QStringLiteral("word word ")) + 2);
    edit.Lines().SetText(QStringLiteral("word word word word\r\nend"));
    ASSERT_EQ(edit.Lines().Count(), 3);
    EXPECT_EQ(edit.Lines().Get(0), QStringLiteral("word word "));
    EXPECT_EQ(edit.Lines().Get(1), QStringLiteral("word word"));
    EXPECT_EQ(edit.Lines().Get(2), QStringLiteral("end"));
    EXPECT_EQ(edit.GetLineIndex(1), 10);
    EXPECT_EQ(edit.LineFromChar(12), 1);
    EXPECT_EQ(edit.GetLineLength(12), 9);
    EXPECT_EQ(edit.GetLineIndex(9), -1);
}

TEST(RichEditLines, EditsLinesWithoutUndo) {
    TMyRxRichEdit edit;
    edit.Lines().Add(QStringLiteral("one"));
    edit.Lines().Add(QStringLiteral("two"));
    EXPECT_EQ(edit.LineCountEx(), 3);  // the shown empty last line is not counted
    EXPECT_EQ(edit.Lines().Count(), 2);
    edit.Lines().Insert(1, QStringLiteral("between"));
    edit.Lines().Put(0, QStringLiteral("first"));
    edit.Lines().Delete(2);
    edit.Lines().Put(7, QStringLiteral("missing"));
    EXPECT_EQ(edit.Lines().ToStringList(), (QStringList{QStringLiteral("first"), QStringLiteral("between")}));
    // None of these Lines() edits leave an undo step.
    EXPECT_FALSE(edit.document()->isUndoAvailable());
    // Reading a line far out of range gives an empty string.
    EXPECT_EQ(edit.Lines().Get(5000), QString());
}

TEST(RichEditLines, InsertAfterALastLineThatIsNotEmpty) {
    TMyRxRichEdit edit;
    edit.Lines().SetText(QStringLiteral("a\r\nb"));
    // The text ends without a break; the line after the last one is appended.
    edit.document()->setPlainText(QStringLiteral("a\nb"));
    edit.Lines().Insert(2, QStringLiteral("c"));
    // Paragraphs read back through GetTextRange are joined by "\r".
    EXPECT_EQ(edit.GetTextRange(0, -1), QStringLiteral("a\rb\rc"));
}

TEST(RichEditLines, LongLinesAreCut) {
    TMyRxRichEdit edit;
    edit.setLineWrapMode(QTextEdit::NoWrap);
    edit.Lines().SetText(QString(5000, u'x'));
    // Get returns at most 4096 characters of a single line.
    EXPECT_EQ(edit.Lines().Get(0).size(), 4096);
}

// ---- find ----

struct FindCase {
    const char* name;
    const char* search;
    int start;
    int length;
    unsigned options;
    int expected;
};

class RichEditFind : public ::testing::TestWithParam<FindCase> {};

TEST_P(RichEditFind, Finds) {
    TMyRxRichEdit edit;
    // 0         1         2         3
    // 0123456789012345678901234567890123456
    edit.Lines().SetText(QStringLiteral("Cat catalog cat\r\nthe CAT scattered"));
    // The CRLF counts as one character: "the" starts at 16, "CAT" at 20 and "scattered" at 24,
    // with its inner "cat" at 25.
    const auto& c = GetParam();
    EXPECT_EQ(edit.FindText(QString::fromLatin1(c.search), c.start, c.length, c.options), c.expected);
}

// match_case skips "Cat" and finds the "cat" starting "catalog" at 4. range_end_is_exclusive
// searches 5 up to 14, and "cat" at 12 would end at 15, so nothing is found. negative_length, from
// 1 with length -14, expects the same 12 as the forward whole-word search. backward returns the
// last match in 0 to 16, which is 12.
INSTANTIATE_TEST_SUITE_P(
    Table, RichEditFind,
    ::testing::Values(FindCase{"first_any_case", "cat", 0, 100, 0, 0},
                      FindCase{"match_case", "cat", 0, 100, soMatchCase, 4},
                      FindCase{"whole_word_skips_catalog", "cat", 1, 100, soWholeWord, 12},
                      FindCase{"whole_word_and_case", "CAT", 0, 100, soWholeWord | soMatchCase, 20},
                      FindCase{"whole_word_not_inside", "cat", 21, 100, soWholeWord, -1},
                      FindCase{"inside_word", "cat", 21, 100, 0, 25},
                      FindCase{"range_end_is_exclusive", "cat", 5, 9, soWholeWord, -1},
                      FindCase{"negative_length", "cat", 1, -14, soWholeWord, 12},
                      FindCase{"backward_last_in_range", "cat", 0, 16, soBackward, 12},
                      FindCase{"not_found", "dog", 0, 100, 0, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Without soSelectFound the selection stays at 1 even after a hit. With the flag, a miss leaves it
// unchanged, while a hit selects the match, 6 with length 4.
TEST(RichEditFindSelect, SelectsTheMatchOnlyWhenAsked) {
    TMyRxRichEdit edit;
    edit.Lines().SetText(QStringLiteral("alpha beta"));
    edit.SetSelection(1, 2, false);
    EXPECT_EQ(edit.FindText(QStringLiteral("beta"), 0, 10, 0), 6);
    EXPECT_EQ(edit.SelStart(), 1);
    EXPECT_EQ(edit.FindText(QStringLiteral("gamma"), 0, 10, soSelectFound), -1);
    EXPECT_EQ(edit.SelStart(), 1);
    EXPECT_EQ(edit.FindText(QStringLiteral("beta"), 0, 10, soSelectFound), 6);
    EXPECT_EQ(edit.SelStart(), 6);
    EXPECT_EQ(edit.SelLength(), 4);
}

// ---- links ----

class RichEditLinks : public ::testing::Test {
protected:
    // The text is set and the modified flag cleared before detection is switched on, so later
    // checks can show that detection alone leaves the document unmodified.
    void SetUp() override {
        edit.resize(400, 200);
        edit.show();
        edit.SetReadOnly(true);
        edit.Lines().SetText(QStringLiteral("go http://a.com/x and http://b.org now"));
        edit.document()->setModified(false);
        edit.SetAutoURLDetect(true);
        edit.OnURLClick = [this](TMyRxCustomRichEdit*, const QString& text, Qt::MouseButton button) {
            clicks.push_back({text, button});
        };
    }
    // A point 2 pixels right of the caret rectangle's left edge at charIndex, vertically centred,
    // lies over that character.
    QPoint PointOf(int charIndex) {
        QTextCursor c(edit.document());
        c.setPosition(charIndex);
        const QRect r = edit.cursorRect(c);
        return QPoint(r.x() + 2, r.center().y());
    }
    // Presses carry the button as held, while releases carry no held buttons. Events go to the
    // viewport, where QTextEdit takes its mouse input.
    void Mouse(QEvent::Type type, int charIndex, Qt::MouseButton button) {
        const QPoint p = PointOf(charIndex);
        QMouseEvent event(type, p, edit.viewport()->mapToGlobal(p), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
        QApplication::sendEvent(edit.viewport(), &event);
    }
    TMyRxRichEdit edit;
    std::vector<std::pair<QString, Qt::MouseButton>> clicks;
};

TEST_F(RichEditLinks, DetectedAddressesAreLinkRunsKeptApartFromTheirLook) {
    const TLinkRun run = edit.LinkRunAt(5);
    EXPECT_EQ(run.kind, TLinkKind::DetectedUrl);
    EXPECT_EQ(run.start, 3);
    EXPECT_EQ(run.end, 17);
    EXPECT_EQ(edit.LinkRunAt(18).kind, TLinkKind::None);
    edit.SetSelection(5, 6, false);
    // The link flag reads true, but no colour or underline is stored on the characters.
    EXPECT_TRUE(edit.SelAttributes().Link());
    EXPECT_FALSE(edit.SelAttributes().Color().isValid());  // the look is not stored
    EXPECT_FALSE(edit.SelAttributes().Style() & fsUnderline);
    EXPECT_FALSE(edit.document()->isModified());

    // The second run starts at 22, after " and ".
    const std::vector<TLinkRun> runs = edit.LinkRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], run);
    EXPECT_EQ(edit.GetTextRange(runs[1].start, runs[1].end), QStringLiteral("http://b.org"));

    // Switching detection off removes every run.
    edit.SetAutoURLDetect(false);
    EXPECT_EQ(edit.LinkRunAt(5).kind, TLinkKind::None);
    EXPECT_TRUE(edit.LinkRuns().empty());
}

TEST_F(RichEditLinks, LeftClickReportsTheAddressAndMovesTheCaret) {
    // A press at 6 and a release at 8 fall inside the same address and count as one click,
    // reported with the whole address. The caret ends at 17, the link's end.
    Mouse(QEvent::MouseButtonPress, 6, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, 8, Qt::LeftButton);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].first, QStringLiteral("http://a.com/x"));
    EXPECT_EQ(clicks[0].second, Qt::LeftButton);
    EXPECT_EQ(edit.SelStart(), 17);
}

TEST_F(RichEditLinks, ReleaseOverAnotherLinkReportsNothing) {
    // A release at 25 lies in the second address, so the press and the release are in different
    // runs.
    Mouse(QEvent::MouseButtonPress, 6, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, 25, Qt::LeftButton);
    EXPECT_TRUE(clicks.empty());
}

TEST_F(RichEditLinks, RightClickReportsWithoutMovingTheCaret) {
    edit.SetSelection(0, 0, false);
    Mouse(QEvent::MouseButtonPress, 25, Qt::RightButton);
    Mouse(QEvent::MouseButtonRelease, 25, Qt::RightButton);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].first, QStringLiteral("http://b.org"));
    EXPECT_EQ(clicks[0].second, Qt::RightButton);
    EXPECT_EQ(edit.SelStart(), 0);
}

TEST(RichEditLinkFlag, HyperlinkFieldReportsItsTargetAndFlagsAreKinds) {
    TMyRxRichEdit edit;
    // The HYPERLINK field's shown result "here" becomes a HyperlinkField run whose target is the
    // address in the field instruction. The run covers just those 4 characters.
    edit.Lines().LoadFromBytes(
        "{\\rtf1 see {\\field{\\*\\fldinst{HYPERLINK \"http://t.com/\"}}{\\fldrslt{\\ul here}}} ok\\par}");
    const int at = int(edit.GetTextRange(0, -1).indexOf(QStringLiteral("here")));
    ASSERT_GE(at, 0);
    const TLinkRun run = edit.LinkRunAt(at + 1);
    EXPECT_EQ(run.kind, TLinkKind::HyperlinkField);
    EXPECT_EQ(run.target, QStringLiteral("http://t.com/"));
    EXPECT_EQ(run.end - run.start, 4);

    // The flag says "link"; the look stays what it was.
    edit.SetSelection(0, 3, false);
    edit.SelAttributes().SetLink(true);
    EXPECT_EQ(edit.LinkRunAt(1).kind, TLinkKind::Flag);
    EXPECT_FALSE(edit.SelAttributes().Style() & fsUnderline);
    // Clearing the flag removes the Flag run again.
    edit.SelAttributes().SetLink(false);
    EXPECT_EQ(edit.LinkRunAt(1).kind, TLinkKind::None);
}

TEST(RichEditHint, FirstTextStaysAndTheHintGoesAfterItsTime) {
    TMyRxRichEdit edit;
    edit.show();
    // The default duration is 2500 ms. The test shortens it to 60 ms, and a second ShowLinkHint
    // while the first is shown keeps the first text.
    EXPECT_EQ(TMyRxRichEdit::kLinkHintMs, 2500);
    edit.SetLinkHintDuration(60);
    edit.ShowLinkHint(QStringLiteral("first"));
    edit.ShowLinkHint(QStringLiteral("second"));
    EXPECT_TRUE(edit.LinkHintShown());
    EXPECT_EQ(edit.LinkHintText(), QStringLiteral("first"));
    QElapsedTimer timer;
    timer.start();
    while (edit.LinkHintShown() && timer.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(edit.LinkHintShown());
    EXPECT_GE(timer.elapsed(), 50);

    // Once the earlier hint is gone, a new one shows its own text.
    edit.ShowLinkHint(QStringLiteral("third"));
    EXPECT_EQ(edit.LinkHintText(), QStringLiteral("third"));
    edit.HideLinkHint();
    EXPECT_FALSE(edit.LinkHintShown());
}

TEST(RichEditHint, VerticalScrollingHidesIt) {
    TMyRxRichEdit edit;
    edit.resize(200, 60);
    edit.show();
    QString text;
    // Fifty lines overflow the 60-pixel-high control, so the vertical scroll bar has range to
    // move.
    for (int i = 0; i < 50; ++i) text += QStringLiteral("line\r\n");
    edit.Lines().SetText(text);
    edit.ShowLinkHint(QStringLiteral("hint"));
    edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum());
    EXPECT_FALSE(edit.LinkHintShown());
}

// ---- attributes ----

TEST(RichEditAttributes, ColourStyleNumberingTabs) {
    TMyRxRichEdit edit;
    edit.Lines().SetText(QStringLiteral("some text"));
    edit.SetSelection(0, 4, false);
    edit.SelAttributes().SetColor(QColor(10, 20, 30));
    EXPECT_EQ(edit.SelAttributes().Color(), QColor(10, 20, 30));
    // An invalid QColor clears the stored colour.
    edit.SelAttributes().SetColor(QColor());
    EXPECT_FALSE(edit.SelAttributes().Color().isValid());

    edit.SelAttributes().SetStyle(fsItalic);
    // SetStyle replaces the style rather than adding to it, so italic is gone. The untouched
    // characters 5 to 9 read back no style.
    edit.SelAttributes().SetStyle(fsBold | fsUnderline);
    EXPECT_EQ(edit.SelAttributes().Style(), TFontStyles(fsBold | fsUnderline));
    edit.SetSelection(5, 9, false);
    EXPECT_EQ(edit.SelAttributes().Style(), TFontStyles(0));

    // Numbering 2 also sets a left indent of 10, and setting the first indent afterwards leaves
    // that left indent alone.
    edit.Paragraph().SetNumbering(2);
    EXPECT_EQ(edit.Paragraph().Numbering(), 2);
    EXPECT_EQ(edit.Paragraph().LeftIndent(), 10);

    edit.Paragraph().SetFirstIndent(12);
    EXPECT_EQ(edit.Paragraph().FirstIndent(), 12);
    EXPECT_EQ(edit.Paragraph().LeftIndent(), 10);
    edit.Paragraph().SetTab(0, 36);
    EXPECT_EQ(edit.Paragraph().TabCount(), 1);
    EXPECT_EQ(edit.Paragraph().Tab(0), 36);
    edit.Paragraph().SetAlignment(TParaAlignment::Center);
    EXPECT_EQ(edit.Paragraph().Alignment(), TParaAlignment::Center);
}

// ---- drops and pastes ----

class RichEditPaste : public ::testing::Test {
protected:
    void Paste(QMimeData& mime) { edit.Paste(mime); }
    // The subclass exposes QTextEdit's protected insertFromMimeData and dropEvent, so the tests
    // reach the control's own paste and drop handling without a clipboard or a real drag.
    struct Edit : TMyRxRichEdit {
        void Paste(const QMimeData& mime) { insertFromMimeData(&mime); }
        void Drop(QDropEvent& event) { dropEvent(&event); }
    } edit;
};

// MIME data carrying only HTML inserts nothing.
TEST_F(RichEditPaste, HtmlIsNeverInsertedAsHtml) {
    QMimeData mime;
    mime.setHtml(QStringLiteral("<b>bold</b>"));
    Paste(mime);
    EXPECT_EQ(edit.GetTextLengthEx(), 0);
}

TEST_F(RichEditPaste, BitmapWithTextInsertsOnlyTheText) {
    QMimeData mime;
    mime.setImageData(Picture(4, 4));
    mime.setText(QStringLiteral("caption"));
    Paste(mime);
    EXPECT_EQ(edit.GetTextRange(0, -1), QStringLiteral("caption"));
}

// RTF is preferred over the plain text offered with it. With PlainTextPaste set, the plain
// alternative is used instead.
TEST_F(RichEditPaste, RtfIsReadAndATextOnlyEditorTakesTheText) {
    QMimeData mime;
    mime.setData(QStringLiteral("text/rtf"), "{\\rtf1 {\\b rich}}");
    mime.setText(QStringLiteral("plain"));
    Paste(mime);
    EXPECT_EQ(edit.GetTextRange(0, -1), QStringLiteral("rich"));
    edit.Clear();
    edit.PlainTextPaste = true;
    Paste(mime);
    EXPECT_EQ(edit.GetTextRange(0, -1), QStringLiteral("plain"));
}

TEST_F(RichEditPaste, TextLimitRefusesWithANotice) {
    // 90 present plus 20 offered is 110, above 100, so the paste is refused and the length stays
    // 90. The notice signal arrives once, after events are processed.
    edit.SetMaxLength(100);
    edit.Lines().SetText(QString(90, u'a'));
    int notices = 0;
    QObject::connect(&edit, &TMyRxCustomRichEdit::maxTextReached, [&] { ++notices; });
    QMimeData big;
    big.setText(QString(20, u'b'));
    Paste(big);
    EXPECT_EQ(edit.GetTextLengthEx(), 90);
    QApplication::processEvents();
    EXPECT_EQ(notices, 1);
    QMimeData small;
    small.setText(QString(10, u'c'));
    // With the caret at the end, 90 plus 10 is exactly 100 and fits.
    edit.SetSelection(90, 90, false);
    Paste(small);
    EXPECT_EQ(edit.GetTextLengthEx(), 100);
}

TEST_F(RichEditPaste, PastedPictureFileIsInsertedWithItsBytes) {
    testing_support::TempDir dir;
    const QString file = QString::fromStdString((dir.path() / "p.png").string());
    const QByteArray png = Png(Picture(8, 6));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(png);
    }
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file)});
    Paste(mime);
    // The picture becomes a single image character that carries the original PNG bytes under
    // kPictureBytes, and saving writes it as a \pict group.
    ASSERT_EQ(edit.GetTextLengthEx(), 1);
    QTextCursor c(edit.document());
    // A cursor at 1 reports the format of the character before it, which is the image.
    c.setPosition(1);
    EXPECT_TRUE(c.charFormat().isImageFormat());
    EXPECT_EQ(c.charFormat().property(platform::rtf::kPictureBytes).toByteArray(), png);
    EXPECT_TRUE(edit.IsObjectLine(0));
    EXPECT_TRUE(edit.Lines().SaveToBytes().contains("\\pict"));

    // The selected picture can be activated until the control becomes read-only. An empty
    // selection reports true even then.
    edit.SetSelection(0, 1, false);
    EXPECT_TRUE(edit.CanActivateSelectedObject());
    edit.SetReadOnly(true);
    EXPECT_FALSE(edit.CanActivateSelectedObject());
    edit.SetSelection(0, 0, false);
    EXPECT_TRUE(edit.CanActivateSelectedObject());
}

// Two files trigger the confirmation question, and answering false inserts nothing. The paths need
// not exist for the question to be asked.
TEST_F(RichEditPaste, ManyFilesAreConfirmedFirst) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/nonexistent/a.png")),
                  QUrl::fromLocalFile(QStringLiteral("/nonexistent/b.png"))});
    QString asked;
    edit.OnConfirmDrop = [&](const QString& question) {
        asked = question;
        return false;
    };
    Paste(mime);
    EXPECT_TRUE(asked.startsWith(QStringLiteral("Do you want to proceed and drop these files as OLE objects?")));
    EXPECT_EQ(edit.GetTextLengthEx(), 0);
}

// A drag that leaves or is refused leaves no drop state behind: a paste after it
// is judged as a paste (files are pasted after a question; a drop without Ctrl
// would refuse them).
TEST_F(RichEditPaste, AnAbandonedDragLeavesLaterPastesAlone) {
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/nonexistent/a.png")),
                   QUrl::fromLocalFile(QStringLiteral("/nonexistent/b.png"))});
    QMimeData text;
    text.setText(QStringLiteral("dragged"));
    const struct {
        const char* name;
        QMimeData* dragged;
        Qt::KeyboardModifiers enterKeys;
        bool move;  // a move without keys follows
        bool leave;
    } cases[] = {
        {"refused on entering", &files, Qt::NoModifier, false, false},
        {"refused on moving", &files, Qt::ControlModifier, true, false},
        {"left after moving", &text, Qt::ControlModifier, true, true},
    };
    const QPoint at(5, 5);
    // Entering without Ctrl refuses files. Entering with Ctrl is accepted, but a following move
    // without keys refuses files while text stays accepted. After each case, pasting the two files
    // must ask exactly once, as a paste and not as a drop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDragEnterEvent enter(at, Qt::CopyAction, c.dragged, Qt::LeftButton, c.enterKeys);
        QApplication::sendEvent(edit.viewport(), &enter);
        EXPECT_EQ(enter.isAccepted(), c.enterKeys == Qt::ControlModifier);
        if (c.move) {
            QDragMoveEvent move(at, Qt::CopyAction, c.dragged, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(edit.viewport(), &move);
            EXPECT_EQ(move.isAccepted(), c.dragged == &text);
        }
        if (c.leave) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(edit.viewport(), &leave);
        }
        int asked = 0;
        edit.OnConfirmDrop = [&](const QString&) {
            ++asked;
            return false;
        };
        Paste(files);
        EXPECT_EQ(asked, 1);
    }
}

// The drop is made at (5, 5), yet the handler is expected to receive (0, 0) and the source object.
// Nothing is inserted.
TEST_F(RichEditPaste, TreeNodesOfThisProcessGoToTheDropEvent) {
    QObject tree;
    std::unique_ptr<QMimeData> mime(NewTreeNodeMimeData(&tree));
    QObject* source = nullptr;
    edit.OnTreeDragDrop = [&](TMyRxCustomRichEdit*, QObject* s, QPoint p) {
        source = s;
        EXPECT_EQ(p, QPoint(0, 0));
    };
    const QPoint at(5, 5);
    QDropEvent drop(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    edit.Drop(drop);
    EXPECT_EQ(source, &tree);
    EXPECT_EQ(edit.GetTextLengthEx(), 0);
}

TEST(RichEditUndo, SuspendedEditsAreNotUndoable) {
    TMyRxRichEdit edit;
    // The insertion made while undo is suspended leaves no undo step. The later insertion does,
    // and undoing it removes only " typed".
    edit.SuspendUndo();
    edit.InsertPlainText(QStringLiteral("loaded"));
    edit.ResumeUndo();
    EXPECT_FALSE(edit.document()->isUndoAvailable());
    edit.InsertPlainText(QStringLiteral(" typed"));
    EXPECT_TRUE(edit.document()->isUndoAvailable());
    edit.undo();
    EXPECT_EQ(edit.GetTextRange(0, -1), QStringLiteral("loaded"));
}

}  // namespace

namespace {

TEST(RichEditCopy, CarriesRtfAndTextButNoHtml) {
    struct Edit : TMyRxRichEdit {
        // Exposes QTextEdit's protected createMimeDataFromSelection.
        std::unique_ptr<QMimeData> Copy() const { return std::unique_ptr<QMimeData>(createMimeDataFromSelection()); }
    } edit;
    edit.Lines().SetText(QStringLiteral("one\r\ntwo"));
    // The selection 0 to 7 covers "one", the break counted as one character, and "two". The text
    // alternative uses "\n".
    edit.SetSelection(0, 7, false);
    const auto mime = edit.Copy();
    EXPECT_EQ(mime->text(), QStringLiteral("one\ntwo"));
    EXPECT_TRUE(mime->data(QStringLiteral("text/rtf")).startsWith("{\\rtf1"));
    EXPECT_FALSE(mime->hasHtml());
    // In plain-text mode, copying offers no text/rtf.
    edit.SetPlainText(true);
    EXPECT_FALSE(edit.Copy()->hasFormat(QStringLiteral("text/rtf")));
}

TEST(RichEditDetection, TypedAddressesAreMarkedOnceTheEditEnds) {
    TMyRxRichEdit edit;
    edit.SetAutoURLDetect(true);
    // The break counts as one character, so "www" starts at 15 and position 20 falls in "example".
    // The mark appears only after events are processed.
    edit.InsertPlainText(QStringLiteral("first line\r\nsee www.example.org"));
    EXPECT_EQ(edit.LinkRunAt(20).kind, TLinkKind::None);  // not yet
    QApplication::processEvents();
    EXPECT_EQ(edit.LinkRunAt(20).kind, TLinkKind::DetectedUrl);
    // A space inserted at 16 splits "www" into "w ww.", and position 21 then lies in "example".
    // Undo removes the space and brings the mark back, and redo removes it again.
    edit.SetSelection(16, 16, false);
    edit.InsertPlainText(QStringLiteral(" "));  // "w ww." is no address
    QApplication::processEvents();
    EXPECT_EQ(edit.LinkRunAt(21).kind, TLinkKind::None);
    edit.undo();  // the space and the marks it removed
    QApplication::processEvents();
    EXPECT_EQ(edit.GetTextRange(0, -1), QStringLiteral("first line\rsee www.example.org"));
    EXPECT_EQ(edit.LinkRunAt(20).kind, TLinkKind::DetectedUrl);
    edit.redo();
    QApplication::processEvents();
    EXPECT_EQ(edit.GetTextRange(0, -1), QStringLiteral("first line\rsee w ww.example.org"));
    EXPECT_EQ(edit.LinkRunAt(21).kind, TLinkKind::None);
}

TEST(RichEditLines, FollowTheWidth) {
    TMyRxRichEdit edit;
    edit.document()->setDocumentMargin(0);
    edit.setLineWrapMode(QTextEdit::FixedPixelWidth);
    const QFontMetrics metrics(edit.document()->defaultFont());
    // With a margin of 0, the wider width holds "aaaa bbbb cccc " on one line, giving 2 lines. The
    // "aaaa " width gives 4 lines. A 4/1 zoom widens the glyphs, so the same width then holds more
    // lines.
    edit.setLineWrapColumnOrWidth(metrics.horizontalAdvance(QStringLiteral("aaaa bbbb cccc ")) + 2);
    edit.Lines().SetText(QStringLiteral("aaaa bbbb cccc dddd"));
    EXPECT_EQ(edit.Lines().Count(), 2);
    edit.setLineWrapColumnOrWidth(metrics.horizontalAdvance(QStringLiteral("aaaa ")) + 2);
    EXPECT_EQ(edit.Lines().Count(), 4);
    edit.SetZoom(4, 1);
    EXPECT_GT(edit.Lines().Count(), 4);
}

// ---- hidden selection and resize requests ----

int PixelsOf(const QImage& image, const QColor& colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y).rgb() == colour.rgb();
    return count;
}

// An unfocused control paints its selection only when HideSelection is off; a new
// palette does not bring a hidden selection back.
TEST(RichEdit, HideSelectionHidesTheSelectionOfAnUnfocusedControl) {
    TMyRxRichEdit edit;
    edit.resize(300, 80);
    QFont font = edit.document()->defaultFont();
    font.setPointSize(20);
    edit.document()->setDefaultFont(font);
    edit.setPlainText(QStringLiteral("WWWWWWWW"));
    edit.selectAll();
    // The widget must be unfocused for the inactive highlight colour to apply. That colour must
    // differ from the base colour, or the counts would prove nothing.
    ASSERT_FALSE(edit.hasFocus());
    const QColor mark = QApplication::palette(&edit).color(QPalette::Inactive, QPalette::Highlight);
    ASSERT_NE(mark.rgb(), edit.palette().color(QPalette::Base).rgb());

    EXPECT_TRUE(edit.HideSelection());
    // HideSelection is on by default, so no highlight pixels are painted. Turning it off paints
    // more than 200.
    EXPECT_EQ(PixelsOf(edit.grab().toImage(), mark), 0);
    edit.SetHideSelection(false);
    EXPECT_GT(PixelsOf(edit.grab().toImage(), mark), 200);

    edit.SetHideSelection(true);
    // The yellow count shows the repaint used the new palette, while the highlight stays hidden.
    QPalette fresh;
    fresh.setColor(QPalette::Base, Qt::yellow);
    edit.setPalette(fresh);
    const QImage shown = edit.grab().toImage();
    EXPECT_EQ(PixelsOf(shown, mark), 0);
    EXPECT_GT(PixelsOf(shown, Qt::yellow), 200);
}

// The control asks for its content's height whenever that changes, growing or
// shrinking.
TEST(RichEdit, ResizeRequestsCarryTheContentsHeight) {
    TMyRxRichEdit edit;
    edit.resize(200, 100);
    edit.show();
    QApplication::processEvents();
    std::vector<QRect> asked;
    // Every request is recorded with its sender checked, and the last one is compared with the
    // document height rounded up and the viewport width.
    edit.OnResizeRequest = [&](TMyRxCustomRichEdit* sender, const QRect& requested) {
        EXPECT_EQ(sender, &edit);
        asked.push_back(requested);
    };
    edit.setPlainText(QStringLiteral("one\ntwo\nthree"));
    QApplication::processEvents();
    const double three = edit.document()->size().height();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().height(), static_cast<int>(std::ceil(three)));
    EXPECT_EQ(asked.back().width(), edit.viewport()->width());
    asked.clear();
    // Shrinking the content to one line must also send a request, with the smaller height.
    edit.setPlainText(QStringLiteral("one"));
    QApplication::processEvents();
    const double one = edit.document()->size().height();
    EXPECT_LT(one, three);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().height(), static_cast<int>(std::ceil(one)));
}

}  // namespace
