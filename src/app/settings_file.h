#pragma once
// The viewer's settings file (".vvsettings") and the names of the per-user files.
// The settings are written at each close and never read back: the viewer starts
// every run with its built-in defaults.
#include <cstdint>
#include <string>
#include <string_view>

namespace app {

class TIniFile;

inline constexpr const char* SettingsFileExt = ".vvsettings";
inline constexpr const char* RecentFilesExt = ".vvfiles";
inline constexpr const char* SettingsSection = "vkd";

// What a close writes into the settings file.
struct TViewerSettings {
    int listWidth = 0;           // the list panel's width in pixels
    int zoomPercent = 0;         // 0 = no zoom
    std::string lastOpenedFile;  // the document being closed
    int32_t lastMainTopic = 0;   // record number of the topic last shown
};

// The program file's name without folder, its extension replaced by ext
// ("Tessaly.exe" with ".vvsettings" gives "Tessaly.vvsettings").
std::string ProgramDataFileName(std::string_view programPath, std::string_view ext);

// The four keys of section "vkd", in this order: listwidth, zoom, lastdoc, lastMainTopic.
void SaveSettings(TIniFile& ini, const TViewerSettings& settings);
// Writes the settings file; nothing happens when the path is empty or noPersist is set.
// Write errors pass on as EIniFileError.
void SaveSettingsFile(const std::string& settingsFile, bool noPersist, const TViewerSettings& settings);

// The main window's start: the per-user folder is always the system's data folder
// followed by "Corvelle" and "Tessaly" (created when missing); the settings file
// is the program's name with ".vvsettings" in it. Stores the path with
// SetSettingsFile and returns it.
std::string SetupSettingsFile(std::string_view programPath);

// The unit-level settings-file path of the main window.
void SetSettingsFile(std::string path);
const std::string& GetSettingsFile();
// Key "did" of section "ins" of the settings file, or "na" when missing or no path is set.
std::string GetInstallId();

}  // namespace app
