#pragma once
// Files the program rewrites whole (the settings file, the recent-files list):
// written to a new file beside them that takes their place only once complete, so
// a write that fails partway (a full disk) leaves the old content.
#include <string>
#include <string_view>

namespace app {

// Empty on success, else the reason of the failure; the file is then unchanged.
std::string WriteWholeFile(const std::string& path, std::string_view content);

}  // namespace app
