/*
 * Rewrites RTF as plain strings, matching fixed byte patterns instead of parsing groups. Hyperlink
 * fields are replaced by their result text when a "[~" marker links them to the text around them,
 * after empty results have been given visible text. Other passes trim a trailing run of paragraph
 * breaks, or cut the text after a number of paragraphs and close its open braces.
 */
#include "viewer/topic_rtf.h"

#include <algorithm>

namespace viewer {

namespace {

constexpr std::string_view kFieldStart = "{\\field{\\*\\fldinst{HYPERLINK";
constexpr std::string_view kResultStart = "{\\fldrslt{";
constexpr std::string_view kFieldEnd = "}}}";
constexpr std::string_view kEmptyResult = "{\\fldrslt{}}";
constexpr std::string_view kLinkResult = "{\\fldrslt{\\ul A Link }}";
constexpr std::string_view kParGroup = "\\par\r\n";

bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

std::string FixEmptyLinkResults(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    // Each match is replaced and the search goes on after it, so inserted text is never searched
    // again.
    for (size_t at; (at = text.find(kEmptyResult, from)) != std::string_view::npos; from = at + kEmptyResult.size()) {
        out.append(text, from, at - from);
        out.append(kLinkResult);
    }
    out.append(text, from);
    return out;
}

void NormalizeRtfTail(std::string& text) {
    // The tail includes a terminating NUL byte, so only text that ends with one is changed.
    constexpr std::string_view tail("}\r\n\0", 4);
    if (!EndsWith(text, tail)) return;
    const std::string_view before = std::string_view(text).substr(0, text.size() - tail.size());
    size_t groups = 0;
    while (before.size() >= (groups + 1) * kParGroup.size() &&
           before.substr(before.size() - (groups + 1) * kParGroup.size(), kParGroup.size()) == kParGroup)
        ++groups;
    if (groups < 2) return;
    // Example: three "\par\r\n" groups before the tail lose two, leaving one before the closing
    // brace.
    const size_t keepTo = before.size() - (groups - 1) * kParGroup.size();
    text.erase(keepTo, (groups - 1) * kParGroup.size());
}

std::string LastWordBefore(std::string_view s) {
    if (s.size() <= 4) return {};
    std::ptrdiff_t i = std::ptrdiff_t(s.size()) - 1;
    std::string blanks;
    while (true) {
        while (i >= 0 && s[i] == ' ') {
            blanks += ' ';
            --i;
        }
        if (i < 0 || s[i] == '\n' || s[i] == '\r') return {};
        std::string word;  // reversed
        while (i >= 0) {
            const char c = s[i];
            if (c == ' ' || c == '\n' || c == '\r' || c == '{' || c == '}') break;
            --i;
            if (c == '\\') word.clear();
            else word += c;
        }
        if (!word.empty()) {
            std::reverse(word.begin(), word.end());
            return word + blanks;
        }
        if (i < 0 || s[i] != ' ') return {};
    }
}

std::string UnwrapLinkFields(const std::string& text) {
    const std::string fixed = FixEmptyLinkResults(text);
    // Text with no hyperlink field comes back as given.
    if (fixed.find(kFieldStart) == std::string::npos) return text;
    std::string out;
    out.reserve(fixed.size());
    size_t rest = 0;      // where the unconsumed rest begins
    size_t searchAt = 0;  // where the next field start is searched
    const size_t last = fixed.size() - 1;
    for (size_t p; (p = fixed.find(kFieldStart, searchAt)) != std::string::npos;) {
        out.append(fixed, rest, p - rest);
        rest = p;
        const size_t r = fixed.find(kResultStart, rest);
        const size_t e = fixed.find(kFieldEnd, rest);
        // A field without a result group or closing "}}}", or one whose result would follow the
        // close, ends the pass, and the text is returned with only empty results fixed.
        if (r == std::string::npos || e == std::string::npos || r >= e) return fixed;
        const std::string_view instr = std::string_view(fixed).substr(rest, r - rest);
        // A field is unwrapped when the word before it or its instruction holds "[~", or its
        // instruction holds "]"; any other field stays in the text, and the search goes on past
        // it.
        const bool belongs = LastWordBefore(out).find("[~") != std::string::npos ||
                             instr.find("[~") != std::string_view::npos || instr.find(']') != std::string_view::npos;
        if (!belongs) {
            searchAt = e;
            continue;
        }
        // Past the result group's leading control words.
        size_t q = r;
        while (q < last && fixed[q] != ' ' && !(fixed[q] == '\\' && fixed[q + 1] == '\\')) ++q;
        // A single blank after the control words is dropped unless it begins " [~", which stays as
        // text.
        if (q < last && fixed[q] == ' ' && fixed.compare(q, 3, " [~") != 0) ++q;
        if (e <= q) return fixed;
        rest = q;
        // The text runs to the next "}}}", and those closing braces are dropped together with the
        // field's wrapper.
        const size_t e2 = fixed.find(kFieldEnd, rest);
        if (e2 == std::string::npos) return fixed;
        out.append(fixed, rest, e2 - rest);
        rest = e2 + kFieldEnd.size();
        searchAt = rest;
    }
    out.append(fixed, rest);
    return out;
}

std::string CutRtfAfterParagraphs(const std::string& rtf) {
    size_t at = 0;
    int found = 0;
    size_t cut = std::string::npos;
    while ((at = rtf.find("\\par", at)) != std::string::npos) {
        // Example: with eight "\par" the cut falls right after the sixth; "\pard" also counts,
        // since only these four bytes are matched.
        if (++found == 6) {
            cut = at + 4;
            break;
        }
        at += 1;
    }
    if (cut == std::string::npos) return rtf;
    std::string out = rtf.substr(0, cut);
    // Every brace byte is counted, escaped ones included, and as many closers are appended as are
    // missing.
    const auto open = std::count(out.begin(), out.end(), '{');
    const auto close = std::count(out.begin(), out.end(), '}');
    if (open > close) out.append(size_t(open - close), '}');
    return out;
}

}  // namespace viewer
