#pragma once
// The desktop's default application for text/plain, found and started through GIO
// (its desktop entries and defaults, never parsed here). Kept apart from the Qt
// headers, whose keyword macros clash with GIO's.
#include <string>

namespace platform {

enum class TextApplicationStart { Started, NoApplication, Failed };

// Starts the application on one file given as a file (the path in the file
// system's encoding, absolute), so it can never be read as an option.
TextApplicationStart StartDefaultTextApplication(const std::string& absolutePath);

}  // namespace platform
