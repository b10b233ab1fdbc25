#pragma once
// Text sources of the imports arrive in UTF-8 (with or without BOM), UTF-16 with
// BOM, or already in the document code page (Windows-1252). The converters count
// TAB bytes and write code-page text, so every source is brought to Windows-1252
// first; a character the code page cannot hold becomes '?'.
#include <string>
#include <string_view>

namespace app {

enum class TextSourceEncoding { CodePage, Utf8, Utf8Bom, Utf16LeBom, Utf16BeBom };

// UTF-16 and UTF-8 by their BOM; without BOM, valid UTF-8 that holds a byte above
// 127 is UTF-8, anything else is taken as code-page text.
TextSourceEncoding DetectTextSourceEncoding(std::string_view bytes);

// The source's text in Windows-1252, BOM removed.
std::string TextSourceToCodePage(std::string_view bytes);

}  // namespace app
