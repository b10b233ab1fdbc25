// The popup topic window: where it stands and how high it grows, and the frame's
// ShowPopupTopic over a real document (show, re-show, clicks inside and outside,
// links, copy, zoom and the busy state).
#include "app/popup_topic.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>
#include <functional>

#include "app/import_driver.h"
#include "app/viewer_frame.h"
#include "common/caption_panel.h"
#include "store/nv_records.h"
#include "support/block_damage.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "topics/model/topic_list.h"
#include "viewer/my_rich_edit.h"
#include "viewer/nv_rich_edit.h"

namespace app {
namespace {

// The primary screen's available geometry, which leaves out areas such as task bars; every
// expected placement is measured from it.
QRect WorkArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// ---------------------------------------------------------------- placement

struct PlacementCase {
    const char* name;
    // Passed as ShowTopic's last argument. In the table, help text stands at the requested point,
    // while a topic stands 50 pixels up and 50 pixels left of it, clamped to the work area's
    // top-left corner.
    bool helpText;
    // Where the popup is asked to show, derived from the work area so that the cases hold on any
    // screen.
    std::function<QPoint(const QRect& work)> point;
    int contentHeight;  // requested height; < 0: not fitted
    // The expected top-left is always checked. The height is checked only when positive, so a
    // default QSize, whose height is -1, leaves it unchecked.
    std::function<QRect(const QRect& work, int width)> expected;
};

// Lets gtest print a case by its name in failure output instead of dumping its bytes.
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class PopupPlacement : public testing::TestWithParam<PlacementCase> {
protected:
    testing_support::ScriptedUi ui;
    testing_support::TempDir dir;
    TImportFrame frame{nullptr, dir.file("tessaly")};
};

TEST_P(PopupPlacement, StandsInsideTheWorkArea) {
    const PlacementCase& c = GetParam();
    const QRect work = WorkArea();
    ASSERT_GT(work.height(), 400);
    TFormPopupTopic popup(frame);
    popup.ShowTopic("T", "some text", nullptr, platform::clWindow, c.point(work), 0, c.helpText);
    // Only the height of the content rectangle varies between the cases.
    if (c.contentHeight >= 0) popup.FitToContent(QRect(0, 0, 100, c.contentHeight));
    // The popup's width is always a third of the work area's width.
    const int width = work.width() / 3;
    EXPECT_EQ(popup.width(), width);
    const QRect want = c.expected(work, width);
    EXPECT_EQ(popup.pos(), want.topLeft());
    if (want.height() > 0) EXPECT_EQ(popup.height(), want.height());
    // Only a text cut by the work area gets a scroll bar.
    if (c.contentHeight >= 0)
        EXPECT_EQ(popup.topicText->Editor->verticalScrollBarPolicy(),
                  c.contentHeight + 12 > work.height() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

// Traced through the cases: fitting adds 12 to the content, so 81 gives 93. From 300 above the
// bottom, 400 needs 412 and would cross the edge, so the popup moves up to end 100 above the
// bottom. Content of 5000 is clamped to the work-area height less 200.
INSTANTIATE_TEST_SUITE_P(
    Table, PopupPlacement,
    testing::Values(
        PlacementCase{"help_at_the_point", true, [](const QRect& w) { return w.topLeft() + QPoint(120, 90); }, -1,
                      [](const QRect& w, int) { return QRect(w.topLeft() + QPoint(120, 90), QSize()); }},
        PlacementCase{"topic_up_and_left", false, [](const QRect& w) { return w.topLeft() + QPoint(120, 90); }, -1,
                      [](const QRect& w, int) { return QRect(w.topLeft() + QPoint(70, 40), QSize()); }},
        PlacementCase{"topic_near_the_top_left_corner", false, [](const QRect& w) { return w.topLeft() + QPoint(20, 10); },
                      -1, [](const QRect& w, int) { return QRect(w.topLeft(), QSize()); }},
        PlacementCase{"help_past_the_right_edge", true, [](const QRect& w) { return QPoint(w.right() - 10, w.top() + 30); },
                      -1, [](const QRect& w, int width) { return QRect(QPoint(w.right() + 1 - width, w.top() + 30), QSize()); }},
        PlacementCase{"fitted_to_a_short_text", true, [](const QRect& w) { return w.topLeft() + QPoint(50, 60); }, 81,
                      [](const QRect& w, int) { return QRect(w.topLeft() + QPoint(50, 60), QSize(1, 81 + 12)); }},
        PlacementCase{"fitted_past_the_bottom_keeps_half_the_margin", true,
                      [](const QRect& w) { return QPoint(w.left() + 50, w.bottom() + 1 - 300); }, 400,
                      [](const QRect& w, int) {
                          // Top = bottom + 1 - 412 - 100, so the 412-pixel window ends 100 pixels
                          // above the work area's bottom edge.
                          return QRect(QPoint(w.left() + 50, w.bottom() + 1 - 412 - 100), QSize(1, 412));
                      }},
        PlacementCase{"fitted_to_a_long_text_is_clamped", true, [](const QRect& w) { return w.topLeft() + QPoint(50, 60); },
                      5000, [](const QRect& w, int) {
                          // The work area's height less 200; it still starts where it stood.
                          return QRect(w.topLeft() + QPoint(50, 60), QSize(1, w.height() - 200));
                      }},
        PlacementCase{"clamped_from_low_down_ends_half_the_margin_above_the_bottom", true,
                      [](const QRect& w) { return QPoint(w.left() + 50, w.bottom() + 1 - 300); }, 5000,
                      [](const QRect& w, int) {
                          // A clamped height that no longer fits below its starting point is moved
                          // up in the same way, to end 100 pixels above the bottom.
                          const int h = w.height() - 200;
                          return QRect(QPoint(w.left() + 50, w.bottom() + 1 - h - 100), QSize(1, h));
                      }}));

TEST(PopupTopicWindow, IsBuiltAsAFramelessStayOnTopToolWindow) {
    testing_support::ScriptedUi ui;
    testing_support::TempDir dir;
    // The popup is constructed from a frame; no document is opened for these checks.
    TImportFrame frame(nullptr, dir.file("tessaly"));
    TFormPopupTopic popup(frame);
    EXPECT_EQ(popup.windowTitle(), "Topic Popup");
    EXPECT_EQ(popup.size(), QSize(484, 295));
    EXPECT_EQ(popup.font().family(), "Arial");
    EXPECT_EQ(popup.font().pointSize(), 8);
    EXPECT_TRUE(popup.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(popup.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(popup.windowType(), Qt::Tool);
    EXPECT_EQ(popup.topicText->objectName(), "topicText");
    EXPECT_TRUE(popup.topicText->isLinkOnClick);
    EXPECT_TRUE(popup.topicText->GetReadOnly());
    EXPECT_TRUE(popup.topicText->ShowHHMLJumps());
    EXPECT_FALSE(popup.topicText->ShowPlainJumps());
    EXPECT_TRUE(popup.topicText->Editor->HideCaret());
    // The dummy edit sits far to the left, out of sight, so focus can rest there without a caret
    // showing in the text.
    EXPECT_LT(popup.dummyEdit->x(), -600);
    QStringList captions;
    for (QAction* a : popup.editPopupMenu->actions()) captions << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(captions, QStringList({"&Copy to Clipboard", "-", "Close &Popup", "Allow Text &Selection", "Select &All"}));
    // Transient mode disables dragging and hides the selection entries while keeping Copy; leaving
    // it restores both.
    popup.SetTransientMode(true);
    EXPECT_TRUE(popup.dragPanel->DragDisabled());
    EXPECT_FALSE(popup.SelectAll1->isVisible());
    EXPECT_FALSE(popup.AllowTextSelection1->isVisible());
    EXPECT_TRUE(popup.Copy1->isVisible());
    popup.SetTransientMode(false);
    EXPECT_FALSE(popup.dragPanel->DragDisabled());
    EXPECT_TRUE(popup.SelectAll1->isVisible());
}

// ---------------------------------------------------------------- the frame's popup

class PopupTopicTest : public testing::Test {
protected:
    testing_support::ScriptedUi ui;
    testing_support::TempDir dir;
    std::string doc = dir.file("notes.varnook");
    std::unique_ptr<TImportFrame> frame;

    void SetUp() override {
        testing_support::WriteFileBytes(
            dir.file("notes.tmp"),
            "Topic: Intro\r\n~level: 0\r\nWelcome here.\r\nSee [~REFSHOWTEXT the note::Note] for more.\r\n"
            "Topic: Note\r\n~level: 0\r\nA note with [~JUMPSHOWTEXT a jump::Chapter] inside.\r\n"
            "Topic: Chapter\r\n~level: 0\r\nChapter text.\r\n"
            "Topic: Other\r\n~level: 0\r\nAnother note.\r\n");
        // The topic-text source gives Intro a REF link to Note and gives Note a jump link to
        // Chapter, while Other holds plain text only.
        BuildDocumentFromTopicText(dir.file("notes.tmp"), doc);
        frame = std::make_unique<TImportFrame>(nullptr, dir.file("tessaly"));
        // The frame is placed at a known spot inside the work area and exposed before the document
        // opens, so that click points and popup positions are predictable.
        frame->setGeometry(WorkArea().left() + 20, WorkArea().top() + 20, 700, 450);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        // Intro becomes the shown topic, and several tests check that popups leave it unchanged.
        frame->OpenDocument(doc, "Intro", false, true, 0);
        ASSERT_TRUE(frame->IsDocumentOpen());
    }
    topics::TTopicNode* Node(const std::string& name) { return frame->TopicList().FindNodeByName(name); }
    std::string Shown() {
        // Returns the shown topic's name, or "-" when no topic is shown.
        return frame->ShownTopic() ? frame->TopicList().GetTopicName(frame->ShownTopic()) : std::string("-");
    }
    TFormPopupTopic* ShowNote(const std::string& name = "Note") {
        // Asks for the popup 300,200 into the work area without help text and waits for it to be
        // exposed. Returns null when the frame made no popup.
        EXPECT_TRUE(frame->ShowPopupTopic(Node(name), WorkArea().topLeft() + QPoint(300, 200), false, {}));
        TFormPopupTopic* popup = frame->PopupTopic();
        if (popup) EXPECT_TRUE(QTest::qWaitForWindowExposed(popup));
        return popup;
    }
    // The middle of the second character of the first occurrence of the text.
    static QPoint PointOf(viewer::TNvRichEdit* view, const QString& text) {
        QTextCursor found = view->Editor->document()->find(text);
        EXPECT_FALSE(found.isNull()) << text.toStdString();
        QTextCursor c(view->Editor->document());
        // Starting one character in keeps the point inside the text rather than on its boundary
        // with the character before it.
        c.setPosition(found.selectionStart() + 1);
        return view->Editor->cursorRect(c).center();
    }
    static void Click(viewer::TNvRichEdit* view, const QString& text) {
        QTest::mouseClick(view->Editor->viewport(), Qt::LeftButton, Qt::NoModifier, PointOf(view, text));
    }
};

TEST_F(PopupTopicTest, ShowsATopicUpAndLeftOfThePointInTheViewersZoom) {
    // The zoom is set before the popup is created, so the popup starts at 110.
    frame->ZoomBy(10);
    TFormPopupTopic* popup = ShowNote();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(popup->TransientMode());
    // Its own web links resolve against the document's folder and ask first.
    ASSERT_TRUE(static_cast<bool>(popup->topicText->DocumentFolder));
    EXPECT_EQ(popup->topicText->DocumentFolder(), frame->Viewer()->DocumentFolder());
    EXPECT_FALSE(popup->topicText->DocumentFolder().isEmpty());
    EXPECT_TRUE(static_cast<bool>(popup->topicText->OnConfirmExternalFile));
    // The focus waits outside the visible area, so that no caret shows.
    EXPECT_EQ(popup->focusWidget(), popup->dummyEdit);
    EXPECT_EQ(popup->windowTitle(), "Note");
    EXPECT_EQ(popup->topicText->GetText(), "A note with a jump inside.\r");
    // The requested point was 300,200, and the topic stands 50 up and 50 left of it.
    EXPECT_EQ(popup->pos(), WorkArea().topLeft() + QPoint(250, 150));
    EXPECT_EQ(popup->width(), WorkArea().width() / 3);
    // Each step of 10 adds to the numerator: 110, then 120. ResetZoom sets it to 0, not 100.
    EXPECT_EQ(popup->topicText->Editor->ZoomNumerator(), 110);
    // The topic's colour is the window colour: the text stays on white.
    EXPECT_EQ(popup->topicText->Editor->palette().color(QPalette::Base), QColor(255, 255, 255));
    // Its height follows the laid-out text.
    const double content = popup->topicText->Editor->document()->size().height();
    // The laid-out height is rounded up before FitExtraHeight is added, so a height of 80.4 gives
    // 81 plus the extra.
    EXPECT_EQ(popup->height(), static_cast<int>(std::ceil(content)) + TFormPopupTopic::FitExtraHeight);
    // The frame's zoom reaches the popup.
    frame->ZoomBy(10);
    EXPECT_EQ(popup->topicText->Editor->ZoomNumerator(), 120);
    frame->ResetZoom();
    EXPECT_EQ(popup->topicText->Editor->ZoomNumerator(), 0);
}

TEST_F(PopupTopicTest, AReusedPopupFitsItsNewLongerText) {
    TFormPopupTopic* popup = ShowNote();
    ASSERT_NE(popup, nullptr);
    // Hiding keeps the same popup object, and the next request reuses it with RTF help text and no
    // node.
    popup->hide();
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    // Twelve wrapping paragraphs make a text far longer than the note, so a height kept from the
    // first showing would be too small.
    for (int i = 0; i < 12; ++i) rtf += "A line of the help text that wraps in a narrow popup window, number " + std::to_string(i) + ".\\par ";
    rtf += "}";
    ASSERT_TRUE(frame->ShowPopupTopic(nullptr, WorkArea().topLeft() + QPoint(40, 30), true, rtf));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    // Pending events are processed so that the layout settles before the document height is read.
    QApplication::processEvents();
    const double content = popup->topicText->Editor->document()->size().height();
    // The check only holds when the text fits the work area, where no scroll bar is wanted.
    ASSERT_LT(content + 12, WorkArea().height());
    EXPECT_EQ(popup->height(), static_cast<int>(std::ceil(content)) + TFormPopupTopic::FitExtraHeight);
    EXPECT_FALSE(popup->topicText->Editor->verticalScrollBar()->isVisible());
}

TEST_F(PopupTopicTest, TheTextTakesTheTopicsColourAndLosesItAgain) {
    auto item = frame->TopicList().GetItem(Node("Note"));
    item->SetWinColor(platform::clYellow);
    // The colour is saved on the topic's item, so showing Note reads it from there.
    item->Save();
    TFormPopupTopic* popup = ShowNote();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->topicText->Editor->palette().color(QPalette::Base), QColor(255, 255, 0));
    // Showing Other in the same popup must reset the base colour instead of keeping Note's yellow.
    ShowNote("Other");  // in the window colour
    EXPECT_EQ(popup->topicText->Editor->palette().color(QPalette::Base), QColor(255, 255, 255));
}

TEST_F(PopupTopicTest, AnswersFalseWithNothingToShowOrNoDocument) {
    // A null node without help text leaves nothing to show, so no popup window is created.
    EXPECT_FALSE(frame->ShowPopupTopic(nullptr, QPoint(10, 10), false, {}));
    EXPECT_EQ(frame->PopupTopic(), nullptr);
    frame->CloseDocumentAndRefresh();
    // With no document open, even help text is refused.
    EXPECT_FALSE(frame->ShowPopupTopic(nullptr, QPoint(10, 10), true, "{\\rtf1 help\\par}"));
    EXPECT_EQ(frame->PopupTopic(), nullptr);
}

// Its text and links belong to the document: closing the document puts it away.
TEST_F(PopupTopicTest, ClosingTheDocumentHidesIt) {
    TFormPopupTopic* popup = ShowNote();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->isVisible());
    frame->CloseDocumentAndRefresh();
    EXPECT_FALSE(popup->isVisible());
}

TEST_F(PopupTopicTest, ASecondRequestWhileVisibleShowsAgainThroughTheQueuedCall) {
    TFormPopupTopic* popup = ShowNote();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->isVisible());
    ASSERT_TRUE(frame->ShowPopupTopic(Node("Other"), WorkArea().topLeft() + QPoint(400, 260), false, {}));
    // The second request updates the title, the text and the position at once. Hiding and then
    // processing events shows that a queued show is still pending, because the popup comes back.
    EXPECT_EQ(frame->PopupTopic(), popup);  // made once
    // Text and place are new at once; the show itself waits in the event queue.
    EXPECT_EQ(popup->windowTitle(), "Other");
    EXPECT_EQ(popup->topicText->GetText(), "Another note.\r");
    // The point 400,260, moved 50 up and 50 left.
    EXPECT_EQ(popup->pos(), WorkArea().topLeft() + QPoint(350, 210));
    popup->hide();
    QApplication::processEvents();
    EXPECT_TRUE(popup->isVisible());
}

TEST_F(PopupTopicTest, ALeftClickOnPlainTextHidesIt) {
    TFormPopupTopic* popup = ShowNote();
    ASSERT_NE(popup, nullptr);
    // A left click on text that is not a link hides the popup and leaves the main viewer on Intro.
    Click(popup->topicText, "note with");
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(Shown(), "Intro");
    // Shown again, a right click keeps it.
    popup = ShowNote();
    QTest::mouseClick(popup->topicText->Editor->viewport(), Qt::RightButton, Qt::NoModifier,
                      PointOf(popup->topicText, "note with"));
    EXPECT_TRUE(popup->isVisible());
}

TEST_F(PopupTopicTest, AClickOnALinkFollowsItAndKeepsThePopup) {
    TFormPopupTopic* popup = ShowNote();
    ASSERT_NE(popup, nullptr);
    // Following the jump moves the main viewer to Chapter, while the popup stays open and no
    // message is shown.
    Click(popup->topicText, "a jump");
    EXPECT_EQ(Shown(), "Chapter");
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(ui.told.empty());
}

// The text of the topic a link leads to cannot be read: the click tells why and
// the frame goes on.
TEST_F(PopupTopicTest, ALinkToATopicWhoseTextCannotBeReadTellsWhy) {
    // The document is closed so that its file can be edited on disk.
    frame->CloseDocumentAndRefresh();
    std::string bytes = testing_support::ReadFileBytes(doc);
    std::vector<testing_support::StoredBlock> texts;
    for (const testing_support::StoredBlock& b : testing_support::StoredBlocks(bytes))
        if (b.group == 2 && !b.free) texts.push_back(b);
    ASSERT_EQ(texts.size(), 4u);
    const testing_support::StoredBlock& chapter = texts[2];  // the texts follow the topics
    const size_t property = bytes.find("stringVal", static_cast<size_t>(chapter.at));
    // The property name must lie within the block's span, computed from its at, the constant 32
    // and its datasize.
    ASSERT_LT(property, static_cast<size_t>(chapter.at + 32 + chapter.datasize));
    // Changing one byte of the property name makes reading that text fail with a property error.
    bytes[property + 1] = '_';
    testing_support::WriteFileBytes(doc, bytes);
    frame->OpenDocument(doc, "Intro", false, true, 0);
    ASSERT_TRUE(frame->IsDocumentOpen());
    TFormPopupTopic* popup = ShowNote();
    ASSERT_NE(popup, nullptr);
    // Messages from opening and showing are dropped, so that only the click's message is counted.
    ui.told.clear();
    Click(popup->topicText, "a jump");
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].kind, platform::MsgKind::Error);
    EXPECT_EQ(ui.told[0].text, "Error reading TNvListData.s_ringVal: Property s_ringVal does not exist");
    // The viewer is left empty rather than holding the text that could not be read, and the popup
    // still shows other topics afterwards.
    EXPECT_EQ(frame->Viewer()->GetPlainText(), "");
    ShowNote("Other");
    EXPECT_EQ(popup->topicText->GetText(), "Another note.\r");
}

TEST_F(PopupTopicTest, AClickOnTheMainViewerClosesIt) {
    TFormPopupTopic* popup = ShowNote();
    ASSERT_NE(popup, nullptr);
    // A left click on plain text in the main viewer hides the popup.
    QTest::mouseClick(frame->Viewer()->Editor->viewport(), Qt::LeftButton, Qt::NoModifier,
                      PointOf(frame->Viewer(), "Welcome"));
    EXPECT_FALSE(popup->isVisible());
    // A REF link in the viewer brings it back with the referenced topic.
    Click(frame->Viewer(), "the note");
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->windowTitle(), "Note");
    EXPECT_EQ(Shown(), "Intro");
}

