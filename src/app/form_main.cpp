#include "app/form_main.h"

namespace app {

TFormMain::TFormMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName("FormMain");
    setWindowTitle(QStringLiteral("Tessaly for Varnook"));
    resize(900, 640);
}

}  // namespace app
