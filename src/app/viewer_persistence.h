#pragma once
// What the viewer frame keeps between runs: the settings file written at each
// close and the recent-files list. One noPersist flag governs both: when the main
// window refuses its command line, nothing is written to either file.
#include <string>
#include <string_view>

#include "app/recent_files.h"
#include "app/settings_file.h"

namespace app {

class TViewerPersistence {
public:
    // The recent-files file takes the program file's name with ".vvfiles".
    explicit TViewerPersistence(std::string_view programPath);

    void SetSettingsFile(std::string path) { settingsFile_ = std::move(path); }
    const std::string& SettingsFile() const { return settingsFile_; }
    void SetNoPersist(bool noPersist) { recent_.SetNoPersist(noPersist); }
    bool NoPersist() const { return recent_.NoPersist(); }

    TRecentFiles& Recent() { return recent_; }

    // At each close (unless noPersist or no path is set).
    void SaveSettingsFile(const TViewerSettings& settings) const;
    // At the first showing of the main window: creates the folder and loads the list.
    void SetHistoryFolder(const std::string& folder) { recent_.SetHistoryFolder(folder); }
    // When the main window closes.
    void SaveHistory() const { recent_.SaveHistory(); }

private:
    std::string settingsFile_;
    TRecentFiles recent_;
};

}  // namespace app
