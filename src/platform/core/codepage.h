#pragma once
// Document bytes in a Windows code page <-> UTF-8, and recognition of text files.
// Windows-1252 is built in; the other Windows code pages go through glibc iconv.
// A character the code page cannot hold becomes '?'; so does a byte sequence that
// cannot be decoded. The Qt edge (platform/codepage.h) builds on this.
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

}  // namespace platform
