#pragma once
// Link commands inside topic text: "[~KEYWORD arguments]". Finds them in plain or
// RTF text, splits them into command, target and shown text, and rewrites the text
// so that each link shows only its shown text. Pure string code; strings are bytes.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace viewer {

// The link keyword table, in its fixed order; other code refers to entries by index.
enum TLinkKeyword : int {
    lkJump = 0,
    lkJumpVkn,
    lkJumpFile,
    lkJumpTxt,
    lkRef,
    lkJumpShowText,
    lkRefShowText,
    lkJumpFileShowText,
    lkHtml,
    lkEntry,
    lkInsert,
    lkInvld,
};
inline constexpr std::array<std::string_view, 12> LinkKeywords = {
    "JUMP", "JUMPVKN", "JUMPFILE", "JUMPTXT", "REF", "JUMPSHOWTEXT",
    "REFSHOWTEXT", "JUMPFILESHOWTEXT", "HTML", "ENTRY", "INSERT", "INVLD"};

// Most links a single text may carry; later commands stay as text.
inline constexpr int MaxLinksPerText = 256;

// One link found by ParseLinks. Positions are 0-based byte indexes.
struct TLinkData {
    int shownStart = 0;   // first character in the rewritten text
    int argStart = 0;     // first argument character in the input text
    int shownLength = 0;  // characters the link occupies in the rewritten text
    int sourceStart = 0;  // the command's "[" in the input text
    int sourceEnd = 0;    // last character of the command in the input text
    std::string command;  // mapped keyword, upper case
    std::string target;
    std::string wholeCommand;
};

// Scanner over one text, handing out plain chunks and command chunks in turn.
class TCmdParse {
public:
    enum Kind : unsigned char { ckEnd = 0, ckPlain = 1, ckCommand = 2 };

    TCmdParse(std::string text, int offset);

    // startPos/endPos: 1-based positions of the chunk in the input, plus the offset.
    Kind GetNext(std::string& chunk, int& startPos, int& endPos);

private:
    bool At(size_t pos, std::string_view word) const;
    // Appends an object or picture group unscanned; false when it has no end.
    bool TakeGroup(size_t prefixLength);
    // Length of an RTF control word to drop at the position, 0 when none.
    size_t DroppedControlWord() const;

    std::string text_;
    size_t position_ = 0;  // 0-based
    int offset_;
    bool rtf_;
    std::string buffer_;
    // Remembered failed searches: nothing found once means nothing later either.
    bool noLfBrace_ = false;
    bool noCrBrace_ = false;
};

// Item 0 the keyword, then the arguments: one item with the whole rest when
// rawRest, else one per "::"-separated part. Empty when under three characters remain.
std::vector<std::string> SplitLinkCommand(const std::string& command, bool rawRest, int& keywordLength);

// True when the chunk is a command with a keyword of the table (INVLD excluded).
bool ParseLinkCommand(const std::string& chunk, std::string& command, std::string& target,
                      std::string& shownText, int& keywordLength);

// Every link of the text in order (at most MaxLinksPerText). When any was found, the
// text is replaced by the rewritten text. linkLimitHit is 256 when links were left out.
std::vector<TLinkData> ParseLinks(std::string& text, bool rawMode, int& linkLimitHit);

// True when the chunk holds a field instruction or field result.
bool InRtfField(std::string_view chunk);

// Drops each backslash that stands directly before a character of `chars`.
std::string RemoveCharEscapes(std::string_view s, std::string_view chars);

}  // namespace viewer
