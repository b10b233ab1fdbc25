#pragma once
// The user's standard folders (through QStandardPaths) and the per-user data
// folder: XDG data home, then the company folder, then the product folder
// ("Corvelle", "Tessaly"), created when missing; the program's own folder when
// there is no data home.
#include <QString>
#include <functional>

class QWidget;

namespace common {

enum class TSpecialFolder {
    sfStartMenu,         // desktop entries of the user (XDG applications folder)
    sfPrograms,          // the same
    sfDrives,            // no folder on Linux: empty
    sfDesktopDirectory,  // XDG desktop
    sfPersonal,          // XDG documents
    sfAppData,           // XDG data home
    sfFavorites,         // no folder on Linux: empty
    sfTemplates,         // no folder on Linux: empty
    sfDesktop,           // XDG desktop
    sfProfile,           // home
    sfLocalAppData,      // XDG data home
};

// The folder, created when missing; empty when Linux has no such folder or it
// cannot be created.
QString GetSpecialFolder(TSpecialFolder folder);
// Index form: any number outside 0..10 gives an empty text.
QString GetSpecialFolder(int index);

// The folder picker; the root (sfProfile is not offered: the result is empty) or
// `initial` is where it starts. Empty when the user cancels, and when the chosen
// name does not lead back to a folder (a name not in the file names' encoding),
// which the user is told.
QString BrowseForFolder(QWidget* parent, const QString& title, TSpecialFolder root, const QString& initial);

// The dialog behind BrowseForFolder (parent, title, start folder); tests replace it.
// Returns the previous one.
using TFolderPicker = std::function<QString(QWidget* parent, const QString& title, const QString& start)>;
TFolderPicker SetFolderPicker(TFolderPicker picker);

// The marker setting for "use the folder suggested by the system".
inline constexpr const char* kUseWinDefault = ":UseWinDefault:";

// Module-wide values of the per-user folder.
struct AppDataSettings {
    QString companyName;
    QString productName;
    bool alwaysUseWindowsDefault = false;
    QString folderSetting;  // a folder, or the marker
    QString dialogText;
};
AppDataSettings& AppData();

void SetCompanyInfo(const QString& company, const QString& product);

// Data home / company / product, created when missing; the data home itself when
// it does not exist.
QString GetDefaultAppDataFolder();
// Turns a setting into a folder: empty is the marker; the marker is the default
// folder; a folder that does not exist is replaced, in setting and folder, by the
// program's folder.
void ResolveAppDataFolder(QString& setting, QString& folder);
// The full path of a per-user file; with showDialog the chooser opens first.
// `changed` tells whether the folder setting changed.
void GetAppDataFilePath(QWidget* owner, const QString& dialogText, const QString& company, const QString& product,
                        const QString& fileName, bool showDialog, bool& changed, QString& path);
QString GetDataFilePath(const QString& fileName);
// With a trailing '/'.
QString GetDataFolder();

}  // namespace common
