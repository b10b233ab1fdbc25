#include <QApplication>

#include "app/form_main.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaly for Varnook"));
    app::TFormMain form;
    form.show();
    return QApplication::exec();
}
