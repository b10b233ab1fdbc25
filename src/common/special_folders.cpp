/*
 * Finds the user's standard folders and the per-user data folder. GetSpecialFolder maps each enum
 * value to a QStandardPaths location and creates it. The per-user folder comes from one
 * module-wide AppDataSettings, whose setting holds either a folder or the marker.
 * ResolveAppDataFolder turns that setting into a folder with fallbacks, and GetAppDataFilePath
 * joins the folder with a file name, optionally after showing the chooser dialog. BrowseForFolder
 * goes through a replaceable picker function.
 */
#include "common/special_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <utility>

#include "common/app_data_form.h"
#include "common/msg_dialogs.h"

namespace common {

namespace {

QString StandardFolder(QStandardPaths::StandardLocation location) {
    const QString folder = QStandardPaths::writableLocation(location);
    // The result is empty when Qt knows no writable location of this kind or when the folder
    // cannot be created.
    if (folder.isEmpty() || !QDir().mkpath(folder)) return {};
    return folder;
}

bool FolderExists(const QString& folder) { return !folder.isEmpty() && QFileInfo(folder).isDir(); }

}  // namespace

QString GetSpecialFolder(TSpecialFolder folder) {
    switch (folder) {
    case TSpecialFolder::sfStartMenu:
    case TSpecialFolder::sfPrograms: return StandardFolder(QStandardPaths::ApplicationsLocation);
    case TSpecialFolder::sfDesktopDirectory:
    case TSpecialFolder::sfDesktop: return StandardFolder(QStandardPaths::DesktopLocation);
    case TSpecialFolder::sfPersonal: return StandardFolder(QStandardPaths::DocumentsLocation);
    case TSpecialFolder::sfAppData:
    case TSpecialFolder::sfLocalAppData: return StandardFolder(QStandardPaths::GenericDataLocation);
    case TSpecialFolder::sfProfile: return StandardFolder(QStandardPaths::HomeLocation);
    case TSpecialFolder::sfDrives:
    case TSpecialFolder::sfFavorites:
    // These have no location here and fall through to an empty text.
    case TSpecialFolder::sfTemplates: break;
    }
    return {};
}

QString GetSpecialFolder(int index) {
    if (index < 0 || index > static_cast<int>(TSpecialFolder::sfLocalAppData)) return {};
    return GetSpecialFolder(static_cast<TSpecialFolder>(index));
}

namespace {

TFolderPicker& FolderPicker() {
    // Built on first use and kept for the program's life; SetFolderPicker swaps what this
    // reference holds and returns the old function.
    static TFolderPicker picker = [](QWidget* parent, const QString& title, const QString& start) {
        return QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
    };
    return picker;
}

}  // namespace

TFolderPicker SetFolderPicker(TFolderPicker picker) { return std::exchange(FolderPicker(), std::move(picker)); }

QString BrowseForFolder(QWidget* parent, const QString& title, TSpecialFolder root, const QString& initial) {
    if (root == TSpecialFolder::sfProfile) return {};
    const QString start = initial.isEmpty() ? GetSpecialFolder(root) : initial;
    const QString chosen = FolderPicker()(parent, title, start);
    // A cancel gives an empty text, which is returned as is; any other answer must name an
    // existing folder.
    if (chosen.isEmpty() || QFileInfo(chosen).isDir()) return chosen;
    // A name whose bytes are not in the file names' encoding comes back changed.
    ShowSimpleMessage(parent, QStringLiteral(
        "This folder can not be selected as it uses different character set. Such names can only be used if you are "
        "running native Windows in that language."));
    return {};
}

AppDataSettings& AppData() {
    // Aggregate order leaves the company, product and folder setting empty; ResolveAppDataFolder
    // reads an empty setting as the marker.
    static AppDataSettings settings{
        {}, {}, false, {},
        QStringLiteral("This application will use the following folder for keeping some of your history files, "
                       "such as, the list of previously opened files, etc. First time when the application starts, "
                       "it automatically tries to use the folder suggested by Windows. If so, the "
                       "\"Windows suggested folder\" option is checked ON.")};
    return settings;
}

void SetCompanyInfo(const QString& company, const QString& product) {
    AppData().companyName = company;
    AppData().productName = product;
}

QString GetDefaultAppDataFolder() {
    const QString base = GetSpecialFolder(TSpecialFolder::sfAppData);
    // When the data home is empty or missing, it is returned as it stands, without the company and
    // product parts.
    if (!FolderExists(base)) return base;
    const QString formed = base + QLatin1Char('/') + AppData().companyName + QLatin1Char('/') + AppData().productName;
    QDir().mkpath(formed);
    return formed;
}

void ResolveAppDataFolder(QString& setting, QString& folder) {
    if (setting.isEmpty()) setting = QLatin1String(kUseWinDefault);
    // The marker is matched ignoring case. A setting such as "/old/place" that no longer exists
    // makes both the setting and the folder the program's own folder.
    folder = setting.compare(QLatin1String(kUseWinDefault), Qt::CaseInsensitive) == 0 ? GetDefaultAppDataFolder()
                                                                                       : setting;
    if (!FolderExists(folder)) {
        setting = QCoreApplication::applicationDirPath();
        folder = setting;
    }
}

void GetAppDataFilePath(QWidget* owner, const QString& dialogText, const QString& company, const QString& product,
                        const QString& fileName, bool showDialog, bool& changed, QString& path) {
    AppDataSettings& s = AppData();
    if (s.alwaysUseWindowsDefault) {
        s.companyName = company;
        s.productName = product;
        // With alwaysUseWindowsDefault the setting becomes the concrete default folder, and
        // dialogText is not taken.
        s.folderSetting = GetDefaultAppDataFolder();
    } else if (!dialogText.isEmpty()) {
        s.dialogText = dialogText;
    }
    s.companyName = company;
    s.productName = product;
    changed = false;
    // Taken before the dialog, so `changed` covers both the user's choice and any fallback applied
    // by the resolution below; case is ignored in the comparison.
    const QString remembered = s.folderSetting;
    if (showDialog) {
        TAppDataForm form(owner);
        form.exec();
    }
    QString folder;
    ResolveAppDataFolder(s.folderSetting, folder);
    changed = s.folderSetting.compare(remembered, Qt::CaseInsensitive) != 0;
    // A trailing '/' is dropped, except for the root itself, so "/data/" and "x.ini" give
    // "/data/x.ini".
    if (folder.endsWith(QLatin1Char('/')) && folder.size() > 1) folder.chop(1);
    path = folder + QLatin1Char('/') + fileName;
}

QString GetDataFilePath(const QString& fileName) {
    bool changed = false;
    QString path;
    GetAppDataFilePath(nullptr, {}, AppData().companyName, AppData().productName, fileName, false, changed, path);
    return path;
}

QString GetDataFolder() {
    // The file name only serves to build a path; everything up to and including its last '/' is
    // kept.
    const QString path = GetDataFilePath(QStringLiteral("dummy.txt"));
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

}  // namespace common
