/*
 * Converts text between code pages, UTF-8 and UTF-16. The default code page is decoded and encoded
 * through a built-in Windows-1252 table. Other pages go through iconv: whole texts use one cached
 * converter per code page and direction, and the rich-text engine's one-unit-at-a-time conversion
 * uses per-byte decoding tables and per-unit encoding caches shared under a mutex. NextUtf8 is the
 * UTF-8 validator that the paths over UTF-8 use to step through text, and invalid input becomes
 * '?' or a given replacement. An unsupported code page raises ECodePageError in the whole-text
 * paths and falls back to the default page in the per-unit ones.
 */
#include "platform/core/codepage.h"

#include <array>
#include <cerrno>
#include <iconv.h>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform {

namespace {

// Windows-1252 0x80..0x9F. The five bytes Windows leaves undefined map to the C1
// controls of the same number, as Windows does, so they survive a round trip.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Encodes one code point as 1 to 4 UTF-8 bytes, with no check here. Example: 0xE9 is below 0x800,
// so it becomes 0xC0|(0xE9>>6) = 0xC3 followed by 0x80|(0xE9&0x3F) = 0xA9.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // Only bytes 0x80..0x9F need the table; every other byte has the code point of the same
        // number.
        AppendUtf8(out, (c >= 0x80 && c < 0xA0) ? kCp1252High[c - 0x80] : c);
    }
    return out;
}

char EncodeCp1252(char32_t cp) {
    // ASCII and 0xA0..0xFF encode as the same byte, anything else is searched in the 32-entry
    // table, and a code point found nowhere becomes '?'.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == cp) return static_cast<char>(0x80 + i);
    return '?';
}

std::string Utf8ToCp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp;
        const size_t len = NextUtf8(utf8, i, cp);
        // An invalid UTF-8 sequence becomes one '?', and the scan moves on by a single byte.
        out += len ? EncodeCp1252(cp) : '?';
        i += len ? len : 1;
    }
    return out;
}

struct IconvCloser {
    // unique_ptr calls this only for a non-null pointer, so an empty handle is never closed.
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

// An empty handle when iconv knows no such conversion.
IconvHandle OpenIconv(const std::string& to, const std::string& from) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    // iconv_open reports failure as (iconv_t)-1, which is turned into an empty handle.
    return IconvHandle(cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd);
}

// One converter per code page and direction, opened on first use. The program
// converts on the GUI thread only; tests may run on others, hence thread_local.
iconv_t Converter(int codePage, bool toUtf8) {
    // A failed lookup leaves an empty slot, so it is retried on the next call.
    thread_local std::map<std::pair<int, bool>, IconvHandle> cache;
    auto& slot = cache[{codePage, toUtf8}];
    if (!slot) {
        // Tries the CP-prefixed name first, then the WINDOWS-prefixed one.
        for (const std::string& name : {"CP" + std::to_string(codePage), "WINDOWS-" + std::to_string(codePage)}) {
            slot = toUtf8 ? OpenIconv("UTF-8", name) : OpenIconv(name, "UTF-8");
            if (slot) break;
        }
    }
    if (!slot) throw ECodePageError("Code page " + std::to_string(codePage) + " is not supported");
    return static_cast<iconv_t>(slot.get());
}

// How a conversion ends: documents and RTF skip a sequence cut short by the end of
// the input, XML drops it. Either way what the converter still holds comes out at
// the end (a decoder that waits for combining marks holds the last character).
enum class Ending { Skip, Finish };

