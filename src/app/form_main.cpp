/*
 * Builds the main window around one TImportFrame. The constructor may install the message-dialog
 * UiPort, which the destructor puts back, then makes the frame, hands it the settings file and
 * builds the menu. Menu commands run through Guarded, so an abort stays silent and other
 * exceptions are told. Imports run a file dialog first, then the import driver inside a busy
 * section, during which the menu bar is disabled and closing is refused. The first showing sets
 * the history folder and processes the command line. The first accepted close closes the document
 * and, unless persistence is off, saves the history.
 */
#include "app/form_main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenuBar>
#include <QStandardPaths>
#include <filesystem>

#include "app/about_box.h"
#include "app/busy_count.h"
#include "app/data_module.h"
#include "app/image_lists.h"
#include "app/viewer_frame.h"
#include "app/password_form.h"
#include "app/settings_file.h"
#include "app/sticky_notes.h"
#include "app/app_constants.h"
#include "common/core/version_text.h"
#include "common/msg_dialogs.h"
#include "common/qt_ui_port.h"
#include "common/special_folders.h"
#include "platform/codepage.h"
#include "platform/core/ui_port.h"
#include "platform/launcher.h"
#include "platform/path_text.h"

namespace app {

namespace {
QString ToQString(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

TFormMain::TFormMain(const std::string& programPath, bool installUiPort, QWidget* parent)
    : QMainWindow(parent), programPath_(programPath) {
    setObjectName("FormMain");
    setWindowTitle(MainFormCaption);
    QFont font("Arial");
    font.setPointSize(8);
    setFont(font);
    resize(678, 504 + 24);
    QApplication::setApplicationName(ApplicationTitle);
    common::SetApplicationTitle(ApplicationTitle);
    // The UiPort in force before is kept so the destructor can put it back.
    if (installUiPort) {
        uiPort_ = std::make_unique<common::TQtUiPort>(this);
        uiPort_->passwordAsker = AskPasswordWithForm;
        previousUi_ = platform::SetUi(uiPort_.get());
    }

    // The frame has the window as its Qt parent, so it is deleted with the window. As the central
    // widget it fills the client area.
    vkvframe1_ = new TImportFrame(this, programPath_);
    setCentralWidget(vkvframe1_);

    // The settings file name comes from the program path, and the frame's persistence gets it
    // before the menu is built.
    settingsFile_ = SetupSettingsFile(programPath_);
    vkvframe1_->Persistence().SetSettingsFile(settingsFile_);
    BuildMenu();
    vkvframe1_->SetExitHandler([this] { ExitClick(); });
    vkvframe1_->SetAboutHandler([this] { AboutClick(); });
    vkvframe1_->tbAbout->setText("Getting Started");
    vkvframe1_->tbAbout->setIcon(ThemeImage("help-contents"));
    // Drops every connection the frame made for this button, so it opens the help document
    // instead. About stays reachable through the frame's about handler and the Help menu.
    disconnect(vkvframe1_->tbAbout, nullptr, nullptr, nullptr);
    connect(vkvframe1_->tbAbout, &QAction::triggered, this, [this] { Guarded([this] { HelpTutorialClick(); }); });
}

TFormMain::~TFormMain() {
    // Closing the document may throw, and the exception is swallowed so that it never leaves the
    // destructor.
    if (vkvframe1_->IsDocumentOpen()) {
        try {
            vkvframe1_->SetDocumentOpen(false);
        } catch (...) {
        }
    }
    // Puts the earlier UiPort back, but only when this window installed its own.
    if (uiPort_) platform::SetUi(previousUi_);
}

void TFormMain::Guarded(const std::function<void()>& command) {
    // An EAbort ends a command silently and other standard exceptions go to TellFailure. Anything
    // that is not a std::exception passes through.
    try {
        command();
    } catch (const platform::EAbort&) {
    } catch (const std::exception& e) {
        platform::TellFailure(e);
    }
}

void TFormMain::BuildMenu() {
    QMenuBar* bar = menuBar();
    // Non-native bars keep the menus and the corner widget inside the window.
    bar->setNativeMenuBar(false);
    TImportFrame* f = vkvframe1_;

    File1 = bar->addMenu("&File");
    QMenu* importMenu = File1->addMenu("Import into a New Document");
    importMenu->setObjectName("ImportintoaNewDocument1");
    mImportSnt = importMenu->addAction("Import Windows 7 Sticky Notes...");
    ImportOPMLcase6 = importMenu->addAction("Import OPML File...");
    convertRtf = importMenu->addAction("&Import Indented RTF File (case 1)...");
    mConvertText = importMenu->addAction("Import Indented Text File (case 2)...");
    mConvertVNDelimitedLevels = importMenu->addAction("Import Delimited with Levels (case 3)...");
    mConvertTextNames = importMenu->addAction("Import Indented Names Only (case 4)...");
    File1->addSeparator();
    File1->addAction(f->acOpenFile);
    // The frame's Open button that carries the recent files is hidden here.
    mRecentFiles = f->acReopenFile;
    File1->addAction(mRecentFiles);
    File1->addSeparator();
    File1->addAction(f->acPrintTopic);
    File1->addSeparator();
    QAction* exitItem = File1->addAction(ThemeImage("application-exit"), "E&xit Program");

    QMenu* edit1 = bar->addMenu("&Edit");
    edit1->addAction(f->acCopyItem);

    QMenu* help1 = bar->addMenu("&Help");
    HelpTutorial = help1->addAction(ThemeImage("help-contents"), "Getting Started");
    help1->addSeparator();
    QAction* about1 = help1->addAction(ThemeImage("help-about"), "&About...");

    // A second bar set as the corner widget puts the updates menu at the top right.
    auto* corner = new QMenuBar(bar);
    corner->setNativeMenuBar(false);
    mNewVersion = corner->addMenu("Software &Updates");
    mNewVersion->setObjectName("mNewVersion");
    mCheckforUpdates = mNewVersion->addAction("Check for Updates...");
    bar->setCornerWidget(corner, Qt::TopRightCorner);

    // Every menu command is wrapped so that its handler runs under Guarded.
    auto bind = [this](QAction* a, std::function<void()> fn) {
        connect(a, &QAction::triggered, this, [this, fn] { Guarded(fn); });
    };
    bind(mImportSnt, [this] { mImportSntClick(); });
    bind(ImportOPMLcase6, [this] { ImportOPMLcase6Click(); });
    bind(convertRtf, [this] { vkvframe1mOpenFileClick(); });
    // The frame's hidden Open button imports an indented RTF file here.
    disconnect(f->mOpenFile, &QAction::triggered, nullptr, nullptr);
    // The frame's own handler was disconnected just above, so this action now runs only the RTF
    // import.
    bind(f->mOpenFile, [this] { vkvframe1mOpenFileClick(); });
    bind(mConvertText, [this] { mConvertTextClick(false); });
    bind(mConvertTextNames, [this] { mConvertTextClick(true); });
    bind(mConvertVNDelimitedLevels, [this] { mConvertVNDelimitedLevelsClick(); });
    bind(exitItem, [this] { ExitClick(); });
    bind(HelpTutorial, [this] { HelpTutorialClick(); });
    bind(about1, [this] { AboutClick(); });
    bind(mCheckforUpdates, [this] { CheckforUpdates1Click(); });
    // While a long operation runs the menus go dead with the frame's commands.
    auto previous = vkvframe1_->Busy().onBusyChanged;
    vkvframe1_->Busy().onBusyChanged = [previous, bar](bool busy) {
        if (previous) previous(busy);
        bar->setEnabled(!busy);
    };
}

void TFormMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // FormShow also checks shownOnce_, so its work runs only once between a direct call and the
    // show event.
    if (!shownOnce_) FormShow();
}

void TFormMain::FormShow() {
    if (shownOnce_) return;
    shownOnce_ = true;
    vkvframe1_->SetHistoryFolder(platform::PathFromQString(common::GetDataFolder()));
    // A list given through SetParamList takes precedence over the process's own. Fewer than two
    // entries leave the command line unprocessed.
    const std::vector<std::string> params = paramList_ ? *paramList_ : GetParamList();
    if (params.size() >= 2) ProcessCommandLine(params);
}

void TFormMain::ProcessCommandLine(const std::vector<std::string>& params) {
    // Relative names on the command line resolve against the process's current folder.
    app::ProcessCommandLine(params, platform::PathFromQString(QDir::currentPath()), *this);
}

void TFormMain::OpenDocument(const std::string& fileName, const std::string& topicName, bool withTopic,
                             int32_t topicNumber) {
    vkvframe1_->OpenDocument(fileName, topicName, withTopic, true, topicNumber);
}

void TFormMain::ShowError(const std::string& message) { platform::TellError(message); }
void TFormMain::ShowInfo(const std::string& message) { platform::TellInfo(message); }
void TFormMain::SetNoPersist() { vkvframe1_->Persistence().SetNoPersist(true); }
// Asked from the first showing, before the event loop runs: a close there leaves
// the window half shown and the loop never ends, so it waits for the loop.
void TFormMain::CloseMainWindow() {
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

void TFormMain::closeEvent(QCloseEvent* event) {
    // While a long operation runs the close is ignored and the window stays open.
    if (vkvframe1_->Busy().IsBusy()) {
        event->ignore();
        return;
    }
    // closed_ makes sure the document close and the history save happen only once, even if
    // closeEvent comes again.
    if (!closed_) {
        closed_ = true;
        vkvframe1_->CloseDocumentAndRefresh();
        // After SetNoPersist the history is not saved. A failed save is told but does not stop the
        // close.
        if (!vkvframe1_->Persistence().NoPersist()) {
            try {
                vkvframe1_->SaveHistory();
            } catch (const std::exception& e) {
                platform::TellError(e.what());
            }
        }
    }
    event->accept();
}

std::string TFormMain::RunOpenTextDialog() {
    QFileDialog dialog(this, "Open Text File");
    dialog.setNameFilters({"Text Files (*.txt)", "All Files (*)"});
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Qt's own dialog is shown rather than the desktop's.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (RunFileDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return platform::PathFromQString(dialog.selectedFiles().front());
}

std::string TFormMain::RunOpenDialog(const QString& title, const QStringList& filters, const QString& suffix) {
    QFileDialog dialog(this, title);
    dialog.setNameFilters(filters);
    // A typed name without an extension gets this suffix.
    dialog.setDefaultSuffix(suffix);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (RunFileDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return platform::PathFromQString(dialog.selectedFiles().front());
}

std::string TFormMain::RunSaveVkdDialog(const std::string& folder, const std::string& name) {
    QFileDialog dialog(this, "Select a file name to save notes to");
    dialog.setNameFilters({"Varnook Files (*.varnook)"});
    dialog.setDefaultSuffix("varnook");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The import asks its own overwrite question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The dialog starts in the given folder with the suggested name filled in.
    dialog.setDirectory(platform::PathToQString(folder));
    dialog.selectFile(platform::PathToQString(name));
    if (RunFileDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return platform::PathFromQString(dialog.selectedFiles().front());
}

void TFormMain::vkvframe1mOpenFileClick() {
    const std::string source = RunOpenDialog("Open RTF File", {"RTF Files (*.rtf)"}, "RTF");
    // An empty result means the dialog was cancelled, so nothing is imported.
    if (source.empty()) return;
    ImportTextFile(source, TTextImportCase::IndentedRtf);
}

void TFormMain::ImportOPMLcase6Click() {
    const std::string source = RunOpenDialog("Open OPML File", {"Text Files (*.opml)"}, "OPML");
    if (source.empty()) return;
    ImportTextFile(source, TTextImportCase::Opml);
}

void TFormMain::mImportSntClick() {
    TStickyImport args;
    args.stickyFile = GetStickyNotesFile();
    // When GetStickyNotesFile finds no file, the user picks one instead, and cancelling that ends
    // the command.
    if (args.stickyFile.empty()) {
        // No Sticky Notes program here: the user picks a copied file.
        args.stickyFile = RunOpenDialog("Open Sticky Notes File", {"Sticky Notes Files (*.snt)"}, "snt");
        if (args.stickyFile.empty()) return;
    }
    bool exists = false;
    std::string output;
    GetDefaultStickyOutput(exists, output);
    // The default output's folder becomes the save dialog's starting folder. Without a default
    // output, the user's documents folder is used.
    if (!output.empty()) args.documentsFolder = std::filesystem::path(output).parent_path().string();
    else args.documentsFolder = platform::PathFromQString(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    // The importer asks for the output name through the save dialog, starting from the folder and
    // name it passes.
    args.askOutput = [this](const std::string& folder, const std::string& name) { return RunSaveVkdDialog(folder, name); };
    ImportStickyNotes(args);
}

bool TFormMain::ImportStickyNotes(const TStickyImport& args) {
    // The busy section lasts for the whole import, so the menu bar stays disabled and closing is
    // refused until it ends.
    TBusySection busy(vkvframe1_->Busy());
    return RunStickyNotesImport(*vkvframe1_, args);
}

bool TFormMain::ImportTextFile(const std::string& source, TTextImportCase importCase) {
    TBusySection busy(vkvframe1_->Busy());
    return RunTextImport(*vkvframe1_, source, importCase);
}

void TFormMain::mConvertTextClick(bool namesOnly) {
    const std::string source = RunOpenTextDialog();
    if (source.empty()) return;
    // namesOnly picks case 4, names only, over case 2, indented text, as the menu labels say.
    ImportTextFile(source, namesOnly ? TTextImportCase::IndentedNames : TTextImportCase::IndentedText);
}

void TFormMain::mConvertVNDelimitedLevelsClick() {
    const std::string source = RunOpenTextDialog();
    if (source.empty()) return;
    ImportTextFile(source, TTextImportCase::DelimitedLevels);
}

std::string TFormMain::HelpDocumentPath() const {
    const std::filesystem::path folder = std::filesystem::path(programPath_).parent_path();
    // An installed program finds it among the shared data, a built one beside itself.
    const std::filesystem::path installed = (folder / TESSALY_DATA_FROM_BIN / HelpDocumentName).lexically_normal();
    std::error_code ec;
    if (std::filesystem::is_regular_file(installed, ec)) return installed.string();
    return (folder / HelpDocumentName).string();
}

void TFormMain::HelpTutorialClick() {
    const std::string help = HelpDocumentPath();
    std::error_code ec;
    // A missing help document does nothing, and no error is shown.
    if (std::filesystem::exists(help, ec)) vkvframe1_->OpenDocument(help, "", false, true, 0);
}

void TFormMain::AboutClick() {
    TAboutBox box(this);
    box.exec();
}

// close() goes through closeEvent, so an exit during a long operation is refused like any other
// close.
void TFormMain::ExitClick() { close(); }

QString TFormMain::UpdateCheckAddress(const std::string& version, const std::string& installId) {
    // The arguments fill %1 to %4 in order: host, program code, version text and install id.
    return QString("http://%1/check/version.aspx?pc=%2&vr=%3&did=%4")
        .arg(UpdateCheckHost, ProgramCode, ToQString(version), ToQString(installId));
}

void TFormMain::CheckforUpdates1Click() {
    // The result of the check appears wherever the web address is opened, and nothing is read back
    // here.
    platform::OpenWebAddress(UpdateCheckAddress(common::GetAppFileVersion(), GetInstallId()));
}

}  // namespace app
