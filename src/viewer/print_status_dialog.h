#pragma once
// The small window a print job shows: which page is being made, and Cancel.
#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>

class QLabel;
class QPushButton;

namespace viewer {

class TNvUPrintRichEdit;

// Where the dialog goes over its owner: centred when it is smaller, else a little
// in from the owner's corner; back to the screen's middle when it would pass the
// screen's right (or bottom) edge.
QPoint StatusDialogPlace(const QRect& owner, QSize dialog, QSize screen, int borderSize, int captionHeight);

inline constexpr const char* SCancellingPrinting = "Cancelling printing, please wait...";

class TNvUPrintStatusDialog : public QDialog {
    Q_OBJECT
public:
    TNvUPrintStatusDialog(QWidget* owner, TNvUPrintRichEdit& component);

    QLabel* StatusText = nullptr;
    QPushButton* btCancel = nullptr;

    void btCancelClick();
    void PlaceOverOwner();
    void reject() override;  // Esc

private:
    TNvUPrintRichEdit& component_;
};

}  // namespace viewer
