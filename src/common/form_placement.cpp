/*
 * Connects Qt widgets to the geometry helpers in placement.h. Qt rectangles are converted to Rect,
 * the monitor work area is chosen by overlap with the form's frame, and the computed positions are
 * applied back through move and resize. CenterFormOver ends by calling KeepFormInWorkArea, so a
 * centred form is also pulled back onto its monitor.
 */
#include "common/form_placement.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace common {

namespace {

// Right and bottom are x + width and y + height: QRect(10, 20, 100, 50) gives {10, 20, 110, 70}.
Rect ToRect(const QRect& r) { return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }

bool IsForm(const QWidget* w) { return w && w->isWindow(); }

}  // namespace

QWidget* MainForm() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w)) return w;
    return nullptr;
}

Rect GetFormWorkArea(const QWidget* form, bool useMonitor) {
    QScreen* primary = QGuiApplication::primaryScreen();
    // Without a primary screen there is nothing to measure, so an empty Rect is returned.
    if (!primary) return {};
    if (!useMonitor) return ToRect(primary->virtualGeometry());
    QScreen* best = nullptr;
    qint64 bestArea = 0;
    if (form) {
        const QRect frame = form->frameGeometry();
        for (QScreen* screen : QGuiApplication::screens()) {
            const QRect common = frame.intersected(screen->geometry());
            // The area is computed in 64 bits so large virtual desktops cannot overflow; on a tie
            // the earlier screen in the list is kept.
            const qint64 area = qint64(common.width()) * common.height();
            if (area > bestArea) {
                bestArea = area;
                best = screen;
            }
        }
    }
    return ToRect((best ? best : primary)->availableGeometry());
}

// The division is an integer division, so the remainder is discarded.
int WorkAreaWidthDiv(const QWidget* form, int n) { return RectWidth(GetFormWorkArea(form, true)) / n; }

void KeepFormInWorkArea(QWidget* form, bool useMonitor, bool clampWidth, bool clampHeight, int marginX, int marginY) {
    if (!form || form->isMinimized() || form->isMaximized() || form->isFullScreen()) return;
    const Rect work = GetFormWorkArea(form, useMonitor);
    const QRect frame = form->frameGeometry();
    const Rect fitted = KeepInWorkArea(work, ToRect(frame), {clampWidth, clampHeight, marginX, marginY});
    // resize takes the client size while the fitted rect is the frame, so the decoration sizes are
    // subtracted. For example, a 820-wide frame around an 800-wide client fitted to 700 gives
    // resize(680, ...).
    const int frameExtraW = frame.width() - form->width(), frameExtraH = frame.height() - form->height();
    if (RectWidth(fitted) != frame.width() || RectHeight(fitted) != frame.height())
        form->resize(RectWidth(fitted) - frameExtraW, RectHeight(fitted) - frameExtraH);
    // move places the frame's top-left corner, which matches the frame coordinates of fitted.
    form->move(fitted.left, fitted.top);
}

void CenterFormOver(QWidget* owner, QWidget* form) {
    QWidget* reference = owner ? owner : MainForm();
    if (!reference || !form || reference == form) return;
    const QStyle* style = form->style();
    // d is twice the style's frame width plus its title-bar height, and is passed to CenterOver
    // with the frame size.
    const int d = 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth) + style->pixelMetric(QStyle::PM_TitleBarHeight);
    const QRect frame = form->frameGeometry();
    const Point p = CenterOver(ToRect(reference->frameGeometry()), frame.width(), frame.height(), d);
    form->move(p.x, p.y);
    // Centering over an owner near a screen edge can push the form off the monitor; this brings it
    // back without changing its size.
    KeepFormInWorkArea(form, true, false, false, 0, 0);
}

void CenterDialog(QWidget* owner, QWidget* form) { CenterFormOver(owner, form); }

QWidget* GetOwnerForm(const QWidget* control) {
    QWidget* owner = control ? control->parentWidget() : nullptr;
    if (IsForm(owner)) return owner;
    if (owner && IsForm(owner->parentWidget())) return owner->parentWidget();
    return MainForm();
}

void CenterControlInForm(QWidget* control) {
    QWidget* owner = control ? control->parentWidget() : nullptr;
    // Unlike GetOwnerForm, there is no main-window fallback: a control without a window parent or
    // grandparent is left where it is.
    QWidget* form = IsForm(owner) ? owner : (owner && IsForm(owner->parentWidget()) ? owner->parentWidget() : nullptr);
    if (!form) return;
    const Point p = CenterInClient(form->width(), form->height(), control->width(), control->height());
    control->move(p.x, p.y);
}

}  // namespace common
