/*
 * Drives TNvRichEdit as a widget: topics are loaded with SetTopicText, then the shown text, the
 * Links list, the character formats in the QTextDocument and the mapping between shown and topic
 * positions are checked. Input arrives synchronously as Qt mouse, key, drag and drop events sent
 * to the editor or its viewport, and the callbacks the viewer raises are recorded through lambdas.
 * Pasting reads a clipboard source set on the editor, so the system clipboard is not touched. A
 * closing table checks that TopicPlainText, built without a widget, matches the editor's own text.
 */
#include "viewer/nv_rich_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <memory>

#include "common/msg_dialogs.h"
#include "common/rich_edit.h"
#include "platform/rtf/rtf.h"
#include "png_bytes.h"
#include "recording_launcher.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace {

using viewer::TNvRichEdit;

// Every kind of link command, an escaped one and a bare web address.
const std::string kAllLinks =
    "Start [~JUMP Alpha] [~JUMPSHOWTEXT here::Intro] [~REF Note] [~HTML <b>] [~ENTRY e] [~INSERT i] "
    "[~JUMPFILE http://x.example/] [~JUMPVKN doc.vkd] [~JUMPTXT a.txt] [~REFSHOWTEXT pop::Note] "
    "[~JUMPFILESHOWTEXT site::http://y.example/] [~~JUMP esc] end http://z.example/p\r\n\r\n\r\n";

class ViewerTest : public testing::Test {
protected:
    // Each test gets a fresh viewer; tests that need mouse positions call Show first so a layout
    // exists.
    void SetUp() override {
        viewer = std::make_unique<TNvRichEdit>(nullptr, true, false, false);
        viewer->resize(900, 400);
    }

    // processEvents lets the show be handled before the visibility check; an ASSERT inside a
    // helper only leaves the helper, so the calling test carries on after a failure.
    void Show() {
        viewer->show();
        QApplication::processEvents();
        ASSERT_TRUE(viewer->isVisible());
    }

    // QTextCursor::charFormat gives the format of the character before the cursor, so the cursor
    // is placed at pos + 1 to read the character at pos.
    QTextCharFormat FormatAt(int pos) const {
        QTextCursor c(viewer->Editor->document());
        c.setPosition(pos + 1);
        return c.charFormat();
    }

    // Searches the viewer's shown text, so the index is a shown position, not a topic position.
    int Find(const std::string& s) const { return int(viewer->GetText().find(s)); }

    // A viewport point over the character at pos.
    QPoint PointAt(int pos) const {
        QTextCursor c(viewer->Editor->document());
        c.setPosition(pos);
        // The x midpoint between the caret rectangles before and after pos lies over that
        // character, and y is the line's centre.
        const QRect a = viewer->Editor->cursorRect(c);
        c.setPosition(pos + 1);
        const QRect b = viewer->Editor->cursorRect(c);
        return QPoint((a.left() + b.left()) / 2, a.center().y());
    }

    void Mouse(QEvent::Type type, int pos, Qt::MouseButton button = Qt::NoButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* viewport = viewer->Editor->viewport();
        const QPoint p = PointAt(pos);
        // A release carries no held buttons, while press, double-click and move carry the given
        // button as held.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, p, viewport->mapToGlobal(p), button, buttons, modifiers);
        QApplication::sendEvent(viewport, &event);
    }

    void Click(int pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Mouse(QEvent::MouseButtonPress, pos, button, modifiers);
        Mouse(QEvent::MouseButtonRelease, pos, button, modifiers);
    }

    // Key events go to the editor itself rather than its viewport.
    void Key(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(type, key, modifiers);
        QApplication::sendEvent(viewer->Editor, &event);
    }

    std::unique_ptr<TNvRichEdit> viewer;
};