// Runs iconv over `in`; an input sequence it cannot convert is skipped (one byte
// from a code page, one UTF-8 character towards one) and `replacement` (bytes of
// the target encoding) stands in its place.
std::string RunIconv(iconv_t cd, std::string_view in, bool fromUtf8, std::string_view replacement,
                     Ending ending = Ending::Skip) {
    // Resets the converter's shift state, since a cached converter is reused across calls.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    // Only sizes the first allocation: output from a code page is reserved at twice the input,
    // output towards one at the input's size.
    out.reserve(in.size() * (fromUtf8 ? 1 : 2));
    char buffer[4096];
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    while (true) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        // Once all input is consumed, one more call with null input emits what the converter still
        // holds.
        const bool flushing = srcLeft == 0;
        const size_t rc = flushing ? iconv(cd, nullptr, nullptr, &dst, &dstLeft) : iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        // errno is read at once because the append below may allocate and change it.
        const int err = errno;
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (rc != static_cast<size_t>(-1)) {
            if (flushing) break;
            continue;
        }
        // E2BIG only means the 4096-byte buffer filled; its contents were appended, so the call
        // repeats with the rest of the input.
        if (err == E2BIG) continue;
        // A failing flush ends the conversion with what has been produced so far.
        if (flushing) break;
        // Example: three input bytes whose middle one cannot convert give the first character, the
        // replacement, then the third.
        out += replacement;
        // Finish drops a sequence cut short at the end of the input: after one replacement, all
        // remaining input is discarded and the next pass flushes.
        if (err == EINVAL && ending == Ending::Finish) {
            src += srcLeft;
            srcLeft = 0;
            continue;
        }
        // EILSEQ or EINVAL: skip the sequence that would not convert.
        size_t skip = 1;
        // Towards a code page a whole UTF-8 character is skipped, so one bad character gives one
        // replacement; an invalid UTF-8 byte is skipped alone.
        if (fromUtf8) {
            char32_t cp;
            const size_t len = NextUtf8(std::string_view(src, srcLeft), 0, cp);
            if (len) skip = len;
        }
        src += skip;
        srcLeft -= skip;
        // The state is reset so that conversion restarts cleanly after the skipped bytes.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

// The whole-text paths use '?' and skip truncated sequences.
std::string RunIconv(iconv_t cd, std::string_view in, bool fromUtf8) { return RunIconv(cd, in, fromUtf8, "?"); }

// --- One unit at a time, for the rich-text engine.

bool IsMultiByte(int codePage) {
    // These pages decode through iconv as whole text; every other page is treated as one byte per
    // unit through a decoding table.
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 || codePage == 1361 ||
           codePage == 65001;
}

std::string IconvName(int codePage) {
    // Gives iconv names for the pages listed; every other page uses the CP prefix.
    switch (codePage) {
        case 10000: return "MACINTOSH";
        case 1361: return "JOHAB";
        case 65001: return "UTF-8";
        case 20127: return "ASCII";
        default: return "CP" + std::to_string(codePage);
    }
}

// Decodes through iconv; each byte it cannot decode becomes `replacement`.
std::u16string IconvToUtf16(int codePage, std::string_view bytes, char16_t replacement) {
    const IconvHandle cd = OpenIconv("UTF-16LE", IconvName(codePage));
    // A code page iconv cannot open yields an empty result instead of an error.
    if (!cd) return {};
    // The replacement unit is written as the two little-endian bytes the output uses, so each
    // skipped byte becomes that unit.
    const char mark[2] = {static_cast<char>(replacement & 0xFF), static_cast<char>(replacement >> 8)};
    const std::string le = RunIconv(static_cast<iconv_t>(cd.get()), bytes, false, std::string_view(mark, 2));
    // Pairs of little-endian bytes are recombined into units.
    std::u16string result(le.size() / 2, u'\0');
    for (size_t i = 0; i < result.size(); ++i)
        result[i] = static_cast<char16_t>(static_cast<unsigned char>(le[2 * i]) |
                                          (static_cast<unsigned char>(le[2 * i + 1]) << 8));
    return result;
}

struct SingleByteTable {
    std::array<char16_t, 256> toUnicode{};  // kReplacementCharacter: not decodable
    // The reverse map; when several bytes decode to the same unit, the lowest byte is kept because
    // emplace does not overwrite.
    std::unordered_map<char16_t, unsigned char> fromUnicode;
};

struct Tables {
    // Guards both maps; entries are created lazily and never removed, so references into them stay
    // valid after the lock is released.
    std::mutex mutex;
    std::map<int, std::unique_ptr<SingleByteTable>> single;
    std::map<int, std::unordered_map<char16_t, std::string>> multiEncode;
};

Tables& AllTables() {
    static Tables tables;
    return tables;
}

int Effective(int codePage) {
    // Zero and negative numbers select the default code page without asking iconv.
    if (codePage <= 0) return kDefaultCodePage;
    static std::mutex mutex;
    static std::map<int, bool> known;
    std::lock_guard lock(mutex);
    auto it = known.find(codePage);
    // Whether iconv can decode the page is tested once per code page and remembered, a failure
    // included, and an unsupported page maps to the default.
    if (it == known.end()) it = known.emplace(codePage, OpenIconv("UTF-16LE", IconvName(codePage)) != nullptr).first;
    return it->second ? codePage : kDefaultCodePage;
}

const SingleByteTable& Single(int codePage) {
    Tables& t = AllTables();
    std::lock_guard lock(t.mutex);
    auto& slot = t.single[codePage];
    if (!slot) {
        slot = std::make_unique<SingleByteTable>();
        for (int b = 0; b < 256; ++b) {
            const char c = static_cast<char>(b);
            const std::u16string s = IconvToUtf16(codePage, std::string_view(&c, 1), kReplacementCharacter);
            // Each byte is decoded alone, and a byte that does not give exactly one unit is marked
            // undecodable.
            const char16_t u = (s.size() == 1) ? s[0] : kReplacementCharacter;
            slot->toUnicode[b] = u;
            // Undecodable bytes get no reverse entry, so the replacement unit is never encoded
            // back to them.
            if (u != kReplacementCharacter) slot->fromUnicode.emplace(u, static_cast<unsigned char>(b));
        }
    }
    return *slot;
}

bool IsSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

bool EncodeSingleByte(const SingleByteTable& table, char16_t unit, std::string& out) {
    if (IsSurrogate(unit)) return false;
    auto it = table.fromUnicode.find(unit);
    if (it == table.fromUnicode.end()) return false;
    out.push_back(static_cast<char>(it->second));
    return true;
}

bool EncodeMultiByte(int codePage, char16_t unit, std::string& out) {
    if (IsSurrogate(unit)) return false;
    Tables& t = AllTables();
    std::lock_guard lock(t.mutex);
    auto& cache = t.multiEncode[codePage];
    auto it = cache.find(unit);
    // Each unit is converted once per code page and cached; an empty string records that it cannot
    // be encoded.
    if (it == cache.end()) {
        std::string bytes;
        if (const IconvHandle cd = OpenIconv(IconvName(codePage), "UTF-16LE")) {
            char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
            char* inPtr = in;
            size_t inLeft = 2;
            char buf[8];
            char* outPtr = buf;
            size_t outLeft = sizeof buf;
            // Success needs the whole unit consumed; otherwise bytes stays empty.
            if (iconv(static_cast<iconv_t>(cd.get()), &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) &&
                inLeft == 0)
                bytes.assign(buf, sizeof buf - outLeft);
        }
        it = cache.emplace(unit, bytes).first;
    }
    if (it->second.empty()) return false;
    out += it->second;
    return true;
}

}  // namespace

