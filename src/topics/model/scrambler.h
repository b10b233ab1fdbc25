#pragma once
// The text scrambler of password check texts. A check text is the marker word
// followed by the document's key in decimal, scrambled with the password; the
// same routine with the same password gives it back.
//
// Every protected document written by this program depends on the fixed values
// below: changing any of them makes the check texts of existing documents
// unreadable (their passwords are then refused). Passwords and texts are bytes
// in the document code page (Windows-1252), always read as unsigned bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace topics {

namespace scrambler_settings {
// Used whenever no scramble key is set.
inline constexpr std::string_view kDefaultKey = "Tessaly~Lock";
// Used instead of any key shorter than three characters.
inline constexpr std::string_view kShortKeyReplacement = "739";
// Begins every plain check text.
inline constexpr std::string_view kMarkerWord = "TSLYK";
// Divisor, modulus (the running value stays in 1..M) and threshold of the key hash.
inline constexpr int32_t kDivisor = 97;
inline constexpr int32_t kModulus = 251;
inline constexpr int32_t kThreshold = 3000000;
}  // namespace scrambler_settings

static_assert(scrambler_settings::kDefaultKey.size() == 12);
static_assert(scrambler_settings::kShortKeyReplacement.size() == 3);
static_assert(scrambler_settings::kMarkerWord.size() == 5);
static_assert(scrambler_settings::kModulus < 256);

// The key's start value. Sums and doublings wrap as a 32-bit integer; a value
// that wraps to 0 stays 0 (doubling it would never reach the threshold).
int32_t KeyHash(std::string_view key);

// Scrambles the bytes in place with `key`; the same call restores them. A byte
// that would become zero is kept, so no zero byte appears where there was none.
void Scramble(std::string_view key, uint8_t* data, size_t count);

// The text scrambled with the current key (the default key when none is set),
// up to its first zero byte; bytes after it are kept as they are.
std::string ScrambleText(std::string_view text);

// The stored check text of a document key under a password; empty when the
// scrambler would not give the plain form back.
std::string MakeCheckText(std::string_view password, int32_t key);
// The key a check text holds under a password: the marker word (any case) and a
// whole decimal Integer after it; nullopt for a wrong password.
std::optional<int32_t> KeyFromCheckText(std::string_view password, std::string_view checkText);

// The process-wide scramble key. Set it only through TScrambleKeyScope, so that
// it is back to the default (and its bytes wiped) on every way out.
void SetScrambleKey(std::string_view key);
void ResetScrambleKey();

// Wipes a string holding a password (or what a password gave) on every way out.
class TWipeOnExit {
public:
    explicit TWipeOnExit(std::string& text) : text_(text) {}
    ~TWipeOnExit();
    TWipeOnExit(const TWipeOnExit&) = delete;
    TWipeOnExit& operator=(const TWipeOnExit&) = delete;

private:
    std::string& text_;
};

class TScrambleKeyScope {
public:
    explicit TScrambleKeyScope(std::string_view key) { SetScrambleKey(key); }
    ~TScrambleKeyScope() { ResetScrambleKey(); }
    TScrambleKeyScope(const TScrambleKeyScope&) = delete;
    TScrambleKeyScope& operator=(const TScrambleKeyScope&) = delete;
};

}  // namespace topics
