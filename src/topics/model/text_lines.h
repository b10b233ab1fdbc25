#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace topics {

// Lines split at CR LF, a lone CR or a lone LF; a NUL byte ends the text; a line
// break at the very end opens no further line.
std::vector<std::string> SplitTextLines(std::string_view text);
// The same lines as views into text.
std::vector<std::string_view> SplitTextLineViews(std::string_view text);

// The same lines handed to `line` one by one, with nothing allocated.
template <class Fn>
void ForEachTextLine(std::string_view text, Fn&& line) {
    text = text.substr(0, text.find('\0'));
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        line(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) line(text.substr(start));
}

}  // namespace topics