// Returns the length of the valid UTF-8 sequence at s[i], or 0 when it is invalid, truncated,
// overlong, a surrogate or beyond 0x10FFFF; i must be below s.size(). Example: E2 82 AC gives cp
// 0x2, then 0x82, then 0x20AC, which is at least 0x800, so the length is 3.
size_t NextUtf8(std::string_view s, size_t i, char32_t& cp) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len;
    char32_t min;
    if (c < 0x80) { cp = c; return 1; }
    // 0xC0 and 0xC1 are excluded because they could only start overlong two-byte forms.
    if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; min = 0x80; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; min = 0x800; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; min = 0x10000; }
    else return 0;
    // A sequence cut off by the end of the text is invalid.
    if (s.size() - i < len) return 0;
    for (size_t k = 1; k < len; ++k) {
        const unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (cc & 0x3F);
    }
    // The per-length minimum rejects overlong forms, and the upper bound rejects the values up to
    // 0x13FFFF that a 0xF4 lead can still produce.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

std::string NamedEncodingToUtf8(std::string_view bytes, const std::string& name) {
    const IconvHandle cd = OpenIconv("UTF-8", name);
    if (!cd) throw ECodePageError("Unsupported encoding: " + name);
    // Finish drops an incomplete final sequence after one '?'.
    return RunIconv(static_cast<iconv_t>(cd.get()), bytes, false, "?", Ending::Finish);
}

