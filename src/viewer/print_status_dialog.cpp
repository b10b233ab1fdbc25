/*
 * Builds the non-modal status window of a print job and places it over its owner. Cancel and Esc
 * both only set the print component's printCancelled flag; the job stops when AdvanceLine next
 * reads it. StatusDialogPlace does the placement arithmetic without touching any window.
 */
#include "viewer/print_status_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "viewer/print_rich_edit.h"

namespace viewer {

// Example: owner 800x600 at (100,50) and dialog 359x152 give left 100+(800-359)/2 = 320 and top
// 50+(600-152)/2 = 274; past the screen's right or bottom edge that axis is centred on the screen.
QPoint StatusDialogPlace(const QRect& owner, QSize dialog, QSize screen, int borderSize, int captionHeight) {
    int left = dialog.width() < owner.width() ? owner.left() + (owner.width() - dialog.width()) / 2
                                              : owner.left() + 2 * borderSize + captionHeight;
    if (left + dialog.width() > screen.width()) left = (screen.width() - dialog.width()) / 2;
    int top = dialog.height() < owner.height() ? owner.top() + (owner.height() - dialog.height()) / 2
                                               : owner.top() + 2 * borderSize + captionHeight;
    if (top + dialog.height() > screen.height()) top = (screen.height() - dialog.height()) / 2;
    return {left, top};
}

// The title hint keeps a caption, while CustomizeWindowHint removes the default title-bar buttons.
TNvUPrintStatusDialog::TNvUPrintStatusDialog(QWidget* owner, TNvUPrintRichEdit& component)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      component_(component) {
    setObjectName("NvUPrintStatusDialog");
    setWindowTitle("Print Status");
    setFixedSize(359, 152);
    setModal(false);
    StatusText = new QLabel(this);
    StatusText->setObjectName("StatusText");
    StatusText->setGeometry(16, 12, 329, 93);
    StatusText->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StatusText->setAlignment(Qt::AlignCenter);
    btCancel = new QPushButton("Cancel", this);
    btCancel->setObjectName("btCancel");
    btCancel->setGeometry(144, 116, 75, 25);
    btCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
}

// Only the flag is set; the job stops at its next check, so the label says it is waiting.
void TNvUPrintStatusDialog::btCancelClick() {
    QCoreApplication::processEvents();
    component_.printCancelled = true;
    StatusText->setText(SCancellingPrinting);
}

// Esc would hide the dialog; turning it into Cancel keeps the dialog open.
void TNvUPrintStatusDialog::reject() { btCancelClick(); }

void TNvUPrintStatusDialog::PlaceOverOwner() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no screen, a 1024x768 one is assumed; with no owner, the whole screen stands in as the
    // owner rectangle, so the dialog is centred on it.
    const QSize screenSize = screen ? screen->size() : QSize(1024, 768);
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QRect ownerRect = owner ? owner->frameGeometry() : QRect(QPoint(0, 0), screenSize);
    const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    move(StatusDialogPlace(ownerRect, frameGeometry().size(), screenSize, border, caption));
}

}  // namespace viewer
