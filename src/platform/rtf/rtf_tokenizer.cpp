/*
 * Turns RTF bytes into tokens one at a time, with only a forward-moving position as state. Next
 * skips CR and LF, returns each brace as a group token, gathers plain text up to the next brace,
 * backslash or line break, and hands a backslash to ReadControl. ReadControl tells apart hex
 * escapes, escaped braces and backslashes, control symbols, and control words with an optional
 * signed parameter. For \bin it takes the next N raw bytes as one Binary token. Every read checks
 * the position against the end of the data.
 */
#include "platform/rtf/rtf_tokenizer.h"

#include <climits>

#include "platform/rtf/rtf.h"

namespace platform::rtf {
namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Token Tokenizer::Next() {
    while (pos_ < data_.size()) {
        const size_t start = pos_;
        const char c = data_[pos_];
        Token token;
        token.start = start;
        switch (c) {
            case '{':
                ++pos_;
                token.type = TokenType::GroupStart;
                return token;
            case '}':
                ++pos_;
                token.type = TokenType::GroupEnd;
                return token;
            case '\\':
                return ReadControl(start);
            // Line breaks outside \bin data are dropped without a token, so a text run never holds
            // one.
            case '\r':
            case '\n':
                ++pos_;
                continue;
            default: {
                // A text run stops before any byte that starts another token: "ab\b c" gives the
                // text "ab" and then the control word b.
                size_t end = pos_;
                while (end < data_.size()) {
                    const char d = data_[end];
                    if (d == '{' || d == '}' || d == '\\' || d == '\r' || d == '\n') break;
                    ++end;
                }
                token.type = TokenType::Text;
                token.bytes = data_.substr(pos_, end - pos_);
                pos_ = end;
                return token;
            }
        }
    }
    // Reached only once the data is used up; start is set to the end offset.
    return Token{TokenType::End, {}, false, 0, 0, {}, pos_};
}

Token Tokenizer::ReadControl(size_t start) {
    Token token;
    token.start = start;
    ++pos_;  // the backslash
    // A lone backslash as the last byte ends the stream instead of reading past the data.
    if (pos_ >= data_.size()) {
        token.type = TokenType::End;
        return token;
    }
    const char c = data_[pos_];
    if (!IsLetter(c)) {
        ++pos_;
        if (c == '\'') {
            // Each hex digit is checked against the end separately. If either is missing or not
            // hex, only the backslash and quote are consumed, and what follows is read again as
            // ordinary input.
            const int hi = pos_ < data_.size() ? HexValue(data_[pos_]) : -1;
            const int lo = pos_ + 1 < data_.size() ? HexValue(data_[pos_ + 1]) : -1;
            if (hi >= 0 && lo >= 0) {
                pos_ += 2;
                token.type = TokenType::HexByte;
                // For example, \'e9 gives 14 * 16 + 9 = 233.
                token.param = hi * 16 + lo;
                return token;
            }
            // A broken \' escape stands for nothing.
            token.type = TokenType::ControlSymbol;
            token.symbol = 0;
            return token;
        }
        if (c == '\\' || c == '{' || c == '}') {
            token.type = TokenType::Text;
            // pos_ has already moved past the escaped character, so pos_ - 1 points at it: "\{"
            // yields the text "{".
            token.bytes = data_.substr(pos_ - 1, 1);
            return token;
        }
        if (c == '\r' || c == '\n') {
            // A backslash before a line break is a paragraph mark.
            token.type = TokenType::ControlWord;
            token.word = "par";
            return token;
        }
        token.type = TokenType::ControlSymbol;
        token.symbol = c;
        return token;
    }
    const size_t wordStart = pos_;
    while (pos_ < data_.size() && IsLetter(data_[pos_])) ++pos_;
    token.type = TokenType::ControlWord;
    token.word = data_.substr(wordStart, pos_ - wordStart);
    bool negative = false;
    // A minus counts only when a digit follows it, so "\li-x" is the word li with no parameter and
    // the minus left for the text.
    if (pos_ < data_.size() && data_[pos_] == '-' && pos_ + 1 < data_.size() && IsDigit(data_[pos_ + 1])) {
        negative = true;
        ++pos_;
    }
    if (pos_ < data_.size() && IsDigit(data_[pos_])) {
        long long value = 0;
        while (pos_ < data_.size() && IsDigit(data_[pos_])) {
            // Digits beyond ten billion are consumed but no longer added, which keeps value inside
            // long long before the clamp: \fs99999999999 gives INT_MAX.
            if (value < 10'000'000'000LL) value = value * 10 + (data_[pos_] - '0');
            ++pos_;
        }
        if (negative) value = -value;
        if (value > INT_MAX) value = INT_MAX;
        if (value < INT_MIN) value = INT_MIN;
        token.hasParam = true;
        token.param = static_cast<int>(value);
    }
    // One space after a control word is its delimiter and belongs to the word, not to the text.
    if (pos_ < data_.size() && data_[pos_] == ' ') ++pos_;
    if (token.word == "bin") {
        // Without a parameter, \bin takes zero bytes. Comparing against the remaining size, rather
        // than adding to pos_, keeps the bound check free of overflow.
        const long long length = token.hasParam ? token.param : 0;
        if (length < 0 || static_cast<unsigned long long>(length) > data_.size() - pos_) {
            throw ERtfError("Damaged RTF: \\bin" + std::to_string(length) + " at offset " + std::to_string(start) +
                            " runs past the end of the data");
        }
        // The word stays "bin" but the type becomes Binary. The raw bytes may hold braces,
        // backslashes or line breaks, and none of them are tokenized.
        token.type = TokenType::Binary;
        token.bytes = data_.substr(pos_, static_cast<size_t>(length));
        pos_ += static_cast<size_t>(length);
    }
    return token;
}

}  // namespace platform::rtf
