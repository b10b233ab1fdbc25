// The caption panel: which window it drags, from how far, and its owner check.
#include "common/caption_panel.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <memory>

using namespace common;

namespace {

// Builds a mouse event at a panel-local point with its matching global position and delivers it
// synchronously. The panel sees a press, move or release with no real input device involved.
void SendMouse(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// One drag row: the move's offset from the press point, whether dragging is disabled, and whether
// the form is expected to move.
struct DragCase {
    const char* name;
    QPoint by;
    bool disabled;
    bool moves;
};

// Lets gtest print the case name instead of raw bytes when a parameterised test fails.
void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

class CaptionPanelDrag : public testing::TestWithParam<DragCase> {};

// The panel covers the whole form, so a drag moves the form by exactly the offset. The threshold
// is checked per axis, not by distance: (5,-5) is about 7.07 pixels away yet does not move, while
// (6,0) does. Releasing resets both Dragging and Moved.
TEST_P(CaptionPanelDrag, MovesTheWindowFromSixPixels) {
    const DragCase& c = GetParam();
    QWidget form(nullptr, Qt::FramelessWindowHint);
    form.setGeometry(200, 150, 300, 200);
    auto* panel = new TKelmCaptionPanel(&form);
    panel->setGeometry(0, 0, 300, 200);
    form.show();
    panel->SetDragDisabled(c.disabled);
    const QPoint start(40, 30);
    const QPoint before = form.pos();
    SendMouse(panel, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    const QPoint mouse = panel->mapToGlobal(start + c.by);
    SendMouse(panel, QEvent::MouseMove, start + c.by, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(panel->Moved(), c.moves);
    EXPECT_EQ(form.pos(), c.moves ? before + c.by : before);
    EXPECT_EQ(form.size(), QSize(300, 200));
    // The pressed point stays under the mouse.
    if (c.moves) {
        EXPECT_EQ(panel->mapToGlobal(start), mouse);
    }
    SendMouse(panel, QEvent::MouseButtonRelease, start + c.by, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(panel->Dragging());
    EXPECT_FALSE(panel->Moved());
}

INSTANTIATE_TEST_SUITE_P(Table, CaptionPanelDrag,
                         testing::Values(DragCase{"five_across", {5, 0}, false, false},
                                         DragCase{"five_both_ways", {5, -5}, false, false},
                                         DragCase{"six_across", {6, 0}, false, true},
                                         DragCase{"six_up", {0, -6}, false, true},
                                         DragCase{"far", {40, 25}, false, true},
                                         DragCase{"six_while_disabled", {6, 0}, true, false}));

// A right-button press followed by a move starts no drag and leaves the form where it was.
TEST(CaptionPanel, OnlyTheLeftButtonDrags) {
    QWidget form(nullptr, Qt::FramelessWindowHint);
    form.setGeometry(200, 150, 300, 200);
    auto* panel = new TKelmCaptionPanel(&form);
    panel->setGeometry(0, 0, 300, 200);
    form.show();
    const QPoint before = form.pos();
    SendMouse(panel, QEvent::MouseButtonPress, {40, 30}, Qt::RightButton, Qt::RightButton);
    SendMouse(panel, QEvent::MouseMove, {60, 30}, Qt::NoButton, Qt::RightButton);
    EXPECT_FALSE(panel->Dragging());
    EXPECT_EQ(form.pos(), before);
}

// The panel's owner chain is followed for up to three steps to find a window. Both a panel two
// levels down and one owned directly by the window find the same window.
TEST(CaptionPanel, FindsItsWindowWithinThreeOwnerSteps) {
    QWidget window;
    auto* a = new QWidget(&window);
    auto* b = new QWidget(a);
    auto* panel = new TKelmCaptionPanel(b);  // b, a, then the window
    EXPECT_EQ(panel->Form(), &window);
    auto* direct = new TKelmCaptionPanel(&window);
    EXPECT_EQ(direct->Form(), &window);
}

// Here the window would be a fourth step, so construction throws TFormNotOwner, as it does for a
// null owner. The check that c has no children shows a failed construction leaves nothing attached
// to the owner.
TEST(CaptionPanel, AnOwnerChainWithoutAWindowRaises) {
    QWidget window;
    auto* a = new QWidget(&window);
    auto* b = new QWidget(a);
    auto* c = new QWidget(b);  // c, b, a: none is a window
    try {
        TKelmCaptionPanel panel(c);
        FAIL() << "no exception";
    } catch (const TFormNotOwner& e) {
        EXPECT_STREQ(e.what(), "The owner is not a TForm");
    }
    EXPECT_THROW(TKelmCaptionPanel{nullptr}, TFormNotOwner);
    EXPECT_TRUE(c->children().isEmpty());
}

}  // namespace
