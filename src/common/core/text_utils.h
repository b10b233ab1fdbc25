#pragma once
// Text helpers. Text is 8-bit text in the document code page (Windows-1252).
// Case-insensitive comparisons come in two kinds, and each routine names its kind:
// ASCII folds only a-z; "locale" folds every Windows-1252 letter that has a case
// partner (A-Z, À-Þ except ×, Š Œ Ž Ÿ).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/exception.h"

namespace common {

// A pair in hex byte text that is not two hexadecimal digits.
class EConvertError : public platform::Exception {
public:
    using platform::Exception::Exception;
};

// Without leading and trailing blanks and control characters (bytes up to ' ').
std::string Trim(std::string_view text);
// The same as a view into the text: a source of megabytes is not copied.
std::string_view TrimmedView(std::string_view text);

char AsciiLower(char c);
std::string AsciiLowerCase(std::string_view text);
bool SameTextAscii(std::string_view a, std::string_view b);
bool AsciiStartsWithNoCase(std::string_view text, std::string_view prefix);

// Windows-1252 letter with its case folded to lower case.
unsigned char LocaleLower(unsigned char c);
bool SameTextLocale(std::string_view a, std::string_view b);

// Locale case-insensitive: the prefix equals the first characters of the text.
// An empty prefix is true; a prefix longer than the text is false.
bool TextStartsWith(std::string_view text, std::string_view prefix);

// The runs of characters not in `delimiters`, in order; never an empty entry.
std::vector<std::string> SplitString(std::string_view text, std::string_view delimiters);

// Non-empty and only '0'..'9'.
bool IsAllDigits(std::string_view text);

// The text, or its first 4096 characters.
std::string TruncateTo4096(std::string_view text);

// Copies the text, or its first maxLen + 1 bytes when longer, to the start of the
// buffer (never beyond its end); writes no terminator, so callers pass a zeroed
// buffer of at least maxLen + 2 bytes.
void CopyStrToBuffer(std::span<char> buffer, size_t maxLen, std::string_view text);

// Overwrites the string's own bytes with zeros, then empties it.
void WipeString(std::string& text);

// Two lower-case hex digits per byte, no separators.
std::string BytesToHex(std::span<const uint8_t> bytes);
// Decodes hex byte text (either case) into `out`. True only when exactly
// out.size() bytes came from exactly 2 * out.size() characters; never writes
// beyond out. Raises EConvertError for a pair that is not hexadecimal.
bool HexToBytes(std::string_view text, std::span<uint8_t> out);

}  // namespace common
