// Text-file recognition and code-page conversion over arbitrary bytes, and the
// length-prefixed string reader. The first byte picks the code page.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "common/core/stream_string.h"
#include "platform/core/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const int kPages[] = {1252, 1250, 1251, 932, 65001};
    const int page = kPages[data[0] % 5];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    platform::DetectTextEncoding(bytes);
    const std::string utf8 = platform::TextFileToUtf8(bytes, page);
    platform::Utf8ToCodePage(utf8, page);
    platform::TextFileToCodePage(bytes, page);
    // Windows-1252 holds every byte, so its bytes survive a round trip.
    if (platform::Utf8ToCodePage(platform::CodePageToUtf8(bytes, 1252), 1252) != bytes) std::abort();

    size_t pos = 0;
    const std::span<const uint8_t> span(data + 1, size - 1);
    try {
        while (pos < span.size()) common::ReadStreamString(span, pos);
    } catch (const common::EStreamReadError&) {
    }
    std::istringstream in(bytes);
    std::string text;
    try {
        while (in.peek() != EOF) common::ReadStreamString(in, text);
    } catch (const common::EStreamReadError&) {
    }
    return 0;
}
