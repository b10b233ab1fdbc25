/*
 * Names the recent-files list after the program file, and hands the settings, their file path and
 * the noPersist flag to the settings writer.
 */
#include "app/viewer_persistence.h"

namespace app {

TViewerPersistence::TViewerPersistence(std::string_view programPath)
    : recent_(ProgramDataFileName(programPath, RecentFilesExt)) {}

void TViewerPersistence::SaveSettingsFile(const TViewerSettings& settings) const {
    app::SaveSettingsFile(settingsFile_, NoPersist(), settings);
}

}  // namespace app
