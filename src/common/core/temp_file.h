#pragma once
// Private temporary files: created exclusively, mode 0600, with an unpredictable
// name made of the first three characters of the caller's prefix, random letters
// and the extension ".tmp" (or the caller's). Prefixes in use: "KWL" (a long list of
// record numbers) and "VKI" (the document an import builds to replace an older one).
#include <string>

#include "platform/core/exception.h"

namespace common {

class ETempFileError : public platform::Exception {
public:
    using platform::Exception::Exception;
};

// The folder for temporary files ($TMPDIR when it names a folder, else /tmp),
// with a trailing '/'.
std::string GetTempFolder();

struct TempFile {
    std::string name;  // full path
    int fd = -1;       // open for reading and writing; the caller closes it
};

// Creates a new empty file in GetTempFolder(). Raises ETempFileError when no file
// could be made, so a failed creation never yields a name that is then used.
TempFile CreateTempFile(const std::string& prefix);
// The same in a given folder, with the given extension (".tmp" when none is given).
TempFile CreateTempFileIn(const std::string& folder, const std::string& prefix, const std::string& extension = ".tmp");

// The same, with the file closed again; the caller deletes it.
std::string CreateTempFileName(const std::string& prefix);

}  // namespace common
