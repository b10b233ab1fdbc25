#pragma once
// The chooser dialog for the per-user folder. Nothing in the program opens it on
// its own; GetAppDataFilePath shows it when asked to.
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace common {

class TAppDataForm : public QDialog {
    Q_OBJECT
public:
    explicit TAppDataForm(QWidget* owner = nullptr);

    QLabel* msg;
    QLabel* Label2;
    QLineEdit* edappDataFolder;
    QCheckBox* ckUseDefault;
    QPushButton* btSelectAnotherAppDataFolder;
    QPushButton* btOk;
    QPushButton* BitBtn1;

    void ckUseDefaultClick();
    void btSelectAnotherAppDataFolderClick();
    void btOkClick();
};

}  // namespace common
