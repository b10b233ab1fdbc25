#pragma once
// Rich text copied from a web page: link targets made absolute against the page's
// address before the text is pasted. Pure string code over RTF bytes; the address
// comes from the clipboard as UTF-8 and is escaped before it enters the RTF.
#include <string>
#include <string_view>

namespace viewer {

// "{\field{\*\fldinst HYPERLINK " and the opening quote of the target.
inline constexpr std::string_view kPastedLinkStart = "{\\field{\\*\\fldinst HYPERLINK \"";

// Empty link results made visible, then every quoted HYPERLINK target fixed; without
// such a field the text comes back unchanged (also without the empty-result fix).
std::string FixPastedHtmlLinks(const std::string& rtf, const std::string& sourceUrl);

// start: 0-based index of the target's first character. A target that is a link
// command or holds "//" stays; one that begins with "/" gets the source's scheme and
// host in front; any other is joined to the source page's folder.
void FixPastedLinkTarget(std::string& text, size_t start, const std::string& sourceUrl);

// Scheme and host of an address ("scheme://host/dir/page" gives "scheme://host");
// the address itself when it has no path.
std::string GetUrlRoot(const std::string& url);

// The folder of a page address, with its closing "/".
std::string GetUrlFolder(const std::string& url);

// An address as it may stand between the quotes of a field instruction: control
// characters, blanks, quotes, backslashes, braces and non-ASCII bytes become %XX.
std::string EscapeUrlForRtf(std::string_view url);

}  // namespace viewer
