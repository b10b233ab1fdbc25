/*
 * Scans topic text with TCmdParse, which hands out plain chunks and "[~...]" command chunks in
 * turn, keeps RTF picture and object groups whole and drops underline, colour and disabled control
 * words inside commands. ParseLinks drives the scanner, passes each command chunk to
 * ParseLinkCommand (which splits it with SplitLinkCommand and maps show-text keywords to their
 * base keyword) and builds the rewritten text alongside the links. A running shift keeps each
 * link's output position right as earlier chunks grow or shrink.
 */
#include "viewer/core/link_commands.h"

#include <algorithm>
#include <cctype>

namespace viewer {

namespace {

// Every byte up to the blank is trimmed, control characters included; bytes from 128 up stay,
// because the unsigned cast makes them large.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsTrimmed(s[b])) ++b;
    while (e > b && IsTrimmed(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Control words dropped from a command in RTF text, longer forms first; the
// number is how many characters go ("\cf" takes the one character after it).
struct DroppedWord {
    std::string_view word;
    size_t length;
};
constexpr DroppedWord DroppedWords[] = {
    {"\\cf", 4}, {"\\ulnone", 7}, {"\\ul0", 4}, {"\\ul", 3}, {"\\disabled0", 10}, {"\\disabled", 9},
};

}  // namespace

TCmdParse::TCmdParse(std::string text, int offset)
    : text_(std::move(text)), offset_(offset), rtf_(StartsWithNoCase(text_, "{\\rtf")) {
    buffer_.reserve(text_.size());
}

bool TCmdParse::At(size_t pos, std::string_view word) const {
    return pos + word.size() <= text_.size() && text_.compare(pos, word.size(), word) == 0;
}

bool TCmdParse::TakeGroup(size_t prefixLength) {
    // At least two characters must follow the group's opening word.
    if (position_ + prefixLength + 2 > text_.size()) return false;
    // Copies from the opening brace through the first "\n}", or failing that the first "\r}", so
    // brackets inside picture or object data never open a command.
    size_t end = std::string::npos;
    if (!noLfBrace_) {
        end = text_.find("\n}", position_);
        if (end == std::string::npos) noLfBrace_ = true;
    }
    if (end == std::string::npos && !noCrBrace_) {
        end = text_.find("\r}", position_);
        if (end == std::string::npos) noCrBrace_ = true;
    }
    if (end == std::string::npos) return false;
    buffer_.append(text_, position_, end + 2 - position_);
    position_ = end + 2;
    return true;
}

size_t TCmdParse::DroppedControlWord() const {
    for (const DroppedWord& d : DroppedWords)
        if (At(position_, d.word)) return std::min(d.length, text_.size() - position_);
    return 0;
}

TCmdParse::Kind TCmdParse::GetNext(std::string& chunk, int& startPos, int& endPos) {
    chunk.clear();
    startPos = static_cast<int>(position_) + 1 + offset_;
    const size_t length = text_.size();
    if (position_ >= length) return ckEnd;

    Kind state = ckPlain;
    bool inCommand = false;
    buffer_.clear();
    while (position_ < length) {
        // "[~" counts only with at least one character after it. Met with a non-empty buffer, it
        // ends the current chunk; on the next call, with the buffer empty, it starts the command.
        // A "[~" inside an unclosed command likewise returns that command as plain text.
        if (text_[position_] == '[' && position_ + 2 < length && text_[position_ + 1] == '~') {
            state = ckPlain;
            inCommand = true;
            if (text_[position_ + 2] == '~' && position_ + 3 < length) {
                // "[~~" shows as a blank and "[~", keeping the text's length.
                buffer_.push_back(' ');
                ++position_;
                // The '~' after the '[' is overwritten with '[' and pushed by the code below, so
                // "[~~" yields " [~" from three input characters.
                text_[position_] = '[';
                inCommand = false;
            }
        }
        if (state == ckPlain && inCommand && !buffer_.empty()) {
            endPos = static_cast<int>(position_) + offset_;
            chunk = buffer_;
            return ckPlain;
        }
        if (inCommand && buffer_.empty()) {
            state = ckCommand;
            startPos = static_cast<int>(position_) + 1 + offset_;
        }
        const char c = text_[position_];
        // A ']' after a backslash is escaped and does not close the command; endPos is the 1-based
        // position of the closing ']'.
        if (state == ckCommand && c == ']' && (position_ == 0 || text_[position_ - 1] != '\\')) {
            endPos = static_cast<int>(position_) + 1 + offset_;
            buffer_.push_back(']');
            ++position_;
            chunk = buffer_;
            return ckCommand;
        }
        if (c == '{') {
            if (At(position_, "{\\object") && TakeGroup(8)) continue;
            if (At(position_, "{\\pict") && TakeGroup(6)) continue;
        }
        if (inCommand && rtf_ && c == '\\') {
            const char next = position_ + 1 < length ? text_[position_ + 1] : '\0';
            if (next == '\\' || next == '{' || next == '}') {
                // An escaped character, never the start of a control word.
                buffer_.append(text_, position_, 2);
                position_ += 2;
                continue;
            }
            if (const size_t skip = DroppedControlWord(); skip > 0) {
                position_ += skip;
                continue;
            }
        }
        buffer_.push_back(c);
        ++position_;
    }
    // A command never closed stays plain text.
    endPos = static_cast<int>(length) + offset_;
    chunk = buffer_;
    return ckPlain;
}

std::vector<std::string> SplitLinkCommand(const std::string& command, bool rawRest, int& keywordLength) {
    std::vector<std::string> items;
    keywordLength = 0;
    // The command is taken to open with two characters and end with one; these are blanked out
    // before trimming, so "[~JUMP Topic]" becomes "JUMP Topic".
    if (command.size() < 3) return items;
    std::string s = command;
    s[0] = ' ';
    s[1] = ' ';
    s.back() = ' ';
    s = Trim(s);
    if (s.size() < 3) return items;

    const size_t blank = s.find(' ');
    // Without a blank, the keyword is the whole string. keywordLength counts the keyword before
    // any cut at a backslash, so the rest starts after the full word.
    std::string keyword = s.substr(0, blank);
    keywordLength = static_cast<int>(keyword.size());
    if (const size_t slash = keyword.find('\\', 1); slash != std::string::npos) keyword.resize(slash);
    items.push_back(std::move(keyword));

    std::string rest = Trim(std::string_view(s).substr(static_cast<size_t>(keywordLength)));
    if (rest.empty()) return items;
    if (rawRest) {
        items.push_back(std::move(rest));
        return items;
    }
    // Parts are split at each "::". Empty inner parts are kept, but a trailing "::" adds no empty
    // part: "a::::b::" gives "a", "", "b".
    size_t from = 0;
    while (true) {
        const size_t sep = rest.find("::", from);
        if (sep == std::string::npos) {
            if (from < rest.size()) items.push_back(rest.substr(from));
            break;
        }
        items.push_back(rest.substr(from, sep - from));
        from = sep + 2;
        if (from >= rest.size()) break;
    }
    return items;
}

bool ParseLinkCommand(const std::string& chunk, std::string& command, std::string& target,
                      std::string& shownText, int& keywordLength) {
    keywordLength = 0;
    if (chunk.size() < 6) return false;
    std::vector<std::string> items = SplitLinkCommand(chunk, true, keywordLength);
    // The first split keeps the arguments whole, so items[1] is the entire rest, and two items
    // mean a non-empty argument.
    if (items.size() < 2) return false;
    std::string keyword = Upper(items[0]);
    const auto known = std::find(LinkKeywords.begin(), LinkKeywords.end(), keyword);
    if (known == LinkKeywords.end() || known - LinkKeywords.begin() == lkInvld) return false;

    size_t first = 1;
    switch (known - LinkKeywords.begin()) {
        case lkJumpShowText: keyword = LinkKeywords[lkJump]; break;
        case lkRefShowText: keyword = LinkKeywords[lkRef]; break;
        case lkJumpFileShowText: keyword = LinkKeywords[lkJumpFile]; break;
        default: first = 0; break;
    }
    // Only the show-text forms are split again at "::". "[~JUMPSHOWTEXT Go::Topic::5]" gives
    // command JUMP, shown text "Go" and target "Topic::5"; with a single part, that part serves as
    // both.
    if (first != 0) {
        items = SplitLinkCommand(chunk, false, keywordLength);
        first = items.size() > 2 ? 2 : 1;
    } else {
        // Other keywords keep the whole rest as both target and shown text: "[~JUMP Topic::5]"
        // gives "Topic::5" for each.
        first = 1;
    }
    command = keyword;
    target = items[first];
    for (size_t i = first + 1; i < items.size(); ++i) target += "::" + items[i];
    shownText = items[1];
    return true;
}

std::vector<TLinkData> ParseLinks(std::string& text, bool rawMode, int& linkLimitHit) {
    std::vector<TLinkData> links;
    linkLimitHit = 0;
    std::string output;
    output.reserve(text.size());
    // shift is the rewritten text's length minus the input length consumed so far; adding it to an
    // input position gives the output position.
    int shift = 0;
    TCmdParse scanner(text, 0);
    std::string chunk;
    int startPos = 0, endPos = 0;
    while (true) {
        const TCmdParse::Kind kind = scanner.GetNext(chunk, startPos, endPos);
        if (kind == TCmdParse::ckEnd) break;
        // Chunks that lost dropped control words are shorter than what they
        // came from; later links must still point at the right place.
        const int scannedLength = endPos - startPos + 1;
        if (kind == TCmdParse::ckPlain || static_cast<int>(links.size()) >= MaxLinksPerText) {
            if (kind == TCmdParse::ckCommand) linkLimitHit = MaxLinksPerText;
            output += chunk;
            shift += static_cast<int>(chunk.size()) - scannedLength;
            continue;
        }
        const bool inField = InRtfField(chunk);
        TLinkData link;
        std::string shown;
        int keywordLength = 0;
        if (!ParseLinkCommand(chunk, link.command, link.target, shown, keywordLength)) {
            output += chunk;
            shift += static_cast<int>(chunk.size()) - scannedLength;
            continue;
        }
        link.wholeCommand = chunk;
        // Raw mode, field chunks and the HTML, ENTRY and INSERT commands keep the whole command in
        // the output.
        const bool showsText = !rawMode && !inField && link.command != LinkKeywords[lkHtml] &&
                               link.command != LinkKeywords[lkEntry] && link.command != LinkKeywords[lkInsert];
        const std::string& appended = showsText ? shown : chunk;
        output += appended;
        link.shownLength = static_cast<int>(appended.size());
        // For "ab [~JUMPSHOWTEXT Go::T]", startPos is 4, so sourceStart and shownStart are 3,
        // shownLength is 2, and shift becomes 2 - 21 = -19 for later links.
        link.sourceStart = startPos - 1;
        link.sourceEnd = startPos + static_cast<int>(chunk.size()) - 2;
        // argStart counts "[~", the keyword and one blank.
        link.argStart = startPos + keywordLength + 2;
        link.shownStart = startPos - 1 + shift;
        shift += link.shownLength - scannedLength;
        links.push_back(std::move(link));
    }
    // The scanner works on its own copy, so when no link is found the input stays as it was, "[~~"
    // rewrites and dropped control words included.
    if (!links.empty()) text = std::move(output);
    return links;
}

bool InRtfField(std::string_view chunk) {
    return chunk.find("\\fldinst") != std::string_view::npos || chunk.find("\\fldrslt") != std::string_view::npos;
}

std::string RemoveCharEscapes(std::string_view s, std::string_view chars) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // The backslash is skipped and the escaped character is copied on the next pass: "a\]b"
        // with chars "]" gives "a]b".
        if (s[i] == '\\' && i + 1 < s.size() && chars.find(s[i + 1]) != std::string_view::npos) continue;
        out.push_back(s[i]);
    }
    return out;
}

}  // namespace viewer
