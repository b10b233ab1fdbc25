/*
 * Keeps the main window's settings-file path in one unit-level string and writes the viewer's
 * settings into an INI file. SetupSettingsFile builds the path from the program's file name and
 * the per-user data folder, then stores it. GetInstallId reads back from that stored path.
 */
#include "app/settings_file.h"

#include "app/file_names.h"
#include "app/ini_file.h"
#include "app/app_constants.h"
#include "common/core/path_utils.h"
#include "common/special_folders.h"

#include <QFile>

namespace app {
namespace {
// Stays empty until SetSettingsFile or SetupSettingsFile stores a path; GetInstallId then answers
// "na" without opening any file.
std::string g_settingsFile;
}

std::string ProgramDataFileName(std::string_view programPath, std::string_view ext) {
    return common::ChangeExt(ExtractFileName(programPath), ext);
}

void SaveSettings(TIniFile& ini, const TViewerSettings& settings) {
    ini.WriteInteger(SettingsSection, "listwidth", settings.listWidth);
    ini.WriteInteger(SettingsSection, "zoom", settings.zoomPercent);
    ini.WriteString(SettingsSection, "lastdoc", settings.lastOpenedFile);
    ini.WriteInteger(SettingsSection, "lastMainTopic", settings.lastMainTopic);
}

void SaveSettingsFile(const std::string& settingsFile, bool noPersist, const TViewerSettings& settings) {
    // An empty path or noPersist returns before a TIniFile is made, so nothing is created or
    // written.
    if (settingsFile.empty() || noPersist) return;
    TIniFile ini(settingsFile);
    SaveSettings(ini, settings);
    ini.UpdateFile();
}

std::string SetupSettingsFile(std::string_view programPath) {
    common::AppData().alwaysUseWindowsDefault = true;
    common::SetCompanyInfo(QString::fromUtf8(CompanyFolderName), QString::fromUtf8(ProductFolderName));
    // The name goes through the local file-name encoding into a QString for the data-folder
    // lookup, and back again for the returned std::string.
    QString name = QFile::decodeName(QByteArray::fromStdString(ProgramDataFileName(programPath, SettingsFileExt)));
    std::string path = QFile::encodeName(common::GetDataFilePath(name)).toStdString();
    SetSettingsFile(path);
    return path;
}

void SetSettingsFile(std::string path) { g_settingsFile = std::move(path); }

const std::string& GetSettingsFile() { return g_settingsFile; }

std::string GetInstallId() {
    if (g_settingsFile.empty()) return "na";
    TIniFile ini(g_settingsFile);
    return ini.ValueExists("ins", "did") ? ini.ReadString("ins", "did", "na") : "na";
}

}  // namespace app
