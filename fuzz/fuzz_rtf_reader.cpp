// Fuzz target for the RTF reader: any input either reads or raises ERtfError; what
// was read writes back, and the written form is stable under another round trip.
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

#include "fuzz_gui_app.h"
#include "platform/rtf/rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::EnsureGuiApplication();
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
