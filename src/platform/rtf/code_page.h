#pragma once
// Windows code pages through glibc iconv, for the RTF engine only (\ansicpg, \fcharset,
// \'hh and the writer's escapes). Single-byte pages run from a 256-entry table.
#include <QString>
#include <string>
#include <string_view>

namespace platform::rtf {

// Decodes bytes of a Windows code page; undecodable bytes become U+FFFD. An unknown
// code page decodes as Windows-1252.
QString DecodeCodePage(int codePage, std::string_view bytes);

// Appends the bytes of one UTF-16 unit (a surrogate counts as unrepresentable) in the
// code page; false when the page cannot hold the character.
bool EncodeCodePage(int codePage, char16_t unit, std::string& out);

// EncodeCodePage for one code page, resolved once: lock-free for single-byte pages.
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

}  // namespace platform::rtf