bool IsCodePageSupported(int codePage) {
    // These two pages are handled without iconv, so they are always supported.
    if (codePage == kDefaultCodePage || codePage == kCodePageUtf8) return true;
    try {
        // Both directions must open; Converter caches the handles, so later conversions reuse
        // them.
        Converter(codePage, true);
        Converter(codePage, false);
        return true;
    } catch (const ECodePageError&) {
        return false;
    }
}

std::string CodePageToUtf8(std::string_view bytes, int codePage) {
    if (codePage == kDefaultCodePage) return Cp1252ToUtf8(bytes);
    // Passing UTF-8 through the encoder validates it and turns each invalid sequence into '?'.
    if (codePage == kCodePageUtf8) return Utf8ToCodePage(bytes, kCodePageUtf8);  // cleans invalid bytes
    return RunIconv(Converter(codePage, true), bytes, false);
}

std::string Utf8ToCodePage(std::string_view utf8, int codePage) {
    if (codePage == kDefaultCodePage) return Utf8ToCp1252(utf8);
    if (codePage == kCodePageUtf8) {
        std::string out;
        out.reserve(utf8.size());
        for (size_t i = 0; i < utf8.size();) {
            char32_t cp;
            const size_t len = NextUtf8(utf8, i, cp);
            // Valid sequences are copied unchanged.
            if (len) out.append(utf8.substr(i, len));
            else out += '?';
            i += len ? len : 1;
        }
        return out;
    }
    return RunIconv(Converter(codePage, false), utf8, true);
}

DetectedEncoding DetectTextEncoding(std::string_view bytes) {
    // Byte order marks are checked first, the UTF-8 one before the two-byte marks.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return {TextEncoding::Utf8, 3};
    if (bytes.substr(0, 2) == "\xFF\xFE") return {TextEncoding::Utf16LE, 2};
    if (bytes.substr(0, 2) == "\xFE\xFF") return {TextEncoding::Utf16BE, 2};
    bool nonAscii = false;
    for (size_t i = 0; i < bytes.size();) {
        char32_t cp;
        const size_t len = NextUtf8(bytes, i, cp);
        // One invalid sequence anywhere rules out UTF-8.
        if (!len) return {TextEncoding::CodePage, 0};
        nonAscii |= len > 1;
        i += len;
    }
    // Text that is all ASCII reports the code page; UTF-8 needs at least one valid multi-byte
    // sequence.
    return {nonAscii ? TextEncoding::Utf8 : TextEncoding::CodePage, 0};
}

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    // An odd final byte belongs to no unit and becomes one '?' at the end.
    const size_t units = bytes.size() / 2;
    auto unit = [&](size_t k) -> char16_t {
        const unsigned char a = static_cast<unsigned char>(bytes[2 * k]), b = static_cast<unsigned char>(bytes[2 * k + 1]);
        return bigEndian ? char16_t(a << 8 | b) : char16_t(b << 8 | a);
    };
    for (size_t k = 0; k < units; ++k) {
        const char16_t u = unit(k);
        // Example: D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
            const char16_t low = unit(k + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00));
                ++k;
                continue;
            }
        }
        // A surrogate without its partner becomes '?'.
        if (u >= 0xD800 && u <= 0xDFFF) out += '?';
        else AppendUtf8(out, u);
    }
    if (bytes.size() % 2) out += '?';
    return out;
}

