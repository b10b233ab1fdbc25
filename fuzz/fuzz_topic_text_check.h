#pragma once
// What every converter's output must keep, whatever its input: CR LF line ends, a
// level line only directly under a marker line, and no body line that reads as a
// marker or header line.
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/core/text_utils.h"
#include "topics/model/text_lines.h"
#include "topics/model/topic_text_writer.h"

namespace fuzz_support {

inline void Check(bool ok) {
    if (!ok) std::abort();
}

// levelAlways: every marker line is followed by its level line.
inline void CheckTopicText(const std::string& out, bool levelAlways) {
    Check(out.empty() || out.ends_with("\r\n"));
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\r') Check(i + 1 < out.size() && out[i + 1] == '\n');
        if (out[i] == '\n') Check(i > 0 && out[i - 1] == '\r');
    }
    Check(out.find('\0') == std::string::npos);
    const auto lines = topics::SplitTextLineViews(out);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (common::TextStartsWith(line, "Topic:")) {
            Check(line.starts_with("Topic: "));
            const bool level = i + 1 < lines.size() && lines[i + 1].starts_with("~level: ");
            if (levelAlways) Check(level);
            if (level) ++i;
            continue;
        }
        Check(!topics::NeedsBodyGuard(line));
    }
}

}  // namespace fuzz_support
