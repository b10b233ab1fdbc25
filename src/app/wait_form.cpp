/*
 * Builds a fixed-size dialog around one long-operation frame and records the newest instance in a
 * file-level pointer that Current returns. The destructor clears that pointer only if no later
 * form has replaced it. Escape reaches reject, which passes it to the frame's abort button instead
 * of closing.
 */
#include "app/wait_form.h"

#include <QPushButton>

#include "common/form_placement.h"

namespace app {
namespace {
TWaitForm* g_current = nullptr;
}

TWaitForm::TWaitForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("WaitForm");
    setWindowTitle(QStringLiteral("Opening File..."));
    setFixedSize(344, 180);
    QFont f(QStringLiteral("Segoe UI"));
    f.setPointSize(9);
    setFont(f);
    longopPanel_ = new TLongopFrame(this);
    longopPanel_->setObjectName("LongopPanel");
    longopPanel_->setFixedSize(340, 177);
    longopPanel_->move(0, 0);
    common::CenterDialog(owner, this);
    g_current = this;
}

TWaitForm::~TWaitForm() {
    if (g_current == this) g_current = nullptr;
}

TWaitForm* TWaitForm::Current() { return g_current; }

void TWaitForm::reject() {
    // Escape answers Cancel when it is offered; the form itself never closes this way.
    if (longopPanel_->IsRunning() && !longopPanel_->AbortButton()->isHidden()) longopPanel_->AbortButton()->click();
}

}  // namespace app
