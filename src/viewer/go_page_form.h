#pragma once
// Asks for the page number the preview goes to.
#include <QDialog>

class QPushButton;
class QSpinBox;

namespace viewer {

class TGoPageForm : public QDialog {
    Q_OBJECT
public:
    explicit TGoPageForm(QWidget* owner);
    QSpinBox* PageNum = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
};

}  // namespace viewer
