/*
 * Creates private temporary files. GetTempFolder picks the folder, CreateTempFileIn builds a
 * pattern from it, the first three prefix characters, eight random letters and the extension, then
 * lets mkstemps create and open the file. CreateTempFileName closes that file again and returns
 * only its path.
 */
#include "common/core/temp_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace common {

std::string GetTempFolder() {
    std::string folder = "/tmp";
    if (const char* env = std::getenv("TMPDIR"); env && *env) {
        struct stat st {};
        // TMPDIR is used only when it is non-empty and stat reports a folder; a missing or
        // plain-file value falls back to /tmp.
        if (::stat(env, &st) == 0 && S_ISDIR(st.st_mode)) folder = env;
    }
    if (folder.back() != '/') folder += '/';
    return folder;
}

TempFile CreateTempFile(const std::string& prefix) { return CreateTempFileIn(GetTempFolder(), prefix); }

TempFile CreateTempFileIn(const std::string& folderName, const std::string& prefix, const std::string& extension) {
    // For example, prefix "KWLIST" gives "KWL", and the pattern becomes "/tmp/KWLXXXXXXXX.tmp".
    const std::string shortPrefix = prefix.substr(0, 3);
    // The slash check stops a prefix or extension from reaching into another folder.
    if (shortPrefix.find('/') != std::string::npos || extension.find('/') != std::string::npos)
        throw ETempFileError("Invalid temporary file prefix \"" + prefix + "\"");
    std::string folder = folderName;
    if (folder.empty() || folder.back() != '/') folder += '/';
    std::string pattern = folder + shortPrefix + "XXXXXXXX" + extension;
    // mkstemps opens with O_CREAT|O_EXCL and mode 0600 and draws the letters at random.
    int fd = ::mkstemps(pattern.data(), static_cast<int>(extension.size()));
    if (fd < 0) {
        throw ETempFileError("Could not create a temporary file in " + folder + ": " +
                             std::strerror(errno));
    }
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    return TempFile{pattern, fd};
}

std::string CreateTempFileName(const std::string& prefix) {
    TempFile file = CreateTempFile(prefix);
    ::close(file.fd);
    return file.name;
}

}  // namespace common
