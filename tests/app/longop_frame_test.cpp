/*
 * Tests the long-operation frame and the classes around it. ProgressPercent is checked against a
 * rounding table. The frame takes an injectable clock through SetClock and stays hidden until
 * LongOpShowDelayMs has passed. After that, ShowProgress moves the bar on every report but handles
 * queued events only once per LongOpPollIntervalMs. A Cancel press makes Cancelled throw
 * EAbortedLongOp and, after Finish, leaves one warning. OnEnableParent couples Start and Finish to
 * a TBusyCount, whose TControlDisabler brings controls back to their proper state; TWaitForm hosts
 * the frame and takes Escape as the Cancel button.
 */
#include "app/longop_frame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "app/busy_count.h"
#include "app/wait_form.h"
#include "support/scripted_ui.h"

namespace app {
namespace {

// One row: done out of total, and the percent expected.
struct PercentCase {
    int64_t done;
    int64_t total;
    int percent;
};

class ProgressPercentTest : public testing::TestWithParam<PercentCase> {};

TEST_P(ProgressPercentTest, RoundsHalvesToEven) {
    EXPECT_EQ(ProgressPercent(GetParam().done, GetParam().total), GetParam().percent);
}

INSTANTIATE_TEST_SUITE_P(Table, ProgressPercentTest,
                         testing::Values(PercentCase{1, 3, 33}, PercentCase{2, 3, 67}, PercentCase{1, 8, 12},
                                         PercentCase{3, 8, 38}, PercentCase{1, 200, 0}, PercentCase{3, 200, 2},
                                         PercentCase{0, 5, 0}, PercentCase{5, 5, 100}, PercentCase{6, 5, 100},
                                         PercentCase{INT64_MAX - 1, INT64_MAX, 100}));

// The host is shown at 400 by 300 so the frame can be centred in it; OnEnableParent records each
// request to disable (false) or enable (true) the parent.
class LongopFrameTest : public testing::Test {
protected:
    LongopFrameTest() {
        host.resize(400, 300);
        host.show();
        frame = new TLongopFrame(&host);
        frame->OnEnableParent = [this](bool enable) { enableCalls.push_back(enable); };
    }
    // qWaitFor processes events, which lets the frame's own timer fire; it gives up after 3000 ms.
    bool WaitShown() {
        return QTest::qWaitFor([&] { return !frame->isHidden(); }, 3000);
    }

    testing_support::ScriptedUi ui;
    QWidget host;
    TLongopFrame* frame;
    std::vector<bool> enableCalls;
};

// With the clock one ms short of the delay a report does not show the frame; the later wait lets
// any timer tick run, and it must not show the frame after Finish.
TEST_F(LongopFrameTest, AnOperationEndingWithinTheDelayIsNeverShown) {
    int64_t now = 1000;
    frame->SetClock([&] { return now; });
    frame->Start("Quick");
    now += LongOpShowDelayMs - 1;
    frame->ShowProgress(1, 2);
    EXPECT_FALSE(frame->AbortRequested());
    frame->Finish();
    now += 1000;
    QTest::qWait(LongOpShowDelayMs + 50);  // a tick that might still come finds nothing to do
    EXPECT_TRUE(frame->isHidden());
    EXPECT_EQ(frame->TimesShown(), 0);
    EXPECT_FALSE(frame->ProgressBar()->isVisibleTo(frame));
    // Start disables the parent once and Finish enables it once.
    EXPECT_EQ(enableCalls, (std::vector<bool>{false, true}));
}

// At exactly LongOpShowDelayMs a report shows the frame, and 1 of 3 sets the bar to 33.
TEST_F(LongopFrameTest, TheFrameShowsOnceTheDelayHasRunOut) {
    int64_t now = 1000;
    frame->SetClock([&] { return now; });
    frame->Start("Slow");
    frame->ShowProgress(1, 3);
    EXPECT_TRUE(frame->isHidden());
    now += LongOpShowDelayMs;
    frame->ShowProgress(1, 3);
    EXPECT_FALSE(frame->isHidden());
    EXPECT_EQ(frame->ProgressBar()->value(), 33);
    EXPECT_EQ(frame->TimesShown(), 1);
    frame->Finish();
}

// With the real clock the timer alone shows the frame, centred in its form.
TEST_F(LongopFrameTest, ALongerOperationShowsOnItsOwnCentredInItsForm) {
    frame->Start("Slow");
    ASSERT_TRUE(WaitShown());
    EXPECT_EQ(frame->TimesShown(), 1);
    // The frame is 345 by 167: (400 - 345) / 2 = 27 and (300 - 167) / 2 = 66 in integer division.
    EXPECT_EQ(frame->pos(), QPoint((400 - 345) / 2, (300 - 167) / 2));
    // A total of 0 leaves the bar hidden; a later real report shows it.
    frame->ShowProgress(5, 0);  // total 0: nothing
    EXPECT_FALSE(frame->ProgressBar()->isVisibleTo(frame));
    frame->ShowProgress(1, 8);
    EXPECT_TRUE(frame->ProgressBar()->isVisibleTo(frame));
    EXPECT_EQ(frame->ProgressBar()->value(), 12);
    frame->Finish();
    EXPECT_TRUE(frame->isHidden());
    EXPECT_FALSE(frame->IsRunning());
}

// A Start while one is running changes nothing: the message, the cancellable state and the single
// disable all stay from the first.
TEST_F(LongopFrameTest, ASecondStartKeepsTheFirstOperation) {
    frame->Start("First");
    frame->StartNoCancel("Second");
    EXPECT_EQ(frame->Message(), "First");
    EXPECT_FALSE(frame->AbortButton()->isHidden());
    EXPECT_EQ(enableCalls, (std::vector<bool>{false}));
    frame->Finish();
}

TEST_F(LongopFrameTest, NoCancelOperationCannotBeAborted) {
    frame->StartNoCancel("Importing topics");
    EXPECT_TRUE(frame->AbortButton()->isHidden());
    ASSERT_TRUE(WaitShown());
    EXPECT_FALSE(frame->AbortRequested());
    frame->Finish();
}

// The click sets AbortRequested; Cancelled then throws EAbortedLongOp with "Aborted", and the
// warning is checked only after the caller's Finish has also cleared the request.
TEST_F(LongopFrameTest, CancelWarnsOnceAndRaisesAborted) {
    frame->Start("Searching");
    ASSERT_TRUE(WaitShown());
    EXPECT_FALSE(frame->AbortRequested());
    QTest::mouseClick(frame->AbortButton(), Qt::LeftButton);
    ASSERT_TRUE(frame->AbortRequested());
    try {
        frame->Cancelled();
        FAIL() << "Cancelled returned";
    } catch (const EAbortedLongOp& e) {
        EXPECT_STREQ(e.what(), "Aborted");
    }
    frame->Finish();  // a caller's cleanup after the cancellation
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].kind, platform::MsgKind::Warning);
    EXPECT_EQ(ui.told[0].text, SOperationCancelled);
    EXPECT_EQ(enableCalls, (std::vector<bool>{false, true}));
    EXPECT_TRUE(frame->isHidden());
    EXPECT_FALSE(frame->AbortRequested());
}

