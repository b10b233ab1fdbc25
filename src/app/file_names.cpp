/*
 * Splits, joins and compares paths as byte strings, with '/' as the only separator. FileKey is the
 * basis for comparison: it resolves relative names, uses the canonical path when it can, and
 * otherwise a lexically cleaned one.
 */
#include "app/file_names.h"

#include <filesystem>
#include <system_error>

namespace app {
namespace fs = std::filesystem;

std::string ExtractFileName(std::string_view path) {
    // Without a '/' the whole path is the name: "a/b.txt" gives "b.txt", "a/" gives "".
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ExtractFilePath(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string ExtractFileExt(std::string_view path) {
    // Searching only the name part keeps a dot in a folder from counting: "d.x/f" gives "",
    // "a.tar.gz" gives ".gz".
    std::string name = ExtractFileName(path);
    auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string result(folder);
    // An empty folder adds no '/', so the result is just the name.
    if (!result.empty() && result.back() != '/') result += '/';
    result += name;
    return result;
}

std::string FileKey(std::string_view path, std::string_view base) {
    std::error_code ec;
    fs::path p{std::string(path)};
    if (p.is_relative()) {
        fs::path from = base.empty() ? fs::current_path(ec) : fs::path(std::string(base));
        p = from / p;
    }
    // canonical fails for a file that does not exist. The cleaned absolute path then stands in,
    // with trailing '/' removed, so "a/b/" and "a/b" match.
    fs::path canonical = fs::canonical(p, ec);
    if (!ec) return canonical.string();
    std::string cleaned = p.lexically_normal().string();
    while (cleaned.size() > 1 && cleaned.back() == '/') cleaned.pop_back();
    return cleaned;
}

bool SameFileName(std::string_view a, std::string_view b) {
    return FileKey(a) == FileKey(b);
}

}  // namespace app
