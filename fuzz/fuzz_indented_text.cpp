// Any text source through the code-page step and the indented-text converter. The
// output must keep the topic-text structure: every marker line is followed by its
// level line, and no other line reads as a marker or header line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/indented_text_converter.h"
#include "topics/model/text_lines.h"
#include "topics/model/topic_text_writer.h"
#include "common/core/text_utils.h"
#include "platform/core/codepage.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void CheckStructure(const std::string& out) {
    Check(out.empty() || (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0));
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\r') Check(i + 1 < out.size() && out[i + 1] == '\n');
        if (out[i] == '\n') Check(i > 0 && out[i - 1] == '\r');
    }
    auto lines = topics::SplitTextLineViews(out);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (common::TextStartsWith(line, "Topic:")) {
            Check(line.starts_with("Topic: ") && line.size() > 7);
            Check(i + 1 < lines.size() && lines[i + 1].starts_with("~level: "));
            ++i;
            continue;
        }
        Check(!topics::NeedsBodyGuard(line));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool namesOnly = (data[0] & 1) != 0;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string out;
    topics::TTopicTextWriter writer(out);
    app::ConvertIndentedLines(platform::TextFileToCodePage(bytes), namesOnly, writer);
    CheckStructure(out);
    return 0;
}
