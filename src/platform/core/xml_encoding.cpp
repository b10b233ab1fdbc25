/*
 * Picks the encoding of an XML file's bytes and turns them into UTF-8. ChooseXmlEncoding tries a
 * byte-order mark first, then the layout of a leading '<' in the wide forms, then the name read by
 * DeclaredXmlEncoding, weighed against a UTF-8 scan of the bytes. XmlBytesAsUtf8 acts on that
 * choice through the codepage conversions and returns the input itself when it is already UTF-8.
 */
#include "platform/core/xml_encoding.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

bool EqualsAscii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// valid: no damaged sequence was met; multiByte: a sequence of two or more bytes was seen before
// any damage.
struct Utf8Scan {
    bool valid = true;
    bool multiByte = false;
};

Utf8Scan ScanUtf8(std::string_view s) {
    Utf8Scan r;
    // A word whose bytes all lack the top bit is pure ASCII. At the first word that has one, the
    // byte-at-a-time path takes over from that word's start.
    for (size_t i = 0; i < s.size();) {
        // Most of a file is runs of ASCII: eight bytes at a time.
        for (uint64_t word; i + 8 <= s.size(); i += 8) {
            std::memcpy(&word, s.data() + i, 8);
            if (word & 0x8080808080808080ULL) break;
        }
        if (i == s.size()) break;
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t cp;
        const size_t len = NextUtf8(s, i, cp);
        // A zero length from NextUtf8 marks damage and ends the scan.
        if (!len) return {false, r.multiByte};
        r.multiByte |= len > 1;
        i += len;
    }
    return r;
}

bool IsSingleByteLatinName(std::string_view name) {
    for (std::string_view n : {"ISO-8859-1", "US-ASCII", "windows-1252", "ISO8859-1", "latin1", "ASCII", "cp1252"})
        if (EqualsAscii(name, n)) return true;
    return false;
}

}  // namespace

// Only a UTF-8 mark is skipped, and "<?xml" must then start the bytes. The declaration ends at the
// first "?>", or at the end when there is none. Example: <?xml version="1.0" encoding = 'latin1'?>
// gives latin1, since blanks around '=' and either quote are accepted.
std::string DeclaredXmlEncoding(std::string_view bytes) {
    if (StartsWith(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
    if (!StartsWith(bytes, "<?xml")) return {};
    const size_t end = bytes.find("?>");
    std::string_view decl = bytes.substr(0, end);
    // The first "encoding" anywhere in the declaration is taken.
    const size_t at = decl.find("encoding");
    if (at == std::string_view::npos) return {};
    size_t i = at + 8;
    auto skipSpace = [&] {
        while (i < decl.size() && (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n')) ++i;
    };
    skipSpace();
    if (i >= decl.size() || decl[i] != '=') return {};
    ++i;
    skipSpace();
    if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return {};
    const char quote = decl[i++];
    const size_t close = decl.find(quote, i);
    // A value without its closing quote counts as no declaration.
    if (close == std::string_view::npos) return {};
    return std::string(decl.substr(i, close - i));
}

XmlEncodingChoice ChooseXmlEncoding(std::string_view bytes) {
    // Marks: UTF-32LE's starts with UTF-16LE's, so it is tested first.
    if (StartsWith(bytes, std::string_view("\xFF\xFE\0\0", 4))) return {XmlEncoding::Utf32LE, 4, {}};
    if (StartsWith(bytes, std::string_view("\0\0\xFE\xFF", 4))) return {XmlEncoding::Utf32BE, 4, {}};
    if (StartsWith(bytes, "\xEF\xBB\xBF")) return {XmlEncoding::Utf8, 3, {}};
    if (StartsWith(bytes, "\xFF\xFE")) return {XmlEncoding::Utf16LE, 2, {}};
    if (StartsWith(bytes, "\xFE\xFF")) return {XmlEncoding::Utf16BE, 2, {}};
    // Without a mark, the first character '<' tells the wide forms apart.
    if (StartsWith(bytes, std::string_view("<\0\0\0", 4))) return {XmlEncoding::Utf32LE, 0, {}};
    if (StartsWith(bytes, std::string_view("\0\0\0<", 4))) return {XmlEncoding::Utf32BE, 0, {}};
    if (StartsWith(bytes, std::string_view("<\0", 2))) return {XmlEncoding::Utf16LE, 0, {}};
    if (StartsWith(bytes, std::string_view("\0<", 2))) return {XmlEncoding::Utf16BE, 0, {}};

    // Reached only for bytes without a mark and without a wide '<'.
    const std::string declared = DeclaredXmlEncoding(bytes);
    // A declaration readable as ASCII bytes cannot be true when it names a wide form.
    const bool wide = declared.size() >= 3 && (EqualsAscii(declared.substr(0, 6), "UTF-16") ||
                                              EqualsAscii(declared.substr(0, 6), "UTF-32") ||
                                              EqualsAscii(declared.substr(0, 3), "UCS"));
    // Example: a file declaring UTF-8 that holds a byte above 0x7F starting no valid sequence
    // fails the scan and is read as Windows-1252.
    if (declared.empty() || wide || EqualsAscii(declared, "UTF-8") || EqualsAscii(declared, "UTF8"))
        return {ScanUtf8(bytes).valid ? XmlEncoding::Utf8 : XmlEncoding::Windows1252, 0, {}};
    if (IsSingleByteLatinName(declared)) {
        const Utf8Scan scan = ScanUtf8(bytes);
        // Pure ASCII stays Windows-1252, which reads those bytes the same; only real multi-byte
        // sequences overrule the single-byte name.
        return {scan.valid && scan.multiByte ? XmlEncoding::Utf8 : XmlEncoding::Windows1252, 0, {}};
    }
    // Another declared encoding goes to iconv as it is: the bytes need no scan.
    return {XmlEncoding::Iconv, 0, declared};
}

// The returned view points into bytes or into converted, so the caller must keep both alive while
// using it.
std::string_view XmlBytesAsUtf8(std::string_view bytes, std::string& converted) {
    const XmlEncodingChoice choice = ChooseXmlEncoding(bytes);
    // The mark is dropped before any conversion, so it is not carried into the output.
    bytes.remove_prefix(choice.bomSize);
    switch (choice.encoding) {
        case XmlEncoding::Utf8:
            // Without a mark, UTF-8 was chosen because the bytes are valid.
            if (choice.bomSize == 0 || ScanUtf8(bytes).valid) return bytes;
            converted = NamedEncodingToUtf8(bytes, "UTF-8");  // a mark over damaged bytes: '?' for them
            break;
        case XmlEncoding::Utf16LE: converted = Utf16ToUtf8(bytes, false); break;
        case XmlEncoding::Utf16BE: converted = Utf16ToUtf8(bytes, true); break;
        case XmlEncoding::Utf32LE: converted = NamedEncodingToUtf8(bytes, "UTF-32LE"); break;
        case XmlEncoding::Utf32BE: converted = NamedEncodingToUtf8(bytes, "UTF-32BE"); break;
        case XmlEncoding::Windows1252: converted = CodePageToUtf8(bytes, kDefaultCodePage); break;
        case XmlEncoding::Iconv: converted = NamedEncodingToUtf8(bytes, choice.iconvName); break;
    }
    return converted;
}

}  // namespace platform
