#pragma once
// The progress frame of long operations that run on the GUI thread. It shows only
// when the operation lasts longer than 150 ms, keeps the window responsive by
// processing pending events when progress is reported (at most every 50 ms once
// the frame is due, so frequent reports cost next to nothing), and turns a press of
// Cancel into the warning "This operation has been cancelled." and EAbortedLongOp.
// Calling order: Start or StartNoCancel, then ShowProgress / AbortRequested, then
// Finish (also on failure) or, after AbortRequested answered true, Cancelled.
#include <QFrame>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>

#include "platform/core/exception.h"

class QLabel;
class QProgressBar;
namespace common {
class TNvUOWNEllipsedStaticText;
}
class QPushButton;

namespace app {

class EAbortedLongOp : public platform::EAbort {
public:
    EAbortedLongOp() : platform::EAbort("Aborted") {}
};

inline constexpr int LongOpShowDelayMs = 150;
inline constexpr int LongOpPollIntervalMs = 50;
inline constexpr const char* SOperationCancelled = "This operation has been cancelled.";

// done / total in percent, rounded to the nearest with halves to the even
// neighbour; 100 when done exceeds total. total must not be 0.
int ProgressPercent(int64_t done, int64_t total);

class TLongopFrame : public QFrame {
    Q_OBJECT
public:
    explicit TLongopFrame(QWidget* parent = nullptr);

    // Called with false when an operation starts and with true when it ends; each
    // true answers one false, so a count behind it stays balanced.
    std::function<void(bool doenable)> OnEnableParent;

    // A nested start while an operation runs does nothing.
    void Start(const QString& message);
    void StartNoCancel(const QString& message);
    void ShowProgress(int64_t done, int64_t total);
    bool AbortRequested();
    // ShowProgress and AbortRequested in one (one look at the clock): true while
    // the operation may go on.
    bool ReportProgress(int64_t done, int64_t total);
    [[noreturn]] void Cancelled();
    void Finish();
    void HideFrame();
    // A new message while the operation runs (its step, for instance).
    void SetMessage(const QString& message);

    bool IsRunning() const { return running_; }
    // Milliseconds of a monotonic clock; tests give a fake one.
    using Clock = std::function<int64_t()>;
    void SetClock(Clock clock) { clock_ = std::move(clock); }

    // How often the delay ran out and showed the frame (for the owner and tests).
    int TimesShown() const { return timesShown_; }
    QString Message() const { return message_; }
    QProgressBar* ProgressBar() const { return progressBar_; }
    QPushButton* AbortButton() const { return btAbort_; }
    QLabel* AddlMsg() const { return addlMsg_; }
    QProgressBar* AddlProgressBar() const { return addlProgressBar_; }

private:
    void StartOperation(const QString& message, bool withCancel);
    void EnableParent(bool enable);
    // Shows the frame once the delay has run out (timer ticks and progress reports).
    void CheckShowDelay();
    // Processes pending events (Cancel, painting) once the frame is due, and then
    // at most every LongOpPollIntervalMs.
    void Poll();
    void SetBar(int64_t done, int64_t total);

    common::TNvUOWNEllipsedStaticText* msg_;
    QProgressBar* progressBar_;
    QPushButton* btAbort_;
    QLabel* addlMsg_;
    QProgressBar* addlProgressBar_;
    QTimer timer_;
    Clock clock_;
    int64_t showAt_ = 0;
    int64_t nextPoll_ = 0;
    QString message_;
    bool running_ = false;
    bool cancelRequested_ = false;
    bool parentDisabled_ = false;
    int timesShown_ = 0;
};

}  // namespace app
