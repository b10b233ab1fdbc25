/*
 * Runs a delayed progress frame for operations on the GUI thread. StartOperation disables the
 * parent and arms a deadline, and every report goes through Poll, which pumps events and lets
 * CheckShowDelay show the frame once the deadline passes. Cancel only sets a flag that
 * AbortRequested and ReportProgress read. Finish and Cancelled enable the parent again, and
 * Cancelled also throws.
 */
#include "app/longop_frame.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <ctime>

#include "common/ellipsis_label.h"
#include "common/form_placement.h"
#include "platform/core/ui_port.h"

namespace app {

int ProgressPercent(int64_t done, int64_t total) {
    if (done > total) return 100;
    // Exact integer rounding, halves to even, for any 64-bit counts.
    __int128 scaled = static_cast<__int128>(done) * 100;
    __int128 q = scaled / total;
    __int128 r = scaled % total;
    // C++ division truncates toward zero, so a negative done leaves a negative remainder, and this
    // step turns q into the floor. With 3 of 8, 300 / 8 is 37 remainder 4, an exact half with odd
    // 37, giving 38. With 1 of 8, the result is 12 remainder 4, which stays 12.
    if (r < 0) {
        r += total;
        --q;
    }
    if (2 * r > total || (2 * r == total && (q & 1) != 0)) ++q;
    return static_cast<int>(q);
}

TLongopFrame::TLongopFrame(QWidget* parent) : QFrame(parent) {
    setObjectName("LongopFrame");
    setFixedSize(345, 167);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);

    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName("ProgressBar");
    progressBar_->setGeometry(8, 8, 329, 16);
    progressBar_->setRange(0, 100);
    progressBar_->setTextVisible(false);
    progressBar_->hide();

    msg_ = new common::TNvUOWNEllipsedStaticText(this);
    msg_->setObjectName("Msg");
    msg_->setCaptionEllipseStyle(common::TNvUOWNEllipsedStyle::elAtEnd);
    msg_->setGeometry(7, 36, 329, 17);

    addlMsg_ = new QLabel(this);
    addlMsg_->setObjectName("addlMsg");
    addlMsg_->setGeometry(7, 64, 329, 45);
    addlMsg_->setWordWrap(true);
    addlMsg_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    addlProgressBar_ = new QProgressBar(this);
    addlProgressBar_->setObjectName("addlProgressBar");
    addlProgressBar_->setGeometry(8, 116, 329, 16);
    addlProgressBar_->setTextVisible(false);
    addlProgressBar_->hide();

    btAbort_ = new QPushButton(QStringLiteral("Cancel"), this);
    btAbort_->setObjectName("btAbort");
    btAbort_->setGeometry(134, 140, 75, 25);
    btAbort_->setDefault(true);
    // Both the press and the click count, so a busy loop that only sees the press still stops.
    connect(btAbort_, &QPushButton::pressed, this, [this] { cancelRequested_ = true; });
    connect(btAbort_, &QPushButton::clicked, this, [this] { cancelRequested_ = true; });

    // The coarse monotonic clock (a few milliseconds fine) is read at every
    // report; it costs a fraction of the precise one, and the delays it
    // measures are tens of milliseconds.
    clock_ = [] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
        return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    };
    // The timer checks the deadline whenever the event loop runs; progress reports check it as
    // well, through Poll.
    timer_.setInterval(LongOpShowDelayMs);
    connect(&timer_, &QTimer::timeout, this, &TLongopFrame::CheckShowDelay);
    hide();
}

void TLongopFrame::Start(const QString& message) { StartOperation(message, true); }

void TLongopFrame::StartNoCancel(const QString& message) { StartOperation(message, false); }

void TLongopFrame::StartOperation(const QString& message, bool withCancel) {
    if (running_) return;
    if (parentWidget()) common::CenterControlInForm(this);
    EnableParent(false);
    QCoreApplication::processEvents();
    running_ = true;
    // Reset after processing events, so a Cancel press still queued from before is dropped.
    cancelRequested_ = false;
    btAbort_->setVisible(withCancel);
    progressBar_->hide();
    addlProgressBar_->hide();
    showAt_ = clock_() + LongOpShowDelayMs;
    // nextPoll equal to showAt keeps Poll from processing events until the frame is due.
    nextPoll_ = showAt_;
    timer_.start();
    message_ = message;
    msg_->setText(message);
    addlMsg_->clear();
    hide();
}

void TLongopFrame::CheckShowDelay() {
    // The timer stops once the frame shows, so later calls return at once and the frame shows at
    // most once per operation.
    if (!timer_.isActive() || clock_() < showAt_) return;
    timer_.stop();
    if (!running_) return;
    show();
    raise();
    ++timesShown_;
}

void TLongopFrame::Poll() {
    // Started at 1000 ms, reports before 1150 only read the clock. A report at 1160 processes
    // events and sets the next poll at 1210. Outside an operation, every call processes events.
    if (running_) {
        const int64_t now = clock_();
        if (now < nextPoll_) return;
        nextPoll_ = now + LongOpPollIntervalMs;
    }
    QCoreApplication::processEvents();
    CheckShowDelay();
}

void TLongopFrame::ShowProgress(int64_t done, int64_t total) {
    // Before the frame shows this costs a clock reading; once it shows, the bar
    // repaints only when the percentage changes.
    Poll();
    SetBar(done, total);
}

void TLongopFrame::SetBar(int64_t done, int64_t total) {
    // A hidden frame leaves the bar alone, and total 0 never reaches ProgressPercent.
    if (!running_ || isHidden() || total == 0) return;
    progressBar_->show();
    progressBar_->setValue(ProgressPercent(done, total));
}

bool TLongopFrame::AbortRequested() {
    Poll();
    return running_ && cancelRequested_;
}

bool TLongopFrame::ReportProgress(int64_t done, int64_t total) {
    Poll();
    SetBar(done, total);
    return !(running_ && cancelRequested_);
}

void TLongopFrame::Finish() {
    hide();
    EnableParent(true);
    running_ = false;
    timer_.stop();
    QCoreApplication::processEvents();
}

void TLongopFrame::SetMessage(const QString& message) {
    message_ = message;
    msg_->setText(message);
}

void TLongopFrame::HideFrame() {
    timer_.stop();
    hide();
    QCoreApplication::processEvents();
}

void TLongopFrame::Cancelled() {
    EnableParent(true);
    // running goes false before the throw, so the next Start is not ignored as nested.
    running_ = false;
    HideFrame();
    platform::TellWarning(SOperationCancelled);
    throw EAbortedLongOp();
}

void TLongopFrame::EnableParent(bool enable) {
    // A call with the current state does nothing. A Finish without an operation, for instance,
    // finds the parent enabled and calls nothing.
    if (enable != parentDisabled_) return;
    parentDisabled_ = !enable;
    if (OnEnableParent) OnEnableParent(enable);
}

}  // namespace app
