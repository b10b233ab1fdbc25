#pragma once
// The encoding of an XML file's bytes, chosen by us rather than by the XML reader:
// files often declare one encoding and are written in another, and a reader that
// trusts the declaration turns such text into garbage or refuses it.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/core/codepage.h"

namespace platform {

enum class XmlEncoding { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE, Windows1252, Iconv };

struct XmlEncodingChoice {
    XmlEncoding encoding = XmlEncoding::Utf8;
    size_t bomSize = 0;
    std::string iconvName;  // the declared name, for XmlEncoding::Iconv
    bool operator==(const XmlEncodingChoice&) const = default;
};

// A byte-order mark (UTF-8, UTF-16, UTF-32) wins. Without one: a single-byte
// declaration ("ISO-8859-1", "US-ASCII", "windows-1252") over bytes that are valid
// UTF-8 holding multi-byte sequences is UTF-8, else Windows-1252; other declared
// encodings go through iconv; no declaration (or "UTF-8"): UTF-8 when the bytes are
// valid UTF-8, else Windows-1252.
XmlEncodingChoice ChooseXmlEncoding(std::string_view bytes);

// The value of encoding="..." in the XML declaration at the start (after any
// mark), or empty.
std::string DeclaredXmlEncoding(std::string_view bytes);

// The bytes as UTF-8 without their mark: a view of them when they are UTF-8
// already (no copy of a large file), else of `converted`, which then holds them.
// An encoding that iconv does not know raises ECodePageError with the reader-style
// message "Unsupported encoding: <name>".
std::string_view XmlBytesAsUtf8(std::string_view bytes, std::string& converted);

}  // namespace platform
