/*
 * Keeps registered texts in one static map keyed by the lower-cased name; lookup rebuilds the text
 * line by line.
 */
#include "common/core/resource_text.h"

#include <map>

#include "common/core/text_utils.h"

namespace common {

namespace {

std::map<std::string, std::string>& Texts() {
    static std::map<std::string, std::string> texts;
    return texts;
}

}  // namespace

void RegisterResourceText(const std::string& name, const std::string& text) {
    Texts()[AsciiLowerCase(name)] = text;
}

std::string GetResourceText(const std::string& name) {
    const auto it = Texts().find(AsciiLowerCase(name));
    if (it == Texts().end()) throw EResNotFound(name);
    // Read as lines and joined again, so every line ends with CR LF.
    std::string out;
    const std::string& text = it->second;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        out.append(text, start, end - start);
        out += "\r\n";
        // A CR LF pair counts as one break, and a lone CR or LF also ends a line: "a\r\nb\nc"
        // gives "a\r\nb\r\nc\r\n", and empty text stays empty.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        start = end + 1;
    }
    return out;
}

}  // namespace common
