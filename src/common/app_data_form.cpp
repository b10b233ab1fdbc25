/*
 * Shows where the per-user files live and lets the user pick the system default, pick a browsed
 * folder, or cancel. The constructor resolves the stored setting into a folder for display. The
 * checkbox and browse handlers only change what the dialog shows, and AppData().folderSetting is
 * written only by Apply, so Cancel leaves it untouched.
 */
#include "common/app_data_form.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "common/form_placement.h"
#include "common/special_folders.h"
#include "platform/core/ui_port.h"

namespace common {

TAppDataForm::TAppDataForm(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("AppDataForm"));
    setWindowTitle(QStringLiteral("Folder to Use for the User History Files"));
    msg = new QLabel(AppData().dialogText, this);
    msg->setWordWrap(true);
    Label2 = new QLabel(QStringLiteral("&Folder currently used for the above stuff:"), this);
    edappDataFolder = new QLineEdit(this);
    edappDataFolder->setReadOnly(true);
    Label2->setBuddy(edappDataFolder);
    ckUseDefault = new QCheckBox(QStringLiteral("Always &use the folder suggested by Windows for this purpose"), this);
    btSelectAnotherAppDataFolder = new QPushButton(QStringLiteral("&Select another folder..."), this);
    btOk = new QPushButton(QStringLiteral("&Apply"), this);
    btOk->setDefault(true);
    BitBtn1 = new QPushButton(QStringLiteral("Cancel"), this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btSelectAnotherAppDataFolder);
    buttons->addStretch();
    buttons->addWidget(btOk);
    buttons->addWidget(BitBtn1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(msg);
    layout->addWidget(Label2);
    layout->addWidget(edappDataFolder);
    layout->addWidget(ckUseDefault);
    layout->addLayout(buttons);
    resize(411, 212);

    // ResolveAppDataFolder fills folder from setting. The box starts checked when the stored
    // setting equals kUseWinDefault in any letter case.
    QString setting = AppData().folderSetting, folder;
    ResolveAppDataFolder(setting, folder);
    edappDataFolder->setText(folder);
    {
        const QSignalBlocker quiet(ckUseDefault);
        ckUseDefault->setChecked(setting.compare(QLatin1String(kUseWinDefault), Qt::CaseInsensitive) == 0);
    }
    connect(ckUseDefault, &QCheckBox::clicked, this, &TAppDataForm::ckUseDefaultClick);
    connect(btSelectAnotherAppDataFolder, &QPushButton::clicked, this, &TAppDataForm::btSelectAnotherAppDataFolderClick);
    connect(btOk, &QPushButton::clicked, this, &TAppDataForm::btOkClick);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    CenterDialog(owner, this);
}

void TAppDataForm::ckUseDefaultClick() {
    if (!ckUseDefault->isChecked()) return;
    QString setting = QLatin1String(kUseWinDefault), folder;
    ResolveAppDataFolder(setting, folder);
    // Resolving can change the setting away from kUseWinDefault; the box is then unchecked with
    // its signals blocked, and the shown folder stays as it was.
    if (setting.compare(QLatin1String(kUseWinDefault), Qt::CaseInsensitive) != 0) {
        platform::TellError(
            "On this system, Windows does not seem to have a folder for application specific data. Hence, the "
            "program folder will be used unless you specify another folder.");
        const QSignalBlocker quiet(ckUseDefault);
        ckUseDefault->setChecked(false);
        return;
    }
    edappDataFolder->setText(folder);
}

void TAppDataForm::btSelectAnotherAppDataFolderClick() {
    const QString chosen = BrowseForFolder(this, QStringLiteral("Select folder"), TSpecialFolder::sfDrives,
                                           edappDataFolder->text());
    // An empty result leaves the field and the box unchanged. Otherwise the box is cleared so that
    // Apply stores the chosen path.
    if (chosen.isEmpty()) return;
    edappDataFolder->setText(chosen);
    ckUseDefault->setChecked(false);
}

void TAppDataForm::btOkClick() {
    // With the box unchecked this stores whatever path is shown. After the box is merely
    // unchecked, that is the resolved default folder, now stored as an explicit path.
    AppData().folderSetting = ckUseDefault->isChecked() ? QString::fromLatin1(kUseWinDefault) : edappDataFolder->text();
    accept();
}

}  // namespace common