// Reports come far more often than anyone looks: events wait until the frame is
// due, then are processed at most every LongOpPollIntervalMs, and a press of
// Cancel waiting in the queue is seen at the next of those.
TEST_F(LongopFrameTest, EventsAreProcessedByElapsedTimeAndCancelStaysResponsive) {
    // Before the delay, reports every 10 ms run no queued event; the report at the delay runs the
    // waiting one and shows the frame.
    int64_t now = 1000;
    frame->SetClock([&] { return now; });
    frame->Start("Opening");
    int handled = 0;
    QMetaObject::invokeMethod(frame, [&] { ++handled; }, Qt::QueuedConnection);
    for (; now < 1000 + LongOpShowDelayMs; now += 10) {
        frame->ShowProgress(1, 10);
        EXPECT_FALSE(frame->AbortRequested());
    }
    EXPECT_EQ(handled, 0);
    EXPECT_TRUE(frame->isHidden());
    frame->ShowProgress(2, 10);
    EXPECT_EQ(handled, 1);
    EXPECT_FALSE(frame->isHidden());
    EXPECT_EQ(frame->ProgressBar()->value(), 20);

    QMetaObject::invokeMethod(frame, [&] { ++handled; }, Qt::QueuedConnection);
    QPushButton* cancel = frame->AbortButton();
    // The queued click waits like any other event until events are processed again.
    QMetaObject::invokeMethod(cancel, [cancel] { cancel->click(); }, Qt::QueuedConnection);
    // One ms short of the poll interval, a report moves the bar but processes no event, so the
    // click is not yet seen.
    now += LongOpPollIntervalMs - 1;
    frame->ShowProgress(3, 10);
    EXPECT_EQ(frame->ProgressBar()->value(), 30);  // the bar follows every report once shown
    EXPECT_FALSE(frame->AbortRequested());
    EXPECT_EQ(handled, 1);
    // Once the interval is reached, AbortRequested itself processes the queue, running the counter
    // and the click.
    now += 1;
    EXPECT_TRUE(frame->AbortRequested());
    EXPECT_EQ(handled, 2);
    frame->Finish();
}

// Text left in the second message is cleared by Start, and the second bar is hidden.
TEST_F(LongopFrameTest, EachStartEmptiesTheSecondMessage) {
    frame->AddlMsg()->setText("left over");
    frame->Start("x");
    EXPECT_TRUE(frame->AddlMsg()->text().isEmpty());
    EXPECT_FALSE(frame->AddlProgressBar()->isVisibleTo(frame));
    frame->Finish();
}

