// RTF bytes to topic text through the RTF reader and the outline writer: every
// topic gets its level line, and no body line reads as a marker or header line.
#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

#include "fuzz_topic_text_check.h"
#include "platform/rtf/rtf.h"
#include "viewer/rtf_outline_writer.h"

namespace {

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "fuzz_rtf_outline";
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
    std::string out;
    topics::TTopicTextWriter writer(out);
    viewer::WriteIndentedTopics(document, writer);
    fuzz_support::CheckTopicText(out, true);
    return 0;
}
