/*
 * Builds the page-number dialog: a spin box starting at 1 above OK and Cancel buttons, with OK as
 * the default so Enter accepts. The buttons close the dialog through accept and reject, after
 * which the caller reads PageNum. The spin box keeps QSpinBox's default maximum of 99 unless a
 * caller raises it.
 */
#include "viewer/go_page_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "common/app_color.h"

namespace viewer {

TGoPageForm::TGoPageForm(QWidget* owner) : QDialog(owner) {
    setObjectName("GoPageForm");
    new common::TMyAppColor(this);
    setWindowTitle("Go to Page Number");
    auto* layout = new QVBoxLayout(this);
    PageNum = new QSpinBox(this);
    PageNum->setObjectName("PageNum");
    PageNum->setMinimum(1);
    PageNum->setValue(1);
    layout->addWidget(PageNum);
    auto* buttons = new QHBoxLayout;
    OKBtn = new QPushButton("OK", this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setObjectName("CancelBtn");
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace viewer
