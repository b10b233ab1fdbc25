/*
 * Sends a launch to the platform launcher as a web address, a file or folder to open, or a program
 * to start.
 */
#include "common/execute_file.h"

namespace common {

platform::LaunchResult ExecuteFile(const QString& file, const QStringList& parameters, const QString& folder) {
    // The web-address test comes first, so any parameters given with a web address are ignored.
    if (platform::IsWebAddress(file)) return platform::OpenWebAddress(file);
    if (parameters.isEmpty()) return platform::OpenPath(file, folder);
    return platform::StartProgram(file, parameters, folder);
}

}  // namespace common
