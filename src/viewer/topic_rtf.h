#pragma once
// Rich text handed back by the topic viewer: its tail tidied, and hyperlink fields
// that carry link commands turned back into plain link commands. Pure string code
// over RTF bytes.
#include <string>
#include <string_view>

namespace viewer {

// Every "{\fldrslt{}}" becomes "{\fldrslt{\ul A Link }}", so an empty link stays visible.
std::string FixEmptyLinkResults(std::string_view text);

// When the text ends with "}" CR LF NUL and two or more "\par" CR LF groups stand
// before that "}", all groups but the first are removed.
void NormalizeRtfTail(std::string& text);

// Hyperlink fields that belong to a link command (the command lies in the field, or
// the field follows the start of a command) are replaced by their result text. A
// malformed field leaves the whole text unconverted except for the empty-result fix.
std::string UnwrapLinkFields(const std::string& text);

// The last word of the text with the blanks after it; RTF control words are no words.
std::string LastWordBefore(std::string_view text);

// The first six paragraphs ("\par", also inside "\pard"), braces closed again.
std::string CutRtfAfterParagraphs(const std::string& rtf);

}  // namespace viewer
