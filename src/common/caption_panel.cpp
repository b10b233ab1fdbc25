/*
 * Moves the enclosing window while the left button drags this panel, once the mouse is at least
 * DragThreshold pixels from the press point on either axis; release ends the drag. Each move puts
 * the pressed point back under the mouse, so every further step again needs that distance.
 */
#include "common/caption_panel.h"

#include <QMouseEvent>
#include <cstdlib>

namespace common {

namespace {

QWidget* OwnerForm(QWidget* owner) {
    QWidget* w = owner;
    for (int step = 0; step < 3 && w; ++step, w = w->parentWidget())
        if (w->isWindow()) return w;
    return nullptr;
}

}  // namespace

TKelmCaptionPanel::TKelmCaptionPanel(QWidget* owner) : QFrame(owner), form_(OwnerForm(owner)) {
    if (!form_) throw TFormNotOwner();
}

void TKelmCaptionPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !dragDisabled_) {
        dragging_ = true;
        moved_ = false;
        start_ = event->position().toPoint();
    }
    QFrame::mousePressEvent(event);
}

void TKelmCaptionPanel::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        const QPoint p = event->position().toPoint();
        if (std::abs(p.x() - start_.x()) >= DragThreshold || std::abs(p.y() - start_.y()) >= DragThreshold) {
            // The pressed point stays under the mouse; the window keeps its size.
            const QPoint offsetInForm = mapTo(form_, QPoint(0, 0));
            // move sets the frame's position, so the title and border inset is subtracted. For
            // example, mouse at (500,300), press at (10,5), panel at (0,0) and client inset (8,31)
            // give (482,264).
            form_->move(event->globalPosition().toPoint() - start_ - offsetInForm -
                        (form_->geometry().topLeft() - form_->frameGeometry().topLeft()));
            form_->update();
            moved_ = true;
        }
    }
    QFrame::mouseMoveEvent(event);
}

void TKelmCaptionPanel::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    moved_ = false;
    QFrame::mouseReleaseEvent(event);
}

}  // namespace common
