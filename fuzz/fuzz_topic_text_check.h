#pragma once
// What every converter's output must keep, whatever its input: CR LF line ends, a
// level line only directly under a marker line, and no body line that reads as a
// marker or header line.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/core/text_utils.h"
#include "topics/model/text_lines.h"
#include "topics/model/topic_text_writer.h"

namespace fuzz_support {

inline void Check(bool ok, std::string_view what = {}) {
    if (ok) return;
    if (!what.empty()) std::fprintf(stderr, "bad line: [%.*s]\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

// levelAlways: every marker line is followed by its level line; strictLineEnds:
// every line ends with CR LF (bodies copied as they are may end lines otherwise).
inline void CheckTopicText(const std::string& out, bool levelAlways, bool strictLineEnds = true) {
    Check(out.empty() || out.ends_with("\r\n"), "no CR LF at the end");
    if (strictLineEnds) {
        for (size_t i = 0; i < out.size(); ++i) {
            if (out[i] == '\r') Check(i + 1 < out.size() && out[i + 1] == '\n', "lone CR");
            if (out[i] == '\n') Check(i > 0 && out[i - 1] == '\r', "lone LF");
        }
    }
    const auto lines = topics::SplitTextLineViews(out);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (common::TextStartsWith(line, "Topic:")) {
            Check(line.starts_with("Topic: "), line);
            // Names are one line of text: no control characters but TAB.
            for (char c : line) Check(static_cast<unsigned char>(c) >= 0x20 || c == '\t', line);
            const bool level = i + 1 < lines.size() && lines[i + 1].starts_with("~level: ");
            if (levelAlways) Check(level, line);
            if (level) ++i;
            continue;
        }
        Check(!topics::NeedsBodyGuard(line), line);
    }
}

}  // namespace fuzz_support
