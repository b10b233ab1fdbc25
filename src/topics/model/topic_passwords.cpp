// Document passwords: the check text in the window options (record 103) that the
// right password turns back into the marker word and the store's key, the hint,
// and setting, changing, unlocking and removing the protection.
#include <charconv>
#include <optional>

#include "common/core/text_utils.h"
#include "platform/core/codepage.h"
#include "platform/core/ui_port.h"
#include "store/compress.h"
#include "store/kw_list.h"
#include "topics/model/scrambler.h"
#include "topics/model/topic_list.h"

namespace topics {

namespace {

// Wipes a string holding a password (or what a password gave) on every way out.
class TWipeOnExit {
public:
    explicit TWipeOnExit(std::string& text) : text_(text) {}
    ~TWipeOnExit() { common::WipeString(text_); }
    TWipeOnExit(const TWipeOnExit&) = delete;
    TWipeOnExit& operator=(const TWipeOnExit&) = delete;

private:
    std::string& text_;
};

// A whole decimal Integer, nothing before or after it.
std::optional<int32_t> DecimalKey(std::string_view text) {
    int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

}  // namespace

void TVTTopicList::RequirePasswordActive() const {
    if (!open_ || !store_) throw ETopicEncryption("Internal Error: Inactive file");
}

bool TVTTopicList::KeyIsSet() const { return open_ && store_ && store_->Key() != 0; }

bool TVTTopicList::HasPassword() {
    RequirePasswordActive();
    if (isprotectedFile) return true;
    isprotectedFile = !GetWinOptions()->GetWinW().empty();
    return isprotectedFile;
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
    std::string plain = std::string(scrambler_settings::kMarkerWord) + std::to_string(key);
    TWipeOnExit wipePlain(plain);
    std::string check;
    {
        TScrambleKeyScope scope(password);
        check = ScrambleText(plain);
        std::string back = ScrambleText(check);
        TWipeOnExit wipeBack(back);
        if (back != plain) throw ETopicEncryption("Internal Error: pw setting");
    }
    options->SetWinW(check);
    options->SetWinH(hint);
    options->Save();
    isprotectedFile = true;
}

bool TVTTopicList::CheckPassword(const std::string& password, int32_t& key) {
    RequirePasswordActive();
    key = 0;
    const std::string check = GetWinOptions()->GetWinW();
    std::string plain;
    TWipeOnExit wipePlain(plain);
    {
        TScrambleKeyScope scope(password);
        plain = ScrambleText(check);
    }
    const std::string_view marker = scrambler_settings::kMarkerWord;
    if (plain.size() < marker.size() + 1 || !common::TextStartsWith(plain, marker)) return false;
    const std::optional<int32_t> value = DecimalKey(std::string_view(plain).substr(marker.size()));
    if (!value) return false;
    key = *value;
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
        if (store_->Key() != 0) throw ETopicEncryption("Internal Error: inconsistent state");
        // A key drawn for an empty password would be recorded nowhere.
        if (newPassword.empty()) return false;
        RequireWritable();
        const int32_t key = store::NewScrambleKey();
        SetPassword(newPassword, key, hint);
        store_->SetKeepProtected(true);
        store_->SetKey(key);
        // Texts written before the password would stay readable without it.
        RewriteAllTexts();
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
    if (!HasPassword()) return false;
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
