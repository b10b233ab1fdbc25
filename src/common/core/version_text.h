#pragma once
// Version and system texts.
#include <string>
#include <string_view>

namespace common {

// Drops trailing ".0" groups while more than two groups remain:
// 3.2.2.0 -> 3.2.2, 1.0.0.0 -> 1.0, 2.10.0.0 -> 2.10, 10.0.0.0 -> 10.0.
std::string TrimVersionText(std::string_view version);

// The program's own version (the project version compiled in), trimmed.
std::string GetAppFileVersion();
// The program's own version, untrimmed.
std::string GetAppProductVersion();

// The running system's name from os-release (PRETTY_NAME, else NAME), or "Unknown".
std::string GetWindowsVersionName();
// The name in the text of an os-release file, or "Unknown".
std::string OsReleaseName(std::string_view osRelease);

}  // namespace common