std::string TextFileToUtf8(std::string_view bytes, int codePage) {
    const DetectedEncoding d = DetectTextEncoding(bytes);
    const std::string_view body = bytes.substr(d.bomSize);
    switch (d.encoding) {
    // After a mark the body is passed through as it is; without one, detection has already
    // validated all of it.
    case TextEncoding::Utf8: return std::string(body);
    case TextEncoding::Utf16LE: return Utf16ToUtf8(body, false);
    case TextEncoding::Utf16BE: return Utf16ToUtf8(body, true);
    case TextEncoding::CodePage: break;
    }
    return CodePageToUtf8(body, codePage);
}

std::string TextFileToCodePage(std::string_view bytes, int codePage) {
    const DetectedEncoding d = DetectTextEncoding(bytes);
    // Code page bytes come back unchanged; UTF-8 and UTF-16 text is decoded, then encoded into the
    // code page with '?' for what it cannot hold.
    if (d.encoding == TextEncoding::CodePage) return std::string(bytes);
    return Utf8ToCodePage(TextFileToUtf8(bytes, codePage), codePage);
}

std::u16string CodePageToUtf16(std::string_view bytes, int codePage, char16_t replacement) {
    // Unknown or non-positive pages fall back to the default one.
    codePage = Effective(codePage);
    if (IsMultiByte(codePage)) return IconvToUtf16(codePage, bytes, replacement);
    const SingleByteTable& table = Single(codePage);
    // Single-byte pages give exactly one unit per byte, so the result has the input's length.
    std::u16string result(bytes.size(), u'\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char16_t u = table.toUnicode[static_cast<unsigned char>(bytes[i])];
        // Undecodable bytes take the caller's replacement.
        result[i] = u == kReplacementCharacter ? replacement : u;
    }
    return result;
}

bool EncodeCodePageUnit(char16_t unit, int codePage, std::string& out) {
    // A surrogate half is refused for every code page, before the page is resolved.
    if (IsSurrogate(unit)) return false;
    codePage = Effective(codePage);
    if (IsMultiByte(codePage)) return EncodeMultiByte(codePage, unit, out);
    return EncodeSingleByte(Single(codePage), unit, out);
}

CodePageEncoder::CodePageEncoder(int codePage) : codePage_(Effective(codePage)) {
    // The page and its table are resolved once here, so each Encode skips Effective and the table
    // lookup under the lock; a null table_ marks a multi-byte page.
    if (!IsMultiByte(codePage_)) table_ = &Single(codePage_);
}

bool CodePageEncoder::Encode(char16_t unit, std::string& out) const {
    if (!table_) return EncodeMultiByte(codePage_, unit, out);
    return EncodeSingleByte(*static_cast<const SingleByteTable*>(table_), unit, out);
}

int CodePageOfCharset(int charset) {
    // A charset number without an entry gives 0.
    switch (charset) {
        case 0: return 1252;
        case 77: return 10000;
        case 128: return 932;
        case 129: return 949;
        case 130: return 1361;
        case 134: return 936;
        case 136: return 950;
        case 161: return 1253;
        case 162: return 1254;
        case 163: return 1258;
        case 177: return 1255;
        case 178: return 1256;
        case 186: return 1257;
        case 204: return 1251;
        case 222: return 874;
        case 238: return 1250;
        case 254: return 437;
        case 255: return 850;
        default: return 0;
    }
}

int CharsetOfCodePage(int codePage) {
    // Charset 0 is not searched, so code page 1252 and any unmatched page both give 0; the first
    // charset in the list whose page matches wins.
    for (int charset : {77, 128, 129, 130, 134, 136, 161, 162, 163, 177, 178, 186, 204, 222, 238, 254, 255}) {
        if (CodePageOfCharset(charset) == codePage) return charset;
    }
    return 0;
}

}  // namespace platform
