#include "app/about_box.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/vkd_defs.h"

namespace app {

std::string VersionText(std::string_view version) {
    std::string text(version);
    while (std::count(text.begin(), text.end(), '.') >= 2 && text.size() >= 2 &&
           text.compare(text.size() - 2, 2, ".0") == 0) {
        text.resize(text.size() - 2);
    }
    return text;
}

std::string GetAppFileVersion() { return VersionText(TESSALY_VERSION); }

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner) {
    setObjectName("AboutBox");
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(445, 175);
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSize(8);
    setFont(arial);

    auto* title = new QLabel(QString::fromUtf8(MainFormCaption), this);
    title->setObjectName("Label1");
    QFont big = arial;
    big.setPointSize(18);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);

    version_ = new QLabel(QStringLiteral("Application Version ") + QString::fromStdString(GetAppFileVersion()), this);
    version_->setObjectName("Version");
    QFont bold = arial;
    bold.setPointSize(10);
    bold.setBold(true);
    version_->setFont(bold);
    version_->setAlignment(Qt::AlignCenter);

    copyright_ = new QLabel(QString::fromUtf8(CopyrightLine), this);
    copyright_->setObjectName("Copyright");
    copyright_->setAlignment(Qt::AlignCenter);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setObjectName("BitBtn1");
    buttons->setCenterButtons(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(version_);
    layout->addWidget(copyright_);
    layout->addStretch();
    layout->addWidget(buttons);

    if (QWidget* over = owner ? owner->window() : nullptr) {
        move(over->geometry().center() - QPoint(width() / 2, height() / 2));
    }
}

}  // namespace app
