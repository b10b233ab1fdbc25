#pragma once
// A panel that lets a window without a title bar be dragged by its surface: a
// press with the left button and a move of 6 pixels or more on either axis moves
// the window so that the pressed point stays under the mouse.
#include <QFrame>
#include <QPoint>

#include "platform/core/exception.h"

namespace common {

class TFormNotOwner : public platform::Exception {
public:
    TFormNotOwner() : platform::Exception("The owner is not a TForm") {}
};

class TKelmCaptionPanel : public QFrame {
    Q_OBJECT
public:
    // The window moved is the first of the parent, its parent and that one's parent
    // that is a window; raises TFormNotOwner when none of the three is.
    explicit TKelmCaptionPanel(QWidget* owner);

    static constexpr int DragThreshold = 6;

    QWidget* Form() const { return form_; }
    bool DragDisabled() const { return dragDisabled_; }
    void SetDragDisabled(bool value) { dragDisabled_ = value; }
    bool Dragging() const { return dragging_; }
    bool Moved() const { return moved_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* form_ = nullptr;
    bool dragging_ = false;
    bool moved_ = false;
    QPoint start_;  // in the panel's coordinates
    bool dragDisabled_ = false;
};

}  // namespace common
