#pragma once
// File-name rules of the application layer. Paths are byte strings as the file
// system gives them; '/' separates folders.
#include <string>
#include <string_view>

namespace app {

// The name part of a path (after the last '/').
std::string ExtractFileName(std::string_view path);
// The folder part of a path including its trailing '/', or empty.
std::string ExtractFilePath(std::string_view path);
// The extension of the name part from its last '.', dot included; empty when none.
std::string ExtractFileExt(std::string_view path);
// folder + name with one '/' between them.
std::string JoinPath(std::string_view folder, std::string_view name);

// The key under which two names count as the same file: the canonical path of an
// existing file, else the cleaned absolute path. Relative names resolve against base
// (the current folder when base is empty); the current folder is never changed.
std::string FileKey(std::string_view path, std::string_view base = {});
// Whether two names denote the same file, compared case-sensitively by FileKey.
bool SameFileName(std::string_view a, std::string_view b);

}  // namespace app
