/*
 * Tests how the per-user data folder is worked out and how the folder-chooser dialog applies or
 * refuses a choice. The fixture points XDG_DATA_HOME, XDG_CONFIG_HOME and HOME into a temporary
 * folder, sets the company and product names, and snapshots AppData() so each test may change it
 * and TearDown puts it back. Several tests put a plain file where the data home should be, so the
 * folder cannot be created and the code must fall back. The parameterised picker test swaps in a
 * scripted folder picker and message-dialog hook, then restores both before checking the results.
 */
#include "common/special_folders.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include "common/app_data_form.h"
#include "common/msg_dialogs.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

using namespace common;

namespace {

// Points the XDG folders at a private folder and restores the module values.
class SpecialFoldersTest : public testing::Test {
protected:
    // The snapshot is taken before anything changes, so TearDown restores the settings exactly as
    // they were before the test.
    void SetUp() override {
        saved_ = AppData();
        home_ = QString::fromStdString(dir_.path().string());
        setenv("XDG_DATA_HOME", (home_ + "/data").toLocal8Bit().constData(), 1);
        setenv("XDG_CONFIG_HOME", (home_ + "/config").toLocal8Bit().constData(), 1);
        // HOME is saved before it is overwritten because the profile and Documents folders are
        // derived from it.
        savedHome_ = qgetenv("HOME");
        setenv("HOME", home_.toLocal8Bit().constData(), 1);
        // These names become the two folder levels under the data home, for example
        // <home>/data/<company>/<product>.
        SetCompanyInfo("Corvelle", "Tessaly");
        // Each test starts from a known flag and an empty stored folder, so results depend only on
        // what the test itself sets.
        AppData().alwaysUseWindowsDefault = true;
        AppData().folderSetting.clear();
    }
    // The XDG variables are removed, while HOME gets back the value saved in SetUp.
    void TearDown() override {
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
        setenv("HOME", savedHome_.constData(), 1);
        AppData() = saved_;
    }

    // Constructed before SetUp runs, so its path is ready when home_ is built from it.
    testing_support::TempDir dir_;
    // The temporary folder as a QString, used to build every expected path.
    QString home_;
    AppDataSettings saved_;
    QByteArray savedHome_;
};

}  // namespace

// The data folder is the data home, then company and product, with a trailing slash, and asking
// for it creates it. sfAppData gives the bare data home without a slash.
TEST_F(SpecialFoldersTest, DataFolderIsDataHomeCompanyProductAndIsCreated) {
    const QString folder = GetDataFolder();
    EXPECT_EQ(folder, home_ + "/data/Corvelle/Tessaly/");
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_EQ(GetDataFilePath("Tessaly.ini"), home_ + "/data/Corvelle/Tessaly/Tessaly.ini");
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::sfAppData), home_ + "/data");
}

// The data home is a plain file, so nothing can be created under it and the file path falls back
// to the application's own folder.
TEST_F(SpecialFoldersTest, NoDataHomeFallsBackToTheProgramFolder) {
    // A file where the data home should be: it cannot be created.
    testing_support::WriteFileBytes(dir_.path() / "blocked", "");
    setenv("XDG_DATA_HOME", (home_ + "/blocked").toLocal8Bit().constData(), 1);
    EXPECT_EQ(GetDataFilePath("Tessaly.ini"), QCoreApplication::applicationDirPath() + "/Tessaly.ini");
}

// An empty setting gives the kUseWinDefault marker and the resolved default without a trailing
// slash. An existing folder is used as given. A missing folder rewrites the setting itself to the
// application folder, and the folder follows it.
TEST_F(SpecialFoldersTest, ResolveAppDataFolder) {
    QString setting, folder;
    ResolveAppDataFolder(setting, folder);
    EXPECT_EQ(setting, QString(kUseWinDefault));
    EXPECT_EQ(folder, home_ + "/data/Corvelle/Tessaly");

    setting = home_;
    ResolveAppDataFolder(setting, folder);
    EXPECT_EQ(folder, home_);

    setting = home_ + "/missing";
    ResolveAppDataFolder(setting, folder);
    EXPECT_EQ(setting, QCoreApplication::applicationDirPath());
    EXPECT_EQ(folder, setting);
}

// 11 and -1 lie outside the folder table, and sfFavorites has no Linux counterpart, so all three
// give an empty string. Index 4 maps to HOME/Documents and creates it, and sfProfile is HOME
// itself.
TEST_F(SpecialFoldersTest, IndexOutsideTheTableAndFoldersWithoutLinuxMeaningAreEmpty) {
    EXPECT_TRUE(GetSpecialFolder(11).isEmpty());
    EXPECT_TRUE(GetSpecialFolder(-1).isEmpty());
    EXPECT_TRUE(GetSpecialFolder(TSpecialFolder::sfFavorites).isEmpty());
    EXPECT_EQ(GetSpecialFolder(4), home_ + "/Documents");
    EXPECT_TRUE(QDir(home_ + "/Documents").exists());
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::sfProfile), home_);
    EXPECT_TRUE(BrowseForFolder(nullptr, "Select folder", TSpecialFolder::sfProfile, {}).isEmpty());
}

