#pragma once
// The desktop's applications, found and started through GIO (its desktop entries
// and defaults, never parsed here), so that "no application" and a failed start
// come back to the caller. Kept apart from the Qt headers, whose keyword macros
// clash with GIO's.
#include <string>

namespace platform {

enum class DesktopStart { Started, NoApplication, NotFound, Failed };

// Starts the default application for text/plain on one file given as a file (the
// path in the file system's encoding, absolute), so it can never be read as an
// option.
DesktopStart StartDefaultTextApplication(const std::string& absolutePath);

// Opens a URI (an encoded file: URI or an address of any scheme) with the default
// application for its scheme or its file's type.
DesktopStart OpenWithDefaultApplication(const std::string& uri);

// Whether some application opens the file's type.
bool HasApplicationForFile(const std::string& absolutePath);

}  // namespace platform
