#pragma once
// Small helpers on editing widgets.
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;

namespace common {

// Overwrites the edit's text with as many '.' as it has, then empties it.
void WipeEditText(QLineEdit* edit);

// Fills the combo box with `entries` (UTF-8, in order). keepText: nothing is
// selected and the edit text stays; otherwise the first entry is selected.
void FillCombo(QComboBox* combo, const std::vector<std::string>& entries, bool keepText);

}  // namespace common
