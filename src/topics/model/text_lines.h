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

}  // namespace topics