// The form reads folderSetting when it is constructed: the kUseWinDefault marker checks the box
// and shows the resolved default. Unchecking it, typing a path and pressing OK stores that path
// and accepts the dialog.
TEST_F(SpecialFoldersTest, ChooserShowsTheFolderAndAppliesTheChoice) {
    AppData().folderSetting = kUseWinDefault;
    TAppDataForm form;
    EXPECT_EQ(form.windowTitle(), "Folder to Use for the User History Files");
    EXPECT_TRUE(form.ckUseDefault->isChecked());
    EXPECT_EQ(form.edappDataFolder->text(), home_ + "/data/Corvelle/Tessaly");

    form.ckUseDefault->setChecked(false);
    form.edappDataFolder->setText(home_);
    form.btOk->click();
    EXPECT_EQ(AppData().folderSetting, home_);
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

// The data home is blocked only after the form is built, so the form opens normally. The later
// click then finds no default: the box is unchecked again, a message is shown, and the edit keeps
// its path.
TEST_F(SpecialFoldersTest, ChooserRefusesTheDefaultWhenThereIsNone) {
    testing_support::ScriptedUi ui;
    AppData().folderSetting = home_;
    TAppDataForm form;
    ASSERT_FALSE(form.ckUseDefault->isChecked());
    testing_support::WriteFileBytes(dir_.path() / "blocked", "");
    setenv("XDG_DATA_HOME", (home_ + "/blocked").toLocal8Bit().constData(), 1);
    form.ckUseDefault->click();
    EXPECT_FALSE(form.ckUseDefault->isChecked());
    EXPECT_TRUE(ui.ToldContains("does not seem to have a folder for application specific data"));
    EXPECT_EQ(form.edappDataFolder->text(), home_);
}

namespace {

// goesIntoTheEdit says whether the picked path must replace the edit text, and told whether
// exactly one message box is expected.
struct PickCase {
    const char* name;
    const char* picked;  // relative to the test folder; nullptr: the user cancels
    bool goesIntoTheEdit;
    bool told;
};

// Derives from the fixture so each pick runs with the redirected folders and restored settings.
class FolderPickTest : public SpecialFoldersTest, public testing::WithParamInterface<PickCase> {};

}  // namespace

// "Select another folder..." takes a folder only when the picked name leads back to one.
TEST_P(FolderPickTest, ChosenNameMustBeAFolder) {
    const PickCase& c = GetParam();
    QDir(home_).mkpath("chosen");
    testing_support::WriteFileBytes(dir_.path() / "file.txt", "");
    QString startSeen;
    // The picker records the folder it was started from and returns the picked path, or an empty
    // string to act as a cancel.
    const TFolderPicker previousPicker = SetFolderPicker([&](QWidget*, const QString& title, const QString& start) {
        EXPECT_EQ(title, "Select folder");
        startSeen = start;
        return c.picked ? home_ + "/" + QString::fromUtf8(c.picked) : QString();
    });
    std::vector<QString> notices;
    // Every dialog is accepted at once so none blocks the test, and message-box texts are
    // collected for the checks below.
    const TMsgDialogHook previousHook = SetMsgDialogHook([&](QDialog& dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) notices.push_back(box->text());
        dialog.accept();
    });

    AppData().folderSetting = kUseWinDefault;
    TAppDataForm form;
    const QString before = form.edappDataFolder->text();
    form.btSelectAnotherAppDataFolder->click();
    // Both hooks are restored right after the click, before any ASSERT below could end the test
    // early and leave them in place for later tests.
    SetFolderPicker(previousPicker);
    SetMsgDialogHook(previousHook);

    // The picker must start from the folder the edit showed before the click.
    EXPECT_EQ(startSeen, before);
    EXPECT_EQ(form.edappDataFolder->text(), c.goesIntoTheEdit ? home_ + "/" + c.picked : before);
    // A successful pick unchecks the default box. Otherwise it stays checked, as the
    // kUseWinDefault setting left it.
    EXPECT_EQ(form.ckUseDefault->isChecked(), !c.goesIntoTheEdit);
    if (c.told) {
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0], "This folder can not be selected as it uses different character set. Such names can only "
                              "be used if you are running native Windows in that language.");
    } else {
        EXPECT_TRUE(notices.empty());
    }
}

// An existing folder is taken silently. A name that leads to no folder and a plain file are both
// refused with the same message. Cancelling changes nothing and shows nothing. The last argument
// names each test after PickCase::name.
INSTANTIATE_TEST_SUITE_P(Picks, FolderPickTest,
                         testing::Values(PickCase{"Folder", "chosen", true, false},
                                         PickCase{"NameThatLeadsNowhere", "chos\xEF\xBF\xBDn", false, true},
                                         PickCase{"AFileNotAFolder", "file.txt", false, true},
                                         PickCase{"Cancelled", nullptr, false, false}),
                         [](const testing::TestParamInfo<PickCase>& info) { return std::string(info.param.name); });
