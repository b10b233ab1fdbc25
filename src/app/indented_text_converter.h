#pragma once
// Turns a text whose outline is given by leading TABs into topic-text lines.
// Case 2: a line with deeper lines under it heads a topic, the other lines become
// body text of the topic written last before them. Case 4 (names only): every
// non-blank line heads a topic. The text is in the document code page
// (platform::TextFileToCodePage brings a UTF-8 or UTF-16 source there first).
#include <string>
#include <string_view>
#include <vector>

#include "topics/model/text_lines.h"

namespace topics {
class TTopicTextWriter;
}

namespace app {

// The number of TABs at the line's start; other whitespace stops the count.
int CountLeadingTabs(std::string_view line);
// The line without its leading TABs (other leading whitespace stays).
std::string_view StripLeadingTabs(std::string_view line);

void ConvertIndentedLinesWriter(const std::vector<std::string_view>& lines, bool namesOnly, topics::TTopicTextWriter& out);
void ConvertIndentedLines(std::string_view text, bool namesOnly, topics::TTopicTextWriter& out);

}  // namespace app
