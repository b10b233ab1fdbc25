#pragma once
// The about box: the program's name, its version and the copyright line.
#include <QDialog>
#include <string>
#include <string_view>

class QLabel;

namespace app {

// Drops trailing ".0" groups while more than two groups remain ("3.2.2.0" gives
// "3.2.2", "1.0.0.0" gives "1.0", "2.10.0.0" gives "2.10").
std::string VersionText(std::string_view version);
// The program's version text (the project version compiled in).
std::string GetAppFileVersion();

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
