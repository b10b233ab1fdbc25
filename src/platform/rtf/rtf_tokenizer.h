#pragma once
// Splits RTF bytes into tokens. Every read is bounded by the end of the data; a \binN
// whose N runs past the end raises ERtfError. CR and LF outside \bin data are dropped.
#include <cstddef>
#include <string_view>

namespace platform::rtf {

enum class TokenType { End, GroupStart, GroupEnd, ControlWord, ControlSymbol, HexByte, Text, Binary };

struct Token {
    TokenType type = TokenType::End;
    std::string_view word;   // ControlWord name (letters only)
    bool hasParam = false;   // ControlWord
    int param = 0;           // ControlWord parameter (clamped to int); HexByte value
    char symbol = 0;         // ControlSymbol
    std::string_view bytes;  // Text run or Binary data
    size_t start = 0;        // offset of the token's first byte
};

class Tokenizer {
public:
    explicit Tokenizer(std::string_view data, size_t position = 0) : data_(data), pos_(position) {}
    Token Next();
    size_t position() const { return pos_; }
    // Stops tokenizing: Next() answers End from now on.
    void Stop() { pos_ = data_.size(); }

private:
    Token ReadControl(size_t start);
    std::string_view data_;
    size_t pos_;
};

}  // namespace platform::rtf