TEST_F(ViewerTest, CommandDisplayShowsShownTextsAndFormats) {
    // Turning the command display on sets the show flag, and loading a topic clears it again.
    viewer->SetShowHHMLJumps(true);
    EXPECT_TRUE(viewer->AShowFlagChanged());
    viewer->SetTopicText(kAllLinks);
    EXPECT_FALSE(viewer->AShowFlagChanged());
    // Commands show only their shown text or target, HTML, ENTRY and INSERT stay as written, the
    // escaped ~~JUMP shows with one tilde, and the three trailing CRLFs end as a single \r.
    EXPECT_EQ(viewer->GetText(),
              "Start Alpha here Note [~HTML <b>] [~ENTRY e] [~INSERT i] http://x.example/ doc.vkd a.txt pop site "
              " [~JUMP esc] end http://z.example/p\r");

    const auto& links = viewer->Links();
    // Twelve links: the eleven unescaped commands plus the detected address last, while the
    // escaped command is none; SHOWTEXT is dropped from the stored command, as links[1], links[9]
    // and links[10] show.
    ASSERT_EQ(links.size(), 12u);
    EXPECT_EQ(links[1].command, "JUMP");
    EXPECT_EQ(links[1].target, "Intro");
    EXPECT_EQ(links[9].command, "REF");
    EXPECT_EQ(links[10].command, "JUMPFILE");
    EXPECT_EQ(links[10].target, "http://y.example/");
    EXPECT_FALSE(links[10].detectedUrl);
    EXPECT_TRUE(links[11].detectedUrl);
    EXPECT_EQ(links[11].target, "http://z.example/p");
    // shownStart of the detected link is its index in the shown text.
    EXPECT_EQ(links[11].shownStart, Find("http://z"));

    const QColor blue(0, 0, 255), red(255, 0, 0), black(0, 0, 0);
    for (const char* shown : {"Alpha", "here", "Note", "doc.vkd", "a.txt", "pop", "site", "http://z"}) {
        const QTextCharFormat f = FormatAt(Find(shown));
        EXPECT_EQ(f.foreground().color(), blue) << shown;
        EXPECT_TRUE(f.fontUnderline()) << shown;
        EXPECT_TRUE(f.boolProperty(common::kLinkFlagProperty)) << shown;
    }
    const QTextCharFormat html = FormatAt(Find("[~HTML"));
    EXPECT_EQ(html.foreground().color(), red);
    EXPECT_FALSE(html.fontUnderline());
    EXPECT_FALSE(html.boolProperty(common::kLinkFlagProperty));
    const QTextCharFormat entry = FormatAt(Find("[~ENTRY"));
    EXPECT_FALSE(entry.hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_FALSE(entry.boolProperty(common::kLinkFlagProperty));
    // The neighbours of a link are black and plain.
    const QTextCharFormat before = FormatAt(Find("Alpha") - 1);
    EXPECT_EQ(before.foreground().color(), black);
    EXPECT_FALSE(before.fontUnderline());

    // Positions: the character after "here" is the one after its command in the topic text.
    const int afterHere = Find("here") + 4;
    viewer->Editor->SetSelStart(afterHere);
    // Shown position after "here" maps to one before "[~REF" in the topic, the space after the
    // JUMPSHOWTEXT command's closing bracket; setting the topic position of "[~REF" puts the caret
    // at the start of "Note".
    EXPECT_EQ(viewer->ActualSelPos(), int(kAllLinks.find("[~REF") - 1));
    viewer->SetActualSelPos(int(kAllLinks.find("[~REF")));
    EXPECT_EQ(viewer->Editor->SelStart(), Find("Note"));
}

TEST_F(ViewerTest, PlainDisplayShowsCommandsAsWritten) {
    viewer->SetShowPlainJumps(true);
    viewer->SetTopicText(kAllLinks);
    const std::string text = viewer->GetText();
    EXPECT_EQ(text.substr(0, 19), "Start [~JUMP Alpha]");
    // The plain display builds no Links entries, yet commands as written are still coloured and
    // flagged as links.
    EXPECT_TRUE(viewer->Links().empty());
    const QColor blue(0, 0, 255), red(255, 0, 0);
    for (const char* command : {"[~JUMP Alpha]", "[~REF Note]", "[~JUMPFILESHOWTEXT", "http://z"}) {
        const QTextCharFormat f = FormatAt(Find(command));
        EXPECT_EQ(f.foreground().color(), blue) << command;
        EXPECT_TRUE(f.boolProperty(common::kLinkFlagProperty)) << command;
    }
    EXPECT_EQ(FormatAt(Find("[~HTML")).foreground().color(), red);
    EXPECT_FALSE(FormatAt(Find("[~ENTRY")).boolProperty(common::kLinkFlagProperty));
    // No conversion outside the command display.
    viewer->Editor->SetSelStart(30);
    EXPECT_EQ(viewer->ActualSelPos(), 30);
}

TEST_F(ViewerTest, EmptyTextClearsAndTrailingBlankLinesGo) {
    viewer->SetShowHHMLJumps(true);
    viewer->SetTopicText(kAllLinks);
    viewer->SetTopicText("");
    // An empty topic leaves neither text nor links from the previous topic.
    EXPECT_EQ(viewer->GetTextLength(), 0);
    EXPECT_TRUE(viewer->Links().empty());
    // Trailing blank lines, including one holding only spaces, are dropped and each CRLF becomes a
    // single \r.
    viewer->SetTopicText("one\r\ntwo\r\n\r\n  \r\n");
    EXPECT_EQ(viewer->GetText(), "one\rtwo\r");
}

// A table row shows every cell, an empty one at the start, in the middle or at the end too.
TEST_F(ViewerTest, EmptyTableCellsKeepTheirPlaces) {
    viewer->SetTopicText(
        testing_support::ReadFileBytes(std::string(TESSALY_TESTDATA) + "/rtf_outline/table_empty_cells.rtf"));
    // Cells are tab-separated in the plain text, so an empty cell shows as two tabs in a row, a
    // tab at the line's start or a tab at its end.
    EXPECT_EQ(viewer->Editor->document()->toPlainText().toStdString(),
              "Grid\nA1\t\tC1\tD1\n\tB2\tC2\tD2\nA3\tB3\tC3\t\nNot imported");
}

// Each layout of a long topic costs as much as the first.
TEST_F(ViewerTest, ShowingATopicLaysItOutNoMoreThanReadingItDoes) {
    // Shown first so the document has a layout that can emit updates.
    Show();
    std::string rtf = "{\\rtf1\\ansi ";
    for (int i = 0; i < 200; ++i) rtf += "Some {\\b words} of a paragraph\\par ";
    rtf += "}";
    viewer->SetTopicText(rtf);
    int layouts = 0;
    // Connected after the first SetTopicText, so only the direct read and the second load below
    // are counted.
    QObject::connect(viewer->Editor->document()->documentLayout(), &QAbstractTextDocumentLayout::update,
                     [&] { ++layouts; });
    // Reading the same RTF straight into the editor's lines sets the baseline that a second
    // SetTopicText must not exceed.
    viewer->Editor->Lines().LoadFromBytes(QByteArray::fromStdString(rtf));
    const int read = layouts;
    // A baseline of zero would make the last check demand no layout at all.
    ASSERT_GT(read, 0);
    layouts = 0;
    viewer->SetTopicText(rtf);
    EXPECT_LE(layouts, read);
}

TEST_F(ViewerTest, LongTextGetsNoLinks) {
    viewer->SetShowHHMLJumps(true);
    std::string text = "[~JUMP a] ";
    const std::string line = std::string(98, 'x') + "\r\n";
    while (text.size() + line.size() <= size_t(TNvRichEdit::kMaxLinkedTextLength)) text += line;
    text.resize(TNvRichEdit::kMaxLinkedTextLength + 1, 'x');
    viewer->SetTopicText(text);
    // One character past kMaxLinkedTextLength yields no links, and the command stays as written.
    EXPECT_TRUE(viewer->Links().empty());
    EXPECT_EQ(viewer->GetText().substr(0, 9), "[~JUMP a]");
}

TEST_F(ViewerTest, DetectedAddressWithoutCommandsBecomesALink) {
    viewer->SetShowHHMLJumps(true);
    viewer->SetTopicText("{\\rtf1 see http://a.example/x and "
                         "{\\field{\\*\\fldinst{HYPERLINK \"http://b.example/\"}}{\\fldrslt{http://b.example/}}}}");
    // Only the bare address becomes a link, marked detected with JUMPFILE as its command;
    // FormatAt(4) reads the h after "see ".
    ASSERT_EQ(viewer->Links().size(), 1u) << "the hyperlink field is not added";
    EXPECT_TRUE(viewer->Links()[0].detectedUrl);
    EXPECT_EQ(viewer->Links()[0].command, "JUMPFILE");
    EXPECT_EQ(viewer->Links()[0].target, "http://a.example/x");
    EXPECT_TRUE(FormatAt(4).boolProperty(common::kLinkFlagProperty));
    // A detected address changes no position.
    viewer->Editor->SetSelStart(20);
    EXPECT_EQ(viewer->ActualSelPos(), 20);
}

TEST_F(ViewerTest, ClickOnWebAddressOpensItThroughTheLauncher) {
    viewer_testing::RecordingLauncher launcher;
    viewer->SetShowPlainJumps(true);
    viewer->SetTopicText("{\\rtf1 go http://a.example/x or "
                         "{\\field{\\*\\fldinst{HYPERLINK \"https://b.example/\"}}{\\fldrslt{the site}}} now}");
    // Plain display is on, yet clicks still open web addresses.
    Show();
    QStringList asked;
    viewer->OnAskWebSite = [&](const QString& address) {
        asked << address;
        return false;
    };
    // The bare address opens without any question being asked.
    Click(Find("http://a") + 2, Qt::LeftButton);
    EXPECT_EQ(launcher.opened, QStringList{QStringLiteral("http://a.example/x")});
    EXPECT_TRUE(asked.isEmpty());
    // The field's shown text differs from its address: asked first, declined.
    Click(Find("the site") + 2, Qt::LeftButton);
    EXPECT_EQ(asked, QStringList{QStringLiteral("https://b.example/")});
    EXPECT_EQ(launcher.opened.size(), 1);
    // Ctrl+H on the address opens it as a click would.
    viewer->Editor->SetSelStart(Find("http://a") + 1);
    Key(QEvent::KeyPress, Qt::Key_H, Qt::ControlModifier);
    // The second launch is the same address reached through Ctrl+H.
    EXPECT_EQ(launcher.opened.size(), 2);
}

TEST_F(ViewerTest, WebSiteQuestionGoesThroughTheUserInterfacePort) {
    viewer_testing::RecordingLauncher launcher;
    testing_support::ScriptedUi ui;
    // No OnAskWebSite handler is set, so the question goes to the ScriptedUi, answered No on the
    // first click and Yes on the second.
    viewer->SetTopicText("{\\rtf1 {\\field{\\*\\fldinst{HYPERLINK \"https://b.example/\"}}{\\fldrslt{the site}}} now}");
    Show();
    ui.answers = {platform::ModalResult::No, platform::ModalResult::Yes};
    Click(Find("the site") + 2, Qt::LeftButton);
    ASSERT_EQ(ui.asked.size(), 1u);
    // The question's text carries the address.
    EXPECT_NE(ui.asked[0].find("https://b.example/"), std::string::npos);
    EXPECT_TRUE(launcher.opened.isEmpty());
    Click(Find("the site") + 2, Qt::LeftButton);
    EXPECT_EQ(ui.asked.size(), 2u);
    EXPECT_EQ(launcher.opened, QStringList{QStringLiteral("https://b.example/")});
}

TEST_F(ViewerTest, DroppedFilesReachOnDropFilesInOrder) {
    testing_support::TempDir dir;
    QList<QUrl> urls;
    QStringList names;
    for (const char* name : {"c.vkd", "a.txt", "b.rtf"}) {
        testing_support::WriteFileBytes(dir.path() / name, "x");
        names << QString::fromStdString(dir.file(name));
        urls << QUrl::fromLocalFile(names.back());
    }
    // The viewer is read-only, yet dropped files are accepted and handed to OnDropFiles in URL
    // order instead of being inserted as text.
    viewer->SetReadOnly(true);
    QStringList got;
    viewer->OnDropFiles = [&](TNvRichEdit*, const QStringList& files) { got = files; };
    Show();
    QMimeData data;
    data.setUrls(urls);
    // Sent to the viewport, where Qt delivers drag events for a scroll area.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewer->Editor->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The drop follows the accepted enter event on the same viewport.
    QApplication::sendEvent(viewer->Editor->viewport(), &drop);
    EXPECT_EQ(got, names);
    EXPECT_EQ(viewer->GetTextLength(), 0);
}

TEST_F(ViewerTest, FontReloadKeepsLinksAndPosition) {
    viewer->SetShowHHMLJumps(true);
    viewer->SetTopicText(kAllLinks);
    viewer->SetActualSelPos(int(kAllLinks.find("end")));
    // Reloading with a new font keeps all twelve links and the topic position set just before.
    viewer->SetFontAndReload(QStringLiteral("Serif"), 15, kAllLinks, common::fsBold, QColor());
    EXPECT_EQ(viewer->Editor->document()->defaultFont().pointSize(), 15);
    EXPECT_TRUE(viewer->Editor->document()->defaultFont().bold());
    EXPECT_EQ(viewer->Links().size(), 12u);
    EXPECT_EQ(viewer->ActualSelPos(), int(kAllLinks.find("end")));
}

TEST_F(ViewerTest, DoubleClickOnPictureOfReadOnlyViewerIsRefused) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    viewer->SetTopicText("{\\rtf1 ab{\\pict\\pngblip " + viewer_testing::PngBytes(image).toHex().toStdString() +
                         "}cd}");
    viewer->SetReadOnly(true);
    Show();
    testing_support::ScriptedUi ui;
    // Selects the picture, the single character at 2 after "ab".
    viewer->Editor->SetSelection(2, 3, false);
    Mouse(QEvent::MouseButtonDblClick, 2, Qt::LeftButton);
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].kind, platform::MsgKind::Information);
    // rfind starting at 0 checks that the message begins with this sentence.
    EXPECT_EQ(ui.told[0].text.rfind("This OLE object is not allowed to be activated from the viewer.", 0), 0u);
    // The refusal leaves the selection on the picture.
    EXPECT_EQ(viewer->Editor->SelStart(), 2);
    EXPECT_EQ(viewer->Editor->SelLength(), 1);
}