// TBusySection enters the count for its scope, and the frame's enable calls enter and leave the
// same count, so the long operation nests inside the command; a refresh asked for while busy runs
// only once the count reaches zero.
TEST(BusyCount, OneCountCoversTheCommandAndItsLongOperation) {
    QWidget window;
    QAction open("Open"), print("Print");
    print.setEnabled(false);
    QWidget tree(&window);
    TControlDisabler disabler;
    disabler.Add(&open);
    disabler.Add(&print);
    disabler.Add(&tree);
    TBusyCount busy;
    int refreshes = 0;
    busy.onBusyChanged = [&](bool isBusy) { disabler.SetEnabled(!isBusy); };
    busy.onRefresh = [&] { ++refreshes; };
    TLongopFrame frame(&window);
    frame.OnEnableParent = [&](bool enable) { enable ? busy.Leave() : busy.Enter(); };
    {
        TBusySection command(busy);
        EXPECT_FALSE(open.isEnabled());
        EXPECT_FALSE(tree.isEnabled());
        // The frame is not in the disabler, so its Cancel button stays usable while everything
        // else is off.
        EXPECT_TRUE(frame.AbortButton()->isEnabled());  // the frame stays live
        frame.Start("Opening");
        busy.RequestRefresh();
        frame.Finish();
        EXPECT_TRUE(busy.IsBusy());  // the command is still running
        EXPECT_FALSE(open.isEnabled());
        EXPECT_EQ(refreshes, 0);
    }
    EXPECT_FALSE(busy.IsBusy());
    EXPECT_TRUE(open.isEnabled());
    EXPECT_TRUE(tree.isEnabled());
    EXPECT_FALSE(print.isEnabled());  // it was disabled before and stays so
    EXPECT_EQ(refreshes, 1);
    // When idle, a refresh request runs at once.
    busy.RequestRefresh();
    EXPECT_EQ(refreshes, 2);
    busy.Leave();  // unbalanced: ignored
    EXPECT_EQ(busy.Depth(), 0);
}

// The child read as disabled only through its parent; re-enabling must not write that inherited
// false back onto it.
TEST(BusyCount, AWidgetDisabledByItsParentIsRestoredEnabled) {
    QWidget parent;
    QWidget child(&parent);
    parent.setEnabled(false);
    TControlDisabler disabler;
    disabler.Add(&child);
    disabler.SetEnabled(false);
    parent.setEnabled(true);
    disabler.SetEnabled(true);
    EXPECT_TRUE(child.isEnabled());
}

// A hidden action reads as disabled; shown after a busy state it is enabled.
TEST(BusyCount, AnActionHiddenDuringABusyStateIsEnabledWhenShown) {
    QAction about("About");
    about.setVisible(false);
    TControlDisabler disabler;
    disabler.Add(&about);
    disabler.SetEnabled(false);
    disabler.SetEnabled(true);
    about.setVisible(true);
    EXPECT_TRUE(about.isEnabled());
}

// A control enabled or disabled by its own state while busy stays disabled until
// the busy state ends and then takes that state, not the one it had before.
TEST(BusyCount, ControlStateSetWhileBusyIsTheOneRestored) {
    QWidget viewer;
    viewer.setEnabled(false);
    QAction next("Next");
    TControlDisabler disabler;
    disabler.Add(&viewer);
    disabler.Add(&next);
    disabler.SetEnabled(false);
    // While busy, the wanted state is only recorded and both controls stay disabled;
    // SetEnabled(true) then applies the recorded states.
    disabler.SetControlEnabled(&viewer, true);
    disabler.SetControlEnabled(&next, false);
    EXPECT_FALSE(viewer.isEnabled());
    disabler.SetEnabled(true);
    EXPECT_TRUE(viewer.isEnabled());
    EXPECT_FALSE(next.isEnabled());
    disabler.SetControlEnabled(&viewer, false);  // idle: at once
    EXPECT_FALSE(viewer.isEnabled());
}

// Current points to the one live wait form and is null once it is destroyed; the form has no close
// button.
TEST(WaitForm, EscapePressesCancelAndNeverClosesTheForm) {
    testing_support::ScriptedUi ui;
    EXPECT_EQ(TWaitForm::Current(), nullptr);
    {
        TWaitForm wait;
        EXPECT_EQ(TWaitForm::Current(), &wait);
        EXPECT_EQ(wait.windowTitle(), "Opening File...");
        EXPECT_FALSE(wait.windowFlags() & Qt::WindowCloseButtonHint);
        wait.show();
        wait.LongopPanel()->StartNoCancel("Opening");
        // With a no-cancel operation Escape does nothing; with a cancellable one it acts as the
        // Cancel button, and the form stays visible both times.
        QTest::keyClick(&wait, Qt::Key_Escape);
        EXPECT_TRUE(wait.isVisible());
        EXPECT_FALSE(wait.LongopPanel()->AbortRequested());
        wait.LongopPanel()->Finish();
        wait.LongopPanel()->Start("Opening");
        QTest::keyClick(&wait, Qt::Key_Escape);
        EXPECT_TRUE(wait.isVisible());
        EXPECT_TRUE(wait.LongopPanel()->AbortRequested());
        EXPECT_THROW(wait.LongopPanel()->Cancelled(), EAbortedLongOp);
    }
    EXPECT_EQ(TWaitForm::Current(), nullptr);
}

}  // namespace
}  // namespace app
