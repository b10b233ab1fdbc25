#pragma once
// Document bytes in a Windows code page <-> UTF-8, and recognition of text files.
// Windows-1252 is built in; the other Windows code pages go through glibc iconv.
// A character the code page cannot hold becomes '?'; so does a byte sequence that
// cannot be decoded. The RTF engine's unit-wise rules and XML's named encodings
// live here too (below). The Qt edge (platform/codepage.h) builds on this.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/core/exception.h"

namespace platform {

constexpr int kDefaultCodePage = 1252;
constexpr int kCodePageUtf8 = 65001;

class ECodePageError : public Exception {
public:
    using Exception::Exception;
};

// 1252, 65001, and any code page that iconv knows as "CP<n>" or "WINDOWS-<n>".
bool IsCodePageSupported(int codePage);

// Raise ECodePageError for a code page that is not supported.
std::string CodePageToUtf8(std::string_view bytes, int codePage = kDefaultCodePage);
std::string Utf8ToCodePage(std::string_view utf8, int codePage = kDefaultCodePage);

enum class TextEncoding { CodePage, Utf8, Utf16LE, Utf16BE };

struct DetectedEncoding {
    TextEncoding encoding = TextEncoding::CodePage;
    size_t bomSize = 0;  // bytes of byte-order mark at the start
};

// UTF-8, UTF-16LE and UTF-16BE byte-order marks; without one, text that is valid
// UTF-8 and holds at least one non-ASCII sequence counts as UTF-8; anything else
// is in the document code page.
DetectedEncoding DetectTextEncoding(std::string_view bytes);

// The contents of a text file (any of the forms above) without its mark.
std::string TextFileToUtf8(std::string_view bytes, int codePage = kDefaultCodePage);
std::string TextFileToCodePage(std::string_view bytes, int codePage = kDefaultCodePage);

// UTF-16 without a mark; an odd last byte and unpaired surrogates become '?'.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian);

// Length of the valid UTF-8 sequence at `i` (0 when invalid) and its code point.
size_t NextUtf8(std::string_view s, size_t i, char32_t& cp);

// Bytes in any encoding iconv knows by `name`, as UTF-8. Each byte that cannot be
// decoded becomes '?' and decoding goes on after it; a sequence cut short by the end
// of the bytes becomes one '?'. An unknown name raises ECodePageError with the
// message "Unsupported encoding: <name>".
std::string NamedEncodingToUtf8(std::string_view bytes, const std::string& name);

// One UTF-16 unit at a time, as the rich-text engine converts (\ansicpg, \fcharset,
// \'hh and the writer's escapes). These rules differ from the document ones above:
// a code page iconv does not know (or none, <= 0) stands for Windows-1252 as iconv
// knows it, whose five undefined bytes cannot be decoded; single-byte pages run from
// a 256-entry table, one byte to one unit.
constexpr char16_t kReplacementCharacter = 0xFFFD;

// Each byte that cannot be decoded becomes `replacement`.
std::u16string CodePageToUtf16(std::string_view bytes, int codePage, char16_t replacement);

// Appends the bytes of one UTF-16 unit in the code page; false, appending nothing,
// when the page cannot hold it (a surrogate never can).
bool EncodeCodePageUnit(char16_t unit, int codePage, std::string& out);

// EncodeCodePageUnit for one code page, resolved once: lock-free for single-byte pages.
class CodePageEncoder {
public:
    explicit CodePageEncoder(int codePage);
    bool Encode(char16_t unit, std::string& out) const;

private:
    int codePage_;
    const void* table_ = nullptr;  // the single-byte table, when the page has one
};

// The Windows code page of an RTF \fcharset value; 0 for "use the document's".
int CodePageOfCharset(int charset);
// The \fcharset value for a code page (0 for Windows-1252 and unknown pages).
int CharsetOfCodePage(int codePage);

}  // namespace platform
