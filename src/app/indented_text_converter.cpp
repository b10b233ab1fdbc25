#include "app/indented_text_converter.h"

#include "common/core/text_utils.h"
#include "topics/model/text_lines.h"
#include "topics/model/topic_text_writer.h"

namespace app {

int CountLeadingTabs(std::string_view line) {
    int count = 0;
    while (static_cast<size_t>(count) < line.size() && line[count] == '\t') ++count;
    return count;
}

std::string_view StripLeadingTabs(std::string_view line) {
    return line.substr(static_cast<size_t>(CountLeadingTabs(line)));
}

void ConvertIndentedLinesWriter(const std::vector<std::string_view>& lines, bool namesOnly, topics::TTopicTextWriter& out) {
    const size_t n = lines.size();
    std::vector<int> level(n);
    for (size_t i = 0; i < n; ++i) level[i] = CountLeadingTabs(lines[i]);
    // A line's run of following lines at its own level ends at blockEnd. The line
    // heads a topic exactly when that run ends at a deeper line; all lines of one
    // run share the answer, so one backward pass decides every line.
    std::vector<size_t> blockEnd(n);
    for (size_t i = n; i-- > 0;) {
        blockEnd[i] = (i + 1 < n && level[i + 1] == level[i]) ? blockEnd[i + 1] : i + 1;
    }

    size_t i = 0;
    while (i < n) {
        const std::string name = common::Trim(lines[i]);
        if (name.empty()) {
            ++i;
            continue;
        }
        bool heads = namesOnly || (blockEnd[i] < n && level[blockEnd[i]] > level[i]);
        if (!heads) {
            // The run's lines joined by CR LF, trimmed as one text at both ends.
            std::string run;
            for (size_t j = i; j < blockEnd[i]; ++j) {
                if (j > i) run += "\r\n";
                run += StripLeadingTabs(lines[j]);
            }
            out.WriteBodyText(common::Trim(run));
            i = blockEnd[i];
            continue;
        }
        if (common::TextStartsWith(name, "http")) {
            out.WriteTopic("~~jumpfile " + name);
            out.WriteLevel(level[i]);
            out.WriteBodyLine(name);
        } else {
            out.WriteTopic(name);
            out.WriteLevel(level[i]);
        }
        ++i;
    }
}

void ConvertIndentedLines(std::string_view text, bool namesOnly, topics::TTopicTextWriter& out) {
    // The topic text is about as long as its source; one allocation up front.
    out.Reserve(text.size() + text.size() / 2);
    ConvertIndentedLinesWriter(topics::SplitTextLineViews(text), namesOnly, out);
}

}  // namespace app
