#include "app/data_module.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>

#include "platform/codepage.h"

namespace app {

TvkdDataM* vkdDataM = nullptr;

TvkdDataM::TvkdDataM(IJumpTarget& frame, QObject* owner) : QObject(owner), history_(frame) {
    setObjectName("vkdDataM");
    vkdDataM = this;
}

TvkdDataM::~TvkdDataM() {
    EndHourglass();
    if (vkdDataM == this) vkdDataM = nullptr;
}

void TvkdDataM::PushSearchText(const std::string& text, QComboBox* combo) {
    PushSearchText(platform::FromCodePage(text), combo);
}

// The history holds UTF-8, so a query keeps characters the code page lacks.
void TvkdDataM::PushSearchText(QStringView text, QComboBox* combo) {
    const std::string utf8 = text.toString().toStdString();
    searchTexts_.Remove(utf8);
    searchTexts_.Push(utf8);
    if (!combo) return;
    combo->clear();
    for (const std::string& entry : searchTexts_.Entries()) combo->addItem(QString::fromStdString(entry));
    combo->setCurrentIndex(-1);
}

std::string TvkdDataM::ExecuteOpenDialog(QWidget* parent, const QString& title, const QString& initialFolder) {
    QString file = QFileDialog::getOpenFileName(parent, title, initialFolder, QString::fromLatin1(OpenDialogFilter));
    return file.isEmpty() ? std::string() : QFile::encodeName(file).toStdString();
}

void TvkdDataM::BeginHourglass() {
    if (savedCursor_) return;
    const QCursor* current = QGuiApplication::overrideCursor();
    savedCursor_ = current ? *current : QCursor(Qt::ArrowCursor);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void TvkdDataM::EndHourglass() {
    if (!savedCursor_) return;
    QGuiApplication::restoreOverrideCursor();
    savedCursor_.reset();
}

}  // namespace app
