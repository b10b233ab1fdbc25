#include "app/about_box.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app_constants.h"
#include "common/core/version_text.h"
#include "common/form_placement.h"

namespace app {

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner) {
    setObjectName("AboutBox");
    setWindowTitle(QStringLiteral("About"));
    // The size is fixed, so the labels must fit in 445 by 175 pixels at the fonts set below.
    setFixedSize(445, 175);
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSize(8);
    setFont(arial);

    auto* title = new QLabel(QString::fromUtf8(MainFormCaption), this);
    title->setObjectName("Label1");
    // Each label font is copied from the 8-point Arial base with only its size or weight changed,
    // so every label keeps the same family.
    QFont big = arial;
    big.setPointSize(18);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);

    version_ = new QLabel(QStringLiteral("Application Version ") + QString::fromStdString(common::GetAppFileVersion()), this);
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
    // The stretch takes the spare height, which keeps the labels at the top and the button at the
    // bottom.
    layout->addStretch();
    layout->addWidget(buttons);

    common::CenterDialog(owner, this);
}

}  // namespace app
