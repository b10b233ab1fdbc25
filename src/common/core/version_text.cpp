/*
 * Produces version and system-name texts. The compiled-in TESSALY_VERSION is either returned as is
 * or trimmed of trailing zero groups. The system name comes from the first os-release file that
 * opens, parsed by OsReleaseName, with "Unknown" when nothing usable is found.
 */
#include "common/core/version_text.h"

#include <fstream>
#include <iterator>

#include "common/core/text_utils.h"

#ifndef TESSALY_VERSION
#error "TESSALY_VERSION must be defined by the build"
#endif

namespace common {

std::string TrimVersionText(std::string_view version) {
    std::vector<std::string> groups;
    size_t start = 0;
    while (true) {
        const size_t dot = version.find('.', start);
        // With no dot left, npos as the length takes the rest of the text; empty groups such as
        // those in "1..2" are kept.
        groups.emplace_back(version.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    while (groups.size() > 2 && groups.back() == "0") groups.pop_back();
    std::string out;
    for (size_t i = 0; i < groups.size(); ++i) out += (i ? "." : "") + groups[i];
    return out;
}

std::string GetAppFileVersion() { return TrimVersionText(TESSALY_VERSION); }

std::string GetAppProductVersion() { return TESSALY_VERSION; }

std::string OsReleaseName(std::string_view osRelease) {
    std::string pretty, name;
    // Splitting on both CR and LF accepts either line ending and skips blank lines.
    for (const std::string& line : SplitString(osRelease, "\r\n")) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string value = Trim(std::string_view(line).substr(eq + 1));
        // Surrounding quotes are removed only when both ends carry the same quote character:
        // NAME="Example OS" yields Example OS.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        const std::string key = Trim(std::string_view(line).substr(0, eq));
        // A later line with the same key overwrites an earlier one.
        if (key == "PRETTY_NAME") pretty = value;
        else if (key == "NAME") name = value;
    }
    if (!pretty.empty()) return pretty;
    if (!name.empty()) return name;
    return "Unknown";
}

std::string GetWindowsVersionName() {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The first file that opens decides the result, even when its text yields "Unknown".
        return OsReleaseName(text);
    }
    return "Unknown";
}

}  // namespace common