TEST_F(PopupTopicTest, AnotherWindowBecomingActiveHidesIt) {
    TFormPopupTopic* popup = ShowNote();
    ASSERT_NE(popup, nullptr);
    // The popup is made active first, so that handing activation back to the frame is a real
    // change; that change is what hides the popup.
    popup->activateWindow();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), popup);
    frame->activateWindow();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), frame.get());
    EXPECT_FALSE(popup->isVisible());
}

TEST_F(PopupTopicTest, CopySelectsAllCopiesAndCloses) {
    TFormPopupTopic* popup = ShowNote();
    ASSERT_NE(popup, nullptr);
    QApplication::clipboard()->clear();
    // Copy takes the whole text without a selection and then closes the popup; trimmed drops the
    // trailing paragraph end.
    popup->Copy1->trigger();
    EXPECT_EQ(QApplication::clipboard()->text().trimmed(), "A note with a jump inside.");
    EXPECT_FALSE(popup->isVisible());
    popup = ShowNote();
    // Closing only hides the window, and the frame keeps the same popup for reuse.
    popup->CloseWindow1->trigger();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(frame->PopupTopic(), popup);  // hidden and kept
}

TEST_F(PopupTopicTest, AMouseMoveCollapsesASelection) {
    TFormPopupTopic* popup = ShowNote();
    ASSERT_NE(popup, nullptr);
    // A selection of four characters, from 2 to 6, is made directly; a mouse move with no button
    // pressed should collapse it to length 0.
    popup->topicText->Editor->SetSelection(2, 6, false);
    ASSERT_EQ(popup->topicText->Editor->SelLength(), 4);
    QWidget* viewport = popup->topicText->Editor->viewport();
    const QPoint at = PointOf(popup->topicText, "inside");
    // The event carries both local and global positions and goes straight to the viewport, so the
    // real cursor never moves.
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(viewport->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    EXPECT_EQ(popup->topicText->Editor->SelLength(), 0);
}

TEST_F(PopupTopicTest, ItsViewerJoinsTheFramesBusyState) {
    TFormPopupTopic* popup = ShowNote();
    ASSERT_NE(popup, nullptr);
    // Entering the frame's busy state disables the popup's viewer as well, and leaving it enables
    // the viewer again.
    frame->Busy().Enter();
    EXPECT_FALSE(popup->topicText->isEnabled());
    frame->Busy().Leave();
    EXPECT_TRUE(popup->topicText->isEnabled());
}

}  // namespace
}  // namespace app
