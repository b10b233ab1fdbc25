/*
 * Decides a source's encoding from its BOM or, without one, from whether its bytes hold valid
 * UTF-8 above 127. It then decodes each character and maps it to Windows-1252 through ToCodePage.
 * An invalid sequence or a character outside the code page becomes one '?'.
 */
#include "app/text_source.h"

#include <array>
#include <cstdint>

namespace app {
namespace {

// Unicode of the Windows-1252 bytes 0x80-0x9F; the five unassigned bytes map to
// the C1 control of the same value, as the system's own conversion does.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char ToCodePage(char32_t c) {
    // Code points below 0x80 and 0xA0-0xFF have the same value in Windows-1252; the rest are
    // looked up in kHigh, so U+20AC at index 0 becomes byte 0x80.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == c) return static_cast<char>(0x80 + i);
    }
    return '?';
}

// Decodes one UTF-8 sequence at pos; false for an invalid one (pos then skips one byte).
bool NextUtf8(std::string_view s, size_t& pos, char32_t& out) {
    auto b = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    uint8_t lead = b(pos);
    // The lead byte gives the length: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a lone
    // continuation byte or 0xF8-0xFF gives 0.
    size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || pos + len > s.size()) {
        ++pos;
        return false;
    }
    char32_t c = len == 1 ? lead : len == 2 ? (lead & 0x1F) : len == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (size_t i = 1; i < len; ++i) {
        if ((b(pos + i) & 0xC0) != 0x80) {
            ++pos;
            return false;
        }
        // "é" is C3 A9: the lead gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        c = (c << 6) | (b(pos + i) & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (C0 80 would give 0, below kMin[2] = 0x80), values past U+10FFFF and
    // surrogates.
    if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return false;
    }
    pos += len;
    out = c;
    return true;
}

std::string FromUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t pos = 0;
    while (pos < s.size()) {
        char32_t c = 0;
        out += NextUtf8(s, pos, c) ? ToCodePage(c) : '?';
    }
    return out;
}

std::string FromUtf16(std::string_view s, bool bigEndian) {
    std::string out;
    out.reserve(s.size() / 2);
    auto unit = [&](size_t i) -> char16_t {
        // Little-endian puts the high byte second: bytes 41 00 give 0x0041.
        auto hi = static_cast<uint8_t>(s[bigEndian ? i : i + 1]);
        auto lo = static_cast<uint8_t>(s[bigEndian ? i + 1 : i]);
        return static_cast<char16_t>(hi << 8 | lo);
    };
    size_t i = 0;
    while (i + 1 < s.size()) {
        char16_t u = unit(i);
        i += 2;
        // A high surrogate with a unit after it yields one '?'; that unit is consumed only when it
        // is a low surrogate, else it is decoded next on its own.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size()) {
            char16_t low = unit(i);
            if (low >= 0xDC00 && low <= 0xDFFF) i += 2;  // one character beyond the code page
            out += '?';
            continue;
        }
        // A lone surrogate is in neither range of ToCodePage nor in kHigh, so it also becomes '?'.
        out += ToCodePage(u);
    }
    if (i < s.size()) out += '?';  // an odd last byte is half a character
    return out;
}

bool IsUtf8WithHighBytes(std::string_view s) {
    bool high = false;
    size_t pos = 0;
    while (pos < s.size()) {
        // ASCII bytes are skipped; the first invalid sequence makes the whole text code page.
        if (static_cast<uint8_t>(s[pos]) < 0x80) {
            ++pos;
            continue;
        }
        char32_t c = 0;
        if (!NextUtf8(s, pos, c)) return false;
        high = true;
    }
    // All-ASCII text answers false, and it reads the same either way.
    return high;
}

}  // namespace

TextSourceEncoding DetectTextSourceEncoding(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) return TextSourceEncoding::Utf8Bom;
    if (bytes.starts_with("\xFF\xFE")) return TextSourceEncoding::Utf16LeBom;
    if (bytes.starts_with("\xFE\xFF")) return TextSourceEncoding::Utf16BeBom;
    return IsUtf8WithHighBytes(bytes) ? TextSourceEncoding::Utf8 : TextSourceEncoding::CodePage;
}

std::string TextSourceToCodePage(std::string_view bytes) {
    switch (DetectTextSourceEncoding(bytes)) {
        case TextSourceEncoding::Utf8Bom: return FromUtf8(bytes.substr(3));
        case TextSourceEncoding::Utf8: return FromUtf8(bytes);
        case TextSourceEncoding::Utf16LeBom: return FromUtf16(bytes.substr(2), false);
        case TextSourceEncoding::Utf16BeBom: return FromUtf16(bytes.substr(2), true);
        case TextSourceEncoding::CodePage: break;
    }
    return std::string(bytes);
}

}  // namespace app
