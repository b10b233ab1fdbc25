/*
 * Byte-oriented text helpers for Windows-1252 strings. They cover trimming, two kinds of case
 * folding (ASCII and locale), splitting on delimiter sets, digit checks, bounded copying, wiping,
 * and hex encoding and decoding. The ASCII and locale comparisons share one shape: equal lengths,
 * then byte-by-byte comparison of the folded bytes.
 */
#include "common/core/text_utils.h"

#include <cstring>

namespace common {

std::string_view TrimmedView(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
    return text.substr(b, e - b);
}

std::string Trim(std::string_view text) { return std::string(TrimmedView(text)); }

// Adding 32 maps 'A'..'Z' onto 'a'..'z'; every other byte is returned unchanged.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string AsciiLowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
    // Different lengths can never match, so the loop only runs over strings of equal size.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

bool AsciiStartsWithNoCase(std::string_view text, std::string_view prefix) {
    return prefix.size() <= text.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}

unsigned char LocaleLower(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    // The upper-case block maps 32 bytes down, for example 0xC0 to 0xE0; 0xD7 is excluded because
    // it has no case partner.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    switch (c) {
    case 0x8A: return 0x9A;  // Š
    case 0x8C: return 0x9C;  // Œ
    case 0x8E: return 0x9E;  // Ž
    case 0x9F: return 0xFF;  // Ÿ
    default: return c;
    }
}

bool SameTextLocale(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LocaleLower(static_cast<unsigned char>(a[i])) != LocaleLower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool TextStartsWith(std::string_view text, std::string_view prefix) {
    return prefix.size() <= text.size() && SameTextLocale(text.substr(0, prefix.size()), prefix);
}

std::vector<std::string> SplitString(std::string_view text, std::string_view delimiters) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (true) {
        while (i < text.size() && delimiters.find(text[i]) != std::string_view::npos) ++i;
        if (i >= text.size()) break;
        size_t end = i;
        while (end < text.size() && delimiters.find(text[end]) == std::string_view::npos) ++end;
        parts.emplace_back(text.substr(i, end - i));
        i = end;
    }
    return parts;
}

bool IsAllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string TruncateTo4096(std::string_view text) { return std::string(text.substr(0, 4096)); }

void CopyStrToBuffer(std::span<char> buffer, size_t maxLen, std::string_view text) {
    // For example, with maxLen 10 and a 15-byte text, 11 bytes are copied; the buffer size then
    // caps n again.
    size_t n = text.size() > maxLen ? maxLen + 1 : text.size();
    if (n > buffer.size()) n = buffer.size();
    std::memcpy(buffer.data(), text.data(), n);
}

void WipeString(std::string& text) {
    // volatile so that the stores are not dropped as dead before clear().
    volatile char* p = text.data();
    // Only size() bytes are zeroed; any spare capacity beyond them is left as it is.
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

std::string BytesToHex(std::span<const uint8_t> bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        // The high nibble comes first: 0xAB gives "ab".
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool HexToBytes(std::string_view text, std::span<uint8_t> out) {
    size_t written = 0;
    for (size_t i = 0; i < text.size(); i += 2) {
        // An odd-length text returns false on its lone last character, after the earlier pairs
        // have already been written to out.
        if (i + 1 >= text.size()) return false;
        const int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
        // Digit validity is checked before room in out, so an invalid pair throws even where the
        // text is longer than out.
        if (hi < 0 || lo < 0) {
            throw EConvertError("'" + std::string(text.substr(i, 2)) + "' is not a valid hexadecimal number");
        }
        if (written == out.size()) return false;
        // For example, "0aFF" into a 2-byte span gives {0x0A, 0xFF} and returns true.
        out[written++] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return written == out.size();
}

}  // namespace common