TEST_F(ViewerTest, SelectionChangesReportCopyAndCut) {
    viewer->SetTopicText("alpha beta");
    std::vector<std::pair<viewer::TNvWhichClipbrdMenu, bool>> got;
    viewer->OnClipboardChange = [&](TNvRichEdit*, viewer::TNvWhichClipbrdMenu which, bool state) {
        got.emplace_back(which, state);
    };
    // Selecting "beta" reports Copy then Cut, each enabled.
    viewer->Editor->SetSelection(6, 10, false);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], std::make_pair(viewer::nvCopy, true));
    EXPECT_EQ(got[1], std::make_pair(viewer::nvCut, true));
    EXPECT_EQ(viewer->GetSelectionRtf().find("alpha"), std::string::npos);
    EXPECT_NE(viewer->GetSelectionRtf().find("beta"), std::string::npos);
    // With noClipboardEvents set, clearing the selection raises nothing.
    viewer->noClipboardEvents = true;
    viewer->Editor->SetSelection(0, 0, false);
    EXPECT_EQ(got.size(), 2u);
}

TEST_F(ViewerTest, CommandInsideFieldIsShownWhole) {
    viewer->SetShowHHMLJumps(true);
    viewer->SetTopicText(
        "{\\rtf1 a {\\field{\\*\\fldinst{HYPERLINK \"http://a.example/\"}}{\\fldrslt{[~JUMP x]}}} [~JUMP y] b}");
    // The command inside the field's result stays as written, nine characters, yet still counts as
    // a link, while the plain command shows only y.
    EXPECT_EQ(viewer->GetText(), "a [~JUMP x] y b");
    ASSERT_EQ(viewer->Links().size(), 2u);
    EXPECT_EQ(viewer->Links()[0].shownLength, 9);
    viewer->Editor->SetSelStart(int(viewer->GetText().find(" b")));
    // In the topic "a [~JUMP x] [~JUMP y] b", " b" starts at 21, while in the shown "a [~JUMP x] y
    // b" it starts at 13.
    EXPECT_EQ(viewer->ActualSelPos(), 21);
}

