/*
 * Builds line lists on ForEachTextLine, first as views into the text, then copied into owned
 * strings.
 */
#include "topics/model/text_lines.h"

#include <algorithm>

namespace topics {

std::vector<std::string_view> SplitTextLineViews(std::string_view text) {
    std::vector<std::string_view> lines;
    // One slot per LF plus one; lines broken by a lone CR may still grow the vector.
    lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    ForEachTextLine(text, [&](std::string_view line) { lines.push_back(line); });
    return lines;
}

std::vector<std::string> SplitTextLines(std::string_view text) {
    std::vector<std::string_view> views = SplitTextLineViews(text);
    return {views.begin(), views.end()};
}

}  // namespace topics
