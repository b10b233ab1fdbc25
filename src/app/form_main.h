#pragma once
#include <QMainWindow>

namespace app {

// The program's main window.
class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormMain(QWidget* parent = nullptr);
};

}  // namespace app
