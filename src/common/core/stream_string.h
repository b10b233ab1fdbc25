#pragma once
// LengthPrefixedString: a 4-byte unsigned little-endian byte count n, then n
// bytes of text without a terminator. An empty string is 00 00 00 00.
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>

#include "platform/core/exception.h"

namespace common {

// A stream ended before the bytes it promised.
class EStreamReadError : public platform::Exception {
public:
    EStreamReadError() : platform::Exception("Stream read error") {}
};

class EStreamWriteError : public platform::Exception {
public:
    EStreamWriteError() : platform::Exception("Stream write error") {}
};

void WriteStreamString(std::ostream& out, const std::string& text);
// Raises EStreamReadError when the stream holds fewer bytes than the stored
// length; memory grows only with bytes actually read.
void ReadStreamString(std::istream& in, std::string& text);

void WriteStreamByte(std::ostream& out, uint8_t value);
void ReadStreamByte(std::istream& in, uint8_t& value);

// The same over a buffer: reads at `pos` and moves `pos` past what was read.
std::string ReadStreamString(std::span<const uint8_t> bytes, size_t& pos);
void AppendStreamString(std::string& out, const std::string& text);

}  // namespace common