TEST_F(ViewerTest, ClickRaisesOnLinkWithTopicPosition) {
    viewer->SetShowHHMLJumps(true);
    viewer->SetTopicText(kAllLinks);
    Show();
    struct Got {
        std::string command, target, whole;
        int pos;
        viewer::TShiftState shift;
    };
    std::vector<Got> got;
    viewer->OnLink = [&](TNvRichEdit*, const std::string& c, const std::string& t, const std::string& w, int pos,
                         viewer::TShiftState s, QPoint) { got.push_back({c, t, w, pos, s}); };
    const int here = Find("here") + 1;
    Click(here, Qt::LeftButton);
    // isLinkOnClick starts false, so a plain left click raises nothing.
    EXPECT_TRUE(got.empty()) << "a single left click needs isLinkOnClick";
    viewer->isLinkOnClick = true;
    Click(here, Qt::LeftButton);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].command, "JUMP");
    EXPECT_EQ(got[0].target, "Intro");
    EXPECT_EQ(got[0].whole, "[~JUMPSHOWTEXT here::Intro]");
    // The reported position is the topic position where "here" starts, although the click lands
    // one character into it.
    EXPECT_EQ(got[0].pos, int(kAllLinks.find("here")));
    EXPECT_EQ(got[0].shift, viewer::ssLeft);
    // A right click with Ctrl and Shift raises the REF link, and the shift state combines the
    // button with both modifiers.
    Click(Find("Note"), Qt::RightButton, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].command, "REF");
    EXPECT_EQ(got[1].shift, viewer::ssRight | viewer::ssCtrl | viewer::ssShift);
    // While Alt is held no link event is raised.
    Key(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    Click(here, Qt::LeftButton);
    Key(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_EQ(got.size(), 2u);
}

TEST_F(ViewerTest, PlainDisplayClickRaisesOnPlainLink) {
    viewer->SetShowPlainJumps(true);
    // The escaped bracket \] in the target is unescaped in the reported target but kept in whole.
    viewer->SetTopicText("go [~JUMPSHOWTEXT there::Far \\] away] now");
    Show();
    std::string command, target, whole;
    viewer->OnPlainLink = [&](TNvRichEdit*, const std::string& c, const std::string& t, const std::string& w, int,
                              viewer::TShiftState, QPoint) {
        command = c;
        target = t;
        whole = w;
    };
    // A middle click raises the plain link with isLinkOnClick left false.
    Click(Find("there"), Qt::MiddleButton);
    EXPECT_EQ(command, "JUMP");
    EXPECT_EQ(target, "Far ] away");
    EXPECT_EQ(whole, "[~JUMPSHOWTEXT there::Far \\] away]");
}

TEST_F(ViewerTest, HoverHintOncePerTargetNeverForRef) {
    viewer->SetShowHHMLJumps(true);
    viewer->hideHintOnSelChange = true;
    viewer->SetTopicText(kAllLinks);
    Show();
    std::vector<std::string> hovered;
    viewer->OnHoverLink = [&](TNvRichEdit*, const std::string& c, const std::string& t) { hovered.push_back(c + ":" + t); };
    common::TMyRxCustomRichEdit* editor = viewer->Editor;

    Mouse(QEvent::MouseMove, Find("Alpha") + 1);
    EXPECT_EQ(editor->LinkHintText(), QStringLiteral("Link to: Alpha"));
    // After hiding the hint, moving within the same link does not show it again because the target
    // was already hinted.
    editor->HideLinkHint();
    Mouse(QEvent::MouseMove, Find("Alpha") + 3);
    EXPECT_FALSE(editor->LinkHintShown()) << "the same target is hinted once";
    Mouse(QEvent::MouseMove, Find("here") + 1);
    EXPECT_EQ(editor->LinkHintText(), QStringLiteral("Link to: Intro"));
    editor->HideLinkHint();
    Mouse(QEvent::MouseMove, Find("Note") + 1);
    EXPECT_FALSE(editor->LinkHintShown()) << "no hint for REF";
    Mouse(QEvent::MouseMove, Find("pop") + 1);
    EXPECT_FALSE(editor->LinkHintShown()) << "no hint for REFSHOWTEXT";
    // OnHoverLink is raised for REF targets too, though they get no hint; the last report is
    // REF:Note, which both REF Note and REFSHOWTEXT pop::Note give.
    ASSERT_GE(hovered.size(), 4u);
    EXPECT_EQ(hovered.front(), "JUMP:Alpha");
    EXPECT_EQ(hovered.back(), "REF:Note");
}

TEST_F(ViewerTest, HoverOverCommandAsWrittenReportsInvld) {
    viewer->SetShowPlainJumps(true);
    viewer->SetTopicText("x [~JUMP Alpha] y");
    Show();
    std::string hovered;
    viewer->OnHoverLink = [&](TNvRichEdit*, const std::string& c, const std::string& t) { hovered = c + ":" + t; };
    // In the plain display a command is not a parsed link, so hovering reports INVLD with an empty
    // target.
    Mouse(QEvent::MouseMove, Find("Alpha"));
    EXPECT_EQ(hovered, "INVLD:");
}

TEST_F(ViewerTest, CtrlHActivatesLinkAtCaret) {
    viewer->SetShowHHMLJumps(true);
    viewer->SetTopicText(kAllLinks);
    std::vector<std::string> got;
    viewer->OnLink = [&](TNvRichEdit*, const std::string& c, const std::string& t, const std::string&, int pos,
                         viewer::TShiftState, QPoint) { got.push_back(c + ":" + t + "@" + std::to_string(pos)); };
    viewer->Editor->SetSelStart(Find("here") + 2);
    Key(QEvent::KeyPress, Qt::Key_H, Qt::ControlModifier);
    ASSERT_EQ(got.size(), 1u);
    // With the caret two characters into "here", the topic position reported is
    // kAllLinks.find("here") + 2, unlike a click, which reported the start.
    EXPECT_EQ(got[0], "JUMP:Intro@" + std::to_string(kAllLinks.find("here") + 2));
    viewer->Editor->SetSelStart(Find("Note") + 1);
    Key(QEvent::KeyPress, Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(got.size(), 1u) << "REF is not activated";
    viewer->Editor->SetSelStart(1);
    Key(QEvent::KeyPress, Qt::Key_H, Qt::ControlModifier);
    // With the caret outside any link the key does nothing and types no h.
    EXPECT_EQ(got.size(), 1u) << "no link at the caret";
    EXPECT_EQ(viewer->GetText().substr(0, 5), "Start") << "the key typed nothing";
}

class PasteTest : public ViewerTest {
protected:
    void Paste(std::unique_ptr<QMimeData> data) {
        mime = std::move(data);
        // The editor reads the clipboard through this source; mime is kept as a member so the
        // pointer stays valid after Paste returns.
        viewer->Editor->SetClipboardSource([this] { return mime.get(); });
        viewer->Editor->PasteFromClipboard();
    }
    std::unique_ptr<QMimeData> mime;
};

// What the clipboard offers (null: not offered), how it is pasted, what shows.
struct PasteCase {
    const char* name;
    const char* text;
    const char* html;
    const char* sourceUrl;  // text/x-moz-url-priv
    const char* rtf;
    // When set, the test clears the topic and switches to plain-text mode before pasting.
    bool textOnlyMode;
    bool shiftInsert;  // the key rather than the paste command
    std::string shown;
    bool bold;
    bool italic;
    // The anchor href expected on the first character, empty when there is no link.
    QString href;
};

class PasteCaseTest : public PasteTest, public testing::WithParamInterface<PasteCase> {};

TEST_P(PasteCaseTest, ShowsWhatTheClipboardOffers) {
    const PasteCase& c = GetParam();
    if (c.textOnlyMode) {
        viewer->SetTopicText("");
        viewer->SetPlainTextMode(true);
    }
    auto data = std::make_unique<QMimeData>();
    if (c.text) data->setText(QString::fromUtf8(c.text));
    if (c.html) data->setHtml(QString::fromUtf8(c.html));
    if (c.sourceUrl) data->setData(QStringLiteral("text/x-moz-url-priv"), c.sourceUrl);
    if (c.rtf) data->setData(QStringLiteral("text/rtf"), c.rtf);
    // The clipboard source is set directly here, because Paste would also run the paste command
    // itself.
    if (c.shiftInsert) {
        mime = std::move(data);
        viewer->Editor->SetClipboardSource([this] { return mime.get(); });
        Key(QEvent::KeyPress, Qt::Key_Insert, Qt::ShiftModifier);
    } else {
        Paste(std::move(data));
    }
    EXPECT_EQ(viewer->GetText(), c.shown);
    // Character 0 is the first pasted character, since the viewer starts empty.
    EXPECT_EQ(FormatAt(0).fontWeight() == QFont::Bold, c.bold);
    EXPECT_EQ(FormatAt(0).fontItalic(), c.italic);
    EXPECT_EQ(FormatAt(0).anchorHref(), c.href);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PasteCaseTest,
    testing::Values(
        PasteCase{"RichTextKeepsFormatting", "bold text", nullptr, nullptr, "{\\rtf1 {\\b bold} text}", false, false,
                  "bold text", true, false, {}},
        PasteCase{"WebPageLinksBecomeAbsolute", "page", "<a href=\"/a/b\">page</a>", "https://h.example/dir/x.html",
                  "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"/a/b\"}{\\fldrslt{\\ul page}}}}", false, false, "page",
                  false, false, QStringLiteral("https://h.example/a/b")},
        PasteCase{"HtmlWithoutRichTextPastesText", "plain words", "<b>plain</b> words", "https://h.example/p", nullptr,
                  false, false, "plain words", false, false, {}},
        PasteCase{"PlainText", "just text", nullptr, nullptr, nullptr, false, false, "just text", false, false, {}},
        PasteCase{"TextOnlyModeDropsFormatting", "bold", nullptr, nullptr, "{\\rtf1 {\\b bold}}", true, false, "bold",
                  false, false, {}},
        PasteCase{"ShiftInsertPastesThroughTheOwnPaste", "plain", nullptr, nullptr, "{\\rtf1 {\\i slanted}}", false,
                  true, "slanted", false, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PasteTest, ReadOnlyViewerTakesNoPaste) {
    // A read-only viewer ignores the paste and its text stays empty.
    viewer->SetReadOnly(true);
    auto data = std::make_unique<QMimeData>();
    data->setText(QStringLiteral("x"));
    Paste(std::move(data));
    EXPECT_EQ(viewer->GetTextLength(), 0);
}

TEST_F(ViewerTest, TopicRtfComesBackWithCommandsAndOneTailParagraph) {
    // The HYPERLINK field wrapping a command is dropped and the command kept as text, and of the
    // three trailing \par only one tail paragraph is expected.
    viewer->SetTopicText("{\\rtf1 see {\\field{\\*\\fldinst{HYPERLINK \"[~JUMP Intro]\"}}{\\fldrslt{\\ul [~JUMP "
                         "Intro]}}}\\par\\par\\par}");
    const std::string rtf = viewer->GetTopicRtf();
    EXPECT_EQ(rtf.find("HYPERLINK"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("[~JUMP Intro]"), std::string::npos) << rtf;
    // The RTF ends with a closing brace, CRLF and a NUL byte; the four-byte std::string keeps that
    // NUL in the comparison.
    EXPECT_EQ(rtf.substr(rtf.size() - 4), std::string("}\r\n\0", 4));
}

TEST_F(ViewerTest, PlainTextLinesAndTabsAndZoom) {
    viewer->SetTopicText("http://first.example/\r\nsecond\tline");
    EXPECT_EQ(viewer->GetPlainTextLine(0), "http://first.example/");
    EXPECT_EQ(viewer->GetPlainTextLine(1), "second\tline");
    // A line index past the last gives an empty string.
    EXPECT_EQ(viewer->GetPlainTextLine(2), "");
    viewer->SetTabSize(4);
    viewer->Editor->SetSelStart(0);
    // Tab size 4 gives 16 stops at multiples of 16, from 16 to 256, while tab size 8 gives none.
    ASSERT_EQ(viewer->Editor->Paragraph().TabCount(), 16);
    EXPECT_EQ(viewer->Editor->Paragraph().Tab(0), 16);
    EXPECT_EQ(viewer->Editor->Paragraph().Tab(15), 256);
    viewer->SetTabSize(8);
    EXPECT_EQ(viewer->Editor->Paragraph().TabCount(), 0);
    viewer->SetZoom(150);
    EXPECT_EQ(viewer->Editor->ZoomNumerator(), 150);
    viewer->SetZoom(0);
    EXPECT_EQ(viewer->Editor->ZoomNumerator(), 0);
    EXPECT_THROW(viewer->SetWordWrap(false), viewer::EViewerError);
}

}  // namespace

namespace {

// The plain text made without a widget equals the work editor's, character for
// character.
struct PlainCase {
    const char* name;
    std::string text;
    bool plainTextMode;
};

// Lets gtest print a case by its name in failure messages, since the table has no name generator.
void PrintTo(const PlainCase& c, std::ostream* os) { *os << c.name; }

class TopicPlainTextTest : public testing::TestWithParam<PlainCase> {};

TEST_P(TopicPlainTextTest, EqualsTheWorkEditorsText) {
    const PlainCase& c = GetParam();
    // The editor is switched to the row's mode with both link displays off, so its text is read in
    // the same mode TopicPlainText is given.
    TNvRichEdit editor(nullptr, true, c.plainTextMode, true);
    editor.SetPlainTextMode(c.plainTextMode);
    editor.SetShowHHMLJumps(false);
    editor.SetShowPlainJumps(false);
    editor.SetTopicText(c.text);
    const QString made = TNvRichEdit::TopicPlainText(c.text, c.plainTextMode);
    EXPECT_EQ(made, editor.GetWideText());
    // GetText must hold one byte per UTF-16 unit of the wide text, including the case with
    // characters outside the code page.
    EXPECT_EQ(size_t(made.size()), editor.GetText().size());
}

// Rows cover plain text with mixed line ends, blanks and control characters, link commands, RTF,
// RTF that cannot be read and is taken as text, and plain-text mode given text or RTF.
INSTANTIATE_TEST_SUITE_P(
    Table, TopicPlainTextTest,
    testing::Values(
        PlainCase{"plain_lines", "one\r\ntwo\r\n\r\nthree", false},
        PlainCase{"lone_cr_and_lf", "a\rb\nc", false},
        PlainCase{"blanks_and_controls_around", " \t\x01 text \t \r\n\r\n", false},
        PlainCase{"empty", "", false},
        PlainCase{"link_commands_as_written", "See [~JUMPSHOWTEXT the orchard::Fruit] and [~REF Note].", false},
        PlainCase{"rtf_paragraphs_lines_and_tabs",
                  "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 one\\line two\\tab x\\par {\\b three}\\par}", false},
        PlainCase{"rtf_outside_the_code_page", "{\\rtf1\\ansi \\u937?mega \\u-10179?\\u-8704? apple\\par}", false},
        PlainCase{"rtf_with_a_link", "{\\rtf1\\ansi See [~JUMPSHOWTEXT the orchard::Fruit]\\par}", false},
        PlainCase{"damaged_rtf_read_as_text", "{\\rtf1 \\bin99999 x}", false},
        PlainCase{"plain_mode_text", "one\r\n{braces} two", true},
        PlainCase{"plain_mode_rtf", "{\\rtf1\\ansi caf\\'e9 \\u937? end\\par}", true}));

}  // namespace
