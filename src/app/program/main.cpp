/*
 * Starts the program: platform set-up calls come before the application object, then the main form
 * gets the executable's path in file-system encoding, and the event loop runs until it quits.
 */
#include <QFile>

#include "app/form_main.h"
#include "app/guarded_application.h"
#include "app/app_constants.h"
#include "platform/core/file_size_limit.h"
#include "platform/core/memory.h"

int main(int argc, char** argv) {
    platform::ReturnLargeBlocksToSystem();
    platform::TellFileSizeLimitAsWriteError();
    app::TGuardedApplication application(argc, argv);
    QApplication::setApplicationName(app::MainFormCaption);
    app::TFormMain form(QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString());
    form.show();
    return QApplication::exec();
}
