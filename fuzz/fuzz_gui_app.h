#pragma once
// Rich-text documents need a GUI application object; fuzz targets make one, once,
// on the offscreen platform.
#include <QGuiApplication>

#include <cstdlib>

namespace fuzz_support {

inline void EnsureGuiApplication() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static QGuiApplication* app = new QGuiApplication(argc, argv);
        (void)app;
    }
}

}  // namespace fuzz_support
