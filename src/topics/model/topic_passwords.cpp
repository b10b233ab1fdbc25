// Document passwords: the check text in the window options (record 103) that the
// right password turns back into the marker word and the store's key, the hint,
// and setting, changing, unlocking and removing the protection.
#include <optional>

#include "common/core/text_utils.h"
#include "platform/core/codepage.h"
#include "platform/core/ui_port.h"
#include "store/compress.h"
#include "store/kw_list.h"
#include "topics/model/extra_option_values.h"
#include "topics/model/scrambler.h"
#include "topics/model/topic_list.h"

namespace topics {

void TVTTopicList::RequirePasswordActive() const {
    if (!open_ || !store_) throw ETopicEncryption("Internal Error: Inactive file");
}

bool TVTTopicList::KeyIsSet() const { return open_ && store_ && store_->Key() != 0; }

bool TVTTopicList::HasPassword() {
    RequirePasswordActive();
    if (isprotectedFile) return true;
    // A check text stored beside a pending key belongs to a first password whose
    // setting did not complete: the key still opens the document.
    isprotectedFile = !GetWinOptions()->GetWinW().empty() && PendingKey() == 0;
    return isprotectedFile;
}

// Asked before the password is: options the file lacks are not made here.
int32_t TVTTopicList::PendingKey() {
    try {
        return store_->ObjectExists(store::kRecExtraOptions) ? GetExtraInt(extra_keys::PendingKey) : 0;
    } catch (const std::exception& e) {
        // Damaged options hold no key to read; their damage is told with the defaults.
        if (!store::IsStoredDamage(e)) throw;
        return 0;
    }
}

void TVTTopicList::SetPendingKey(int32_t key) {
    auto options = GetExtraOptions();
    if (key == 0) options->SetValue(extra_keys::PendingKey, "");
    else options->SetInt(extra_keys::PendingKey, key);
    options->Save();
}

std::string TVTTopicList::GetPasswordHint() {
    RequirePasswordActive();
    return GetWinOptions()->GetWinH();
}

void TVTTopicList::SetPassword(const std::string& password, int32_t key, const std::string& hint) {
    RequirePasswordActive();
    RequireWritable();
    auto options = GetWinOptions();
    if (password.empty()) {
        options->SetWinW("");
        options->SetWinH("");
        options->Save();
        isprotectedFile = false;
        return;
    }
    std::string check = MakeCheckText(password, key);
    if (check.empty()) throw ETopicEncryption("Internal Error: pw setting");
    options->SetWinW(check);
    options->SetWinH(hint);
    options->Save();
    // Only with the check text stored may the key leave plain view: that puts the
    // protection in force.
    if (PendingKey() != 0) SetPendingKey(0);
    isprotectedFile = true;
}

bool TVTTopicList::CheckPassword(const std::string& password, int32_t& key) {
    RequirePasswordActive();
    key = 0;
    const std::optional<int32_t> found = KeyFromCheckText(password, GetWinOptions()->GetWinW());
    if (!found) return false;
    key = *found;
    return true;
}

void TVTTopicList::RewriteAllTexts() {
    int fill = 0;
    const store::KWListPtr texts = store_->ListGroup(store::kGroupText, fill);
    const int total = texts->Count();
    // A text that the key in force cannot read is damage here, not a reason to
    // ask for a password in the middle of the rewrite.
    auto keyNeeded = std::exchange(store_->OnKeyNeeded, nullptr);
    BeginBusy();
    try {
        for (int i = 0; i < total; ++i) {
            auto text = store_->GetObject<store::TNvListData>(texts->Get(i));
            if (text) text->Save();
            ReportProgress(i + 1, total);
        }
    } catch (...) {
        EndBusy();
        store_->OnKeyNeeded = std::move(keyNeeded);
        throw;
    }
    EndBusy();
    store_->OnKeyNeeded = std::move(keyNeeded);
}

bool TVTTopicList::ChangePassword(const std::string& newPassword, const std::string& oldPassword,
                                  const std::string& hint) {
    RequirePasswordActive();
    store_->AltKey = 0;
    if (!HasPassword()) {
        if (!oldPassword.empty()) throw ETopicEncryption("Internal Error: oldpw given");
        // The key of a first password that failed part-way: the texts it rewrote
        // need it, so the next attempt goes on with it.
        int32_t key = PendingKey();
        if (store_->Key() != 0 && store_->Key() != key) throw ETopicEncryption("Internal Error: inconsistent state");
        // A key drawn for an empty password would be recorded nowhere.
        if (newPassword.empty()) return false;
        RequireWritable();
        // Departs from writing the check text first: until every text is
        // rewritten under the key, the key waits in the clear and the document
        // opens without a password, so a failure on the way leaves it as it was.
        if (key == 0) {
            key = store::NewScrambleKey();
            SetPendingKey(key);
        }
        store_->SetKeepProtected(true);
        store_->SetKey(key);
        // Texts written before the password would stay readable without it.
        RewriteAllTexts();
        SetPassword(newPassword, key, hint);
        return true;
    }
    int32_t key = 0;
    if (!newPassword.empty()) {
        if (!oldPassword.empty()) {
            RequireWritable();
            if (!CheckPassword(oldPassword, key)) return false;
            SetPassword(newPassword, key, hint);
            return true;
        }
        if (!CheckPassword(newPassword, key)) return false;
        if (store_->Key() != 0) throw ETopicEncryption("Internal Error: pw already in use");
        store_->SetKey(key);
        return true;
    }
    RequireWritable();
    if (!CheckPassword(oldPassword, key)) return false;
    // Texts are read with the old key and written without one; the check text
    // goes only when every text is readable without the password.
    store_->AltKey = key;
    store_->SetKey(0);
    try {
        RewriteAllTexts();
    } catch (...) {
        store_->SetKey(key);
        store_->AltKey = 0;
        throw;
    }
    SetPassword("", 0, "");
    store_->SetKeepProtected(false);
    return true;
}

bool TVTTopicList::RequestPassword() {
    if (!HasPassword()) {
        // Texts a failed first password rewrote read with the key it left.
        const int32_t pending = PendingKey();
        if (pending == 0 || store_->Key() != 0) return false;
        store_->SetKey(pending);
        return true;
    }
    const std::string hint = platform::CodePageToUtf8(GetPasswordHint());
    for (;;) {
        std::optional<std::string> answer = platform::Ui().AskPassword(fileNameforCaption(), hint);
        if (!answer) return false;
        std::string password = platform::Utf8ToCodePage(*answer);
        common::WipeString(*answer);
        TWipeOnExit wipe(password);
        if (!password.empty() && ChangePassword(password, "", "")) return true;
    }
}

}  // namespace topics
