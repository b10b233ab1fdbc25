/*
 * Encodes a string as a 4-byte little-endian length followed by its bytes, so 300 bytes get the
 * prefix 2C 01 00 00. The stream writers build the whole record with AppendStreamString and write
 * it at once, and every reader throws EStreamReadError on short input.
 */
#include "common/core/stream_string.h"

#include <algorithm>
#include <istream>
#include <ostream>

namespace common {

namespace {

uint32_t DecodeLength(const unsigned char* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

}  // namespace

void WriteStreamString(std::ostream& out, const std::string& text) {
    std::string bytes;
    AppendStreamString(bytes, text);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw EStreamWriteError();
}

void ReadStreamString(std::istream& in, std::string& text) {
    unsigned char b[4];
    if (!in.read(reinterpret_cast<char*>(b), 4)) throw EStreamReadError();
    uint32_t left = DecodeLength(b);
    // Read in slices so that a damaged length cannot make us allocate more than
    // the stream actually holds.
    constexpr uint32_t kSlice = 64 * 1024;
    std::string result;
    while (left > 0) {
        const uint32_t n = std::min(left, kSlice);
        const size_t old = result.size();
        result.resize(old + n);
        if (!in.read(result.data() + old, n)) throw EStreamReadError();
        left -= n;
    }
    // text is assigned only after every slice has arrived, so a failed read leaves it unchanged.
    text = std::move(result);
}

void WriteStreamByte(std::ostream& out, uint8_t value) {
    out.put(static_cast<char>(value));
    if (!out) throw EStreamWriteError();
}

void ReadStreamByte(std::istream& in, uint8_t& value) {
    char c;
    if (!in.get(c)) throw EStreamReadError();
    value = static_cast<uint8_t>(c);
}

std::string ReadStreamString(std::span<const uint8_t> bytes, size_t& pos) {
    // Checks that pos lies within the buffer and that four length bytes follow, written as
    // differences so the sums cannot overflow.
    if (pos > bytes.size() || bytes.size() - pos < 4) throw EStreamReadError();
    const uint32_t n = DecodeLength(bytes.data() + pos);
    if (bytes.size() - pos - 4 < n) throw EStreamReadError();
    std::string text(reinterpret_cast<const char*>(bytes.data() + pos + 4), n);
    // pos then points past the record: starting at 0 in 10 bytes with length 6, it becomes 10.
    pos += 4 + size_t(n);
    return text;
}

void AppendStreamString(std::string& out, const std::string& text) {
    // A text longer than a 32-bit length allows throws before anything is appended.
    if (text.size() > UINT32_MAX) throw EStreamWriteError();
    const uint32_t n = static_cast<uint32_t>(text.size());
    out += static_cast<char>(n);
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(n >> 16);
    out += static_cast<char>(n >> 24);
    out += text;
}

}  // namespace common
