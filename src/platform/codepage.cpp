/*
 * Converts between document bytes and QString by going through the UTF-8 or UTF-16 that the
 * byte-level converters produce. The Qt side only ever builds QStrings from UTF-8 or UTF-16, or
 * reads UTF-8 from them.
 */
#include "platform/codepage.h"

namespace platform {

namespace {

QString FromUtf8(const std::string& utf8) {
    // The explicit length keeps embedded zero bytes instead of stopping at the first one.
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace

QString FromCodePage(std::string_view bytes, int codePage) { return FromUtf8(CodePageToUtf8(bytes, codePage)); }

std::string ToCodePage(const QString& text, int codePage) {
    const QByteArray utf8 = text.toUtf8();
    return Utf8ToCodePage(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), codePage);
}

QString DecodeTextFile(std::string_view bytes, int codePage) { return FromUtf8(TextFileToUtf8(bytes, codePage)); }

QString FromCodePageUnits(std::string_view bytes, int codePage, char16_t replacement) {
    const std::u16string units = CodePageToUtf16(bytes, codePage, replacement);
    // QChar and char16_t are both 16-bit units, so the units carry over one for one.
    return QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(units.size()));
}

}  // namespace platform
