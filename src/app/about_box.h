#pragma once
// The about box: the program's name, its version and the copyright line.
#include <QDialog>

class QLabel;

namespace app {

inline constexpr const char* CopyrightLine = "Copyright \u00A9 Corvelle. All rights reserved.";

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* owner = nullptr);

    QLabel* VersionLabel() const { return version_; }
    QLabel* CopyrightLabel() const { return copyright_; }

private:
    QLabel* version_;
    QLabel* copyright_;
};

}  // namespace app
