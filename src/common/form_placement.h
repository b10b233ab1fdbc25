#pragma once
// Placing windows over their owner and inside the work area of their monitor: the
// Qt edge over common/core/placement.h. A "form" is a top-level widget; sizes and
// positions are those of its outer frame.
#include "common/core/placement.h"

class QWidget;

namespace common {

// With useMonitor, the available area of the screen that shows most of the form
// (the primary screen when it shows on none); else the whole virtual desktop.
Rect GetFormWorkArea(const QWidget* form, bool useMonitor);
// The width of the form's work area divided by n.
int WorkAreaWidthDiv(const QWidget* form, int n);
// Moves, and with clamping shrinks, the form into its work area. A minimised or
// maximised form is left alone: the window system keeps its restored place.
void KeepFormInWorkArea(QWidget* form, bool useMonitor, bool clampWidth, bool clampHeight, int marginX, int marginY);
// Centres the form over its owner (or the main window when there is no owner),
// then keeps it in its work area.
void CenterFormOver(QWidget* owner, QWidget* form);
void CenterDialog(QWidget* owner, QWidget* form);
// The control's parent when that is a window, else the grandparent when that is
// one, else the program's main window (nullptr when there is none).
QWidget* GetOwnerForm(const QWidget* control);
// Centres the control in its parent or grandparent window's client area.
void CenterControlInForm(QWidget* control);

// The program's main window: the first top-level QMainWindow.
QWidget* MainForm();

}  // namespace common
