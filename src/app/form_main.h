#pragma once
// The program's main window: hosts the viewer frame over its whole client area and
// adds the main menu with the imports, the help and update commands.
#include <QMainWindow>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_constants.h"
#include "app/command_line.h"
#include "app/import_driver.h"

class QAction;
class QFileDialog;
class QMenu;

namespace common {
class TQtUiPort;
}
namespace platform {
class UiPort;
}

namespace app {

class TImportFrame;

inline constexpr const char* MainWindowClassName = "TFormMain.ImportVkd";
inline constexpr const char* UpdateCheckHost = MakerHost;

class TFormMain : public QMainWindow, public ICommandLineHost {
    Q_OBJECT
public:
    // programPath: the program file (the settings and recent-files names come from
    // it); installUiPort: make the message dialogs the UiPort in force.
    explicit TFormMain(const std::string& programPath, bool installUiPort = true, QWidget* parent = nullptr);
    ~TFormMain() override;

    TImportFrame* Frame() const { return vkvframe1_; }
    const std::string& SettingsFile() const { return settingsFile_; }

    // The first showing: the recent-files list and the command line.
    void FormShow();
    // The command line the first showing takes instead of the process's own
    // (a window made inside another program, as the tests do).
    void SetParamList(std::vector<std::string> params) { paramList_ = std::move(params); }
    void ProcessCommandLine(const std::vector<std::string>& params);

    // Menu commands.
    void vkvframe1mOpenFileClick();
    void mImportSntClick();
    void ImportOPMLcase6Click();
    void mConvertTextClick(bool namesOnly);
    void mConvertVNDelimitedLevelsClick();
    void HelpTutorialClick();
    void AboutClick();
    void ExitClick();
    void CheckforUpdates1Click();
    // The import road after the source dialog.
    bool ImportTextFile(const std::string& source, TTextImportCase importCase);
    // Case 5 with its file and save dialog given.
    bool ImportStickyNotes(const TStickyImport& args);
    // The update-check page for the version text and install id.
    static QString UpdateCheckAddress(const std::string& version, const std::string& installId);
    // "Tessaly Help.varnook" in the installed data folder (share/tessaly beside the
    // program's bin folder), else beside the program.
    std::string HelpDocumentPath() const;

    QMenu* FileMenu() const { return File1; }
    QMenu* UpdatesMenu() const { return mNewVersion; }
    QAction* mImportSnt = nullptr;
    QAction* ImportOPMLcase6 = nullptr;
    QAction* convertRtf = nullptr;
    QAction* mConvertText = nullptr;
    QAction* mConvertVNDelimitedLevels = nullptr;
    QAction* mConvertTextNames = nullptr;
    QAction* mRecentFiles = nullptr;
    QAction* HelpTutorial = nullptr;
    QAction* mCheckforUpdates = nullptr;

    // ICommandLineHost
    void OpenDocument(const std::string& fileName, const std::string& topicName, bool withTopic,
                      int32_t topicNumber) override;
    void ShowError(const std::string& message) override;
    void ShowInfo(const std::string& message) override;
    void SetNoPersist() override;
    void CloseMainWindow() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenu();
    std::string RunOpenTextDialog();
    std::string RunOpenDialog(const QString& title, const QStringList& filters, const QString& suffix);
    std::string RunSaveVkdDialog(const std::string& folder, const std::string& name);
    void Guarded(const std::function<void()>& command);

    std::string programPath_;
    std::string settingsFile_;
    TImportFrame* vkvframe1_ = nullptr;
    QMenu* File1 = nullptr;
    QMenu* mNewVersion = nullptr;
    std::unique_ptr<common::TQtUiPort> uiPort_;
    platform::UiPort* previousUi_ = nullptr;
    std::optional<std::vector<std::string>> paramList_;
    bool shownOnce_ = false;
    bool closed_ = false;
};

}  // namespace app
