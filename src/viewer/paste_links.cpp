/*
 * Rewrites pasted RTF so that relative HYPERLINK targets become absolute against the source page's
 * address. FixPastedHtmlLinks walks each field start and passes the target's offset to
 * FixPastedLinkTarget. That function picks the root or the folder from GetUrlRoot or GetUrlFolder
 * and inserts the escaped base in front of the target.
 */
#include "viewer/paste_links.h"

#include "viewer/topic_rtf.h"

namespace viewer {

std::string GetUrlRoot(const std::string& url) {
    const size_t p = url.find("//");
    if (p == std::string::npos || url.size() <= p + 3) return url;
    const size_t slash = url.find('/', p + 2);
    return slash == std::string::npos ? url : url.substr(0, slash);
}

std::string GetUrlFolder(const std::string& url) {
    const std::string root = GetUrlRoot(url);
    if (root.size() == url.size()) return url + "/";
    return url.substr(0, url.rfind('/') + 1);
}

std::string EscapeUrlForRtf(std::string_view url) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (const char ch : url) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '\\' || c == '{' || c == '}') {
            out += '%';
            // The high and low nibbles give the two hex digits; a blank (0x20) becomes "%20".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

void FixPastedLinkTarget(std::string& text, size_t start, const std::string& sourceUrl) {
    // The target ends at the closing quote before the field result group; if there is no such
    // quote, the text stays as it is.
    const size_t q = text.find("\"}{\\fldrslt", start);
    if (q == std::string::npos) return;
    const std::string target = text.substr(start, q - start);
    if (target.starts_with("[~") || target.find("//") != std::string::npos) return;
    const std::string base = target.starts_with("/") ? GetUrlRoot(sourceUrl) : GetUrlFolder(sourceUrl);
    text.insert(start, EscapeUrlForRtf(base));
}

std::string FixPastedHtmlLinks(const std::string& rtf, const std::string& sourceUrl) {
    std::string fixed = FixEmptyLinkResults(rtf);
    size_t p = fixed.find(kPastedLinkStart);
    if (p == std::string::npos) return rtf;
    while (p != std::string::npos) {
        FixPastedLinkTarget(fixed, p + kPastedLinkStart.size(), sourceUrl);
        // Searching again from p+1 cannot match inside the inserted base, because escaping turned
        // its braces and backslashes into %XX.
        p = fixed.find(kPastedLinkStart, p + 1);
    }
    return fixed;
}

}  // namespace viewer
