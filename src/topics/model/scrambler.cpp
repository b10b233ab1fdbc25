/*
 * Scrambles password check texts with a byte stream made from a key. KeyHash gives the start
 * value, Scramble XORs each byte with a key byte and a running value, and ScrambleText applies it
 * with the process-wide key in CurrentKey, which MakeCheckText and KeyFromCheckText set from a
 * password through TScrambleKeyScope for one scramble only.
 */
#include "topics/model/scrambler.h"

#include <charconv>
#include <cstring>

#include "common/core/text_utils.h"

namespace topics {

namespace {

using namespace scrambler_settings;

std::string& CurrentKey() {
    static std::string key;
    return key;
}

// Truncating division and a remainder with the dividend's sign, as the key
// values were always computed; 64-bit so that no step can overflow.
int64_t Mod(int64_t a, int64_t m) { return a % m; }

}  // namespace

int32_t KeyHash(std::string_view key) {
    uint32_t h = 1;
    uint32_t p = 1;
    for (unsigned char b : key) {
        // Each byte adds its value plus its 0-based position: bytes 1 and 2 give 1 + 1 + 3 = 5,
        // which the loop below doubles 20 times to 5242880.
        h += static_cast<uint32_t>(b) + p - 1;
        ++p;
    }
    while (static_cast<int32_t>(h) < kThreshold && h != 0) h *= 2;
    return static_cast<int32_t>(h);
}

void Scramble(std::string_view key, uint8_t* data, size_t count) {
    if (key.size() < 3) key = kShortKeyReplacement;
    const int64_t h = KeyHash(key);
    int64_t r = Mod(h / kDivisor - 1, kModulus) + 1;
    const int64_t n = static_cast<int64_t>(count);
    const size_t keyLength = key.size();
    size_t j = 1;
    for (int64_t i = 1; i <= n; ++i) {
        r = Mod(i - n - 2 + r, kModulus) + 1;
        const uint8_t keyByte = j <= keyLength ? static_cast<uint8_t>(key[j - 1]) : 0;
        const uint8_t k = keyByte ^ static_cast<uint8_t>(r & 0xFF);
        uint8_t& byte = data[i - 1];
        // The k sequence depends only on the key and the count, never on the data, so a second
        // call meets the same k: a byte kept because it equalled k is kept again, and any other is
        // XORed back.
        if (k != byte) byte ^= k;
        // j runs from 1 to keyLength+1, so one zero key byte follows each pass over the key.
        j = j > keyLength ? 1 : j + 1;
    }
}

std::string ScrambleText(std::string_view text) {
    std::string copy(text);
    const std::string_view key = CurrentKey().empty() ? kDefaultKey : std::string_view(CurrentKey());
    const size_t n = std::strlen(copy.c_str());
    Scramble(key, reinterpret_cast<uint8_t*>(copy.data()), n);
    return copy;
}

std::string MakeCheckText(std::string_view password, int32_t key) {
    std::string plain = std::string(kMarkerWord) + std::to_string(key);
    TWipeOnExit wipePlain(plain);
    TScrambleKeyScope scope(password);
    std::string check = ScrambleText(plain);
    std::string back = ScrambleText(check);
    TWipeOnExit wipeBack(back);
    if (back != plain) return {};
    return check;
}

std::optional<int32_t> KeyFromCheckText(std::string_view password, std::string_view checkText) {
    std::string plain;
    TWipeOnExit wipePlain(plain);
    {
        TScrambleKeyScope scope(password);
        plain = ScrambleText(checkText);
    }
    if (plain.size() < kMarkerWord.size() + 1 || !common::TextStartsWith(plain, kMarkerWord)) return std::nullopt;
    int32_t value = 0;
    const char* begin = plain.data() + kMarkerWord.size();
    const char* end = plain.data() + plain.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // ptr must reach the end, so any character after the number fails the check.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

void SetScrambleKey(std::string_view key) {
    common::WipeString(CurrentKey());
    CurrentKey().assign(key);
}

void ResetScrambleKey() { common::WipeString(CurrentKey()); }

TWipeOnExit::~TWipeOnExit() { common::WipeString(text_); }

}  // namespace topics
