#pragma once
// Document bytes <-> QString at the Qt edge; every conversion between the two goes
// through here. See platform/core/codepage.h for the byte-level rules. Paths and other
// strings of the system go through platform/path_text instead.
#include <QString>
#include <string>
#include <string_view>

#include "platform/core/codepage.h"

namespace platform {

QString FromCodePage(std::string_view bytes, int codePage = kDefaultCodePage);
// A character the code page cannot hold becomes '?'.
std::string ToCodePage(const QString& text, int codePage = kDefaultCodePage);
// A text file's contents: UTF-8 or UTF-16 with their marks, UTF-8 without one,
// else the code page.
QString DecodeTextFile(std::string_view bytes, int codePage = kDefaultCodePage);
// The rich-text engine's one-unit-at-a-time rules (CodePageToUtf16).
QString FromCodePageUnits(std::string_view bytes, int codePage, char16_t replacement);

}  // namespace platform
