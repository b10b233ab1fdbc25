// Fuzz target for the RTF reader: any input either reads or raises ERtfError; what
// was read writes back, and the written form is stable under another round trip.
#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

#include "platform/rtf/rtf.h"

namespace {

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "fuzz_rtf_reader";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static QGuiApplication* app = new QGuiApplication(argc, argv);
        (void)app;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnsureApplication();
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QTextDocument document;
    try {
        platform::rtf::ReadRtf(input, document);
    } catch (const platform::rtf::ERtfError&) {
        return 0;
    }
    const QByteArray first = platform::rtf::WriteRtf(document);
    QTextDocument again;
    platform::rtf::ReadRtf(first, again);
    const QByteArray second = platform::rtf::WriteRtf(again);
    if (first != second) std::abort();
    return 0;
}
