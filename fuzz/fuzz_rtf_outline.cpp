// RTF bytes to topic text through the RTF reader and the outline writer: every
// topic gets its level line, no body line reads as a marker or header line, and
// reading paragraph by paragraph gives what reading into a document gives.
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

#include "fuzz_topic_text_check.h"
#include "fuzz_gui_app.h"
#include "platform/rtf/rtf.h"
#include "viewer/rtf_outline_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::EnsureGuiApplication();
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
    std::string streamed;
    topics::TTopicTextWriter streamWriter(streamed);
    if (!viewer::WriteIndentedTopics(input, document.defaultFont(), streamWriter) || streamed != out) std::abort();
    return 0;
}
