/*
 * Helpers for Qt editing widgets: one empties a line edit by first overwriting its text with dots,
 * and the other refills a combo box while either keeping its edit text or selecting the first
 * entry.
 */
#include "common/widget_text.h"

#include <QComboBox>
#include <QLineEdit>

namespace common {

void WipeEditText(QLineEdit* edit) {
    edit->setText(QString(edit->text().size(), QLatin1Char('.')));
    edit->setText(QString());  // unlike clear(), leaves nothing to undo
}

void FillCombo(QComboBox* combo, const std::vector<std::string>& entries, bool keepText) {
    // Saved before the list is cleared so that it can be put back into the edit field afterwards.
    const QString text = combo->currentText();
    combo->setUpdatesEnabled(false);
    combo->clear();
    for (const std::string& entry : entries) combo->addItem(QString::fromStdString(entry));
    combo->setUpdatesEnabled(true);
    if (keepText || entries.empty()) {
        combo->setCurrentIndex(-1);
        if (combo->isEditable()) combo->setEditText(text);
    } else {
        combo->setCurrentIndex(0);
    }
}

}  // namespace common
