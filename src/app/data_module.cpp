#include "app/data_module.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>

#include "platform/codepage.h"

namespace app {

TvkdDataM* vkdDataM = nullptr;

namespace {
TFileDialogRunner fileDialogRunner;
}  // namespace

TFileDialogRunner SetFileDialogRunner(TFileDialogRunner runner) {
    std::swap(fileDialogRunner, runner);
    return runner;
}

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
    QFileDialog dialog(parent, title, initialFolder, QString::fromLatin1(OpenDialogFilter));
    dialog.setObjectName("OpenDialog");
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const int result = fileDialogRunner ? fileDialogRunner(dialog) : dialog.exec();
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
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
