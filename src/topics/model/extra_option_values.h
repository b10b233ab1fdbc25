#pragma once
// How the topic tree reads the document's extra options: each getter takes the
// raw value of its key ('' when the key is missing, empty, or there is no store)
// and applies its default.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/colors.h"

namespace topics {

using platform::clNone;
using platform::clWindow;

// Keys of the extra options read by the tree.
namespace extra_keys {
inline constexpr const char* IsCompress = "iscompress";
inline constexpr const char* IsNumberedList = "isNumberedList";
inline constexpr const char* IsCheckList = "isCheckList";
inline constexpr const char* NameGenChar = "nameGenChar";
inline constexpr const char* CmdTopicId = "cmdTopicId";
inline constexpr const char* BtnColor = "btncolor";
inline constexpr const char* NtWinColor = "ntwincolor";
inline constexpr const char* NtNameColor = "ntnamecolor";
inline constexpr const char* ListUSColor = "listUSColor";
inline constexpr const char* ListFontStyle = "listfontsyle";
inline constexpr const char* ListFontColor = "listfontcolor";
// The key of a first password being set, held while the texts are rewritten under
// it and removed once the check text is stored; absent otherwise. Readers that do
// not know the name keep the line as it is.
inline constexpr const char* PendingKey = "pendingKey";
// How many topics an opening found the file to hold but could not show, where the
// repair that followed left nothing to count them by; -1 when topics went with a
// cut part of the file and nothing could count them; absent in a healthy document.
inline constexpr const char* LostTopics = "lostTopics";
// How many topics the file held before that loss (at least one more than it showed
// when the count is not known): the loss is told while it holds fewer.
inline constexpr const char* TopicsBefore = "topicsBefore";
}  // namespace extra_keys

// A whole decimal 32-bit integer after optional blanks and sign, else nothing.
std::optional<int32_t> TryDecimal(std::string_view text);
// The same, 0 when the text is not such a number.
int32_t DecimalOrZero(std::string_view text);

bool CompressOnFrom(std::string_view value);      // "iscompress", default "y"
bool YesOnFrom(std::string_view value);           // "isNumberedList", "isCheckList", default "n"
char NameGenCharFrom(std::string_view value);     // first character of the trimmed value, '.'
bool CopyInhibitedFrom(std::string_view value);   // "btncolor": two characters, first 'i'
bool PrintInhibitedFrom(std::string_view value);  // "btncolor": two characters, second 'i'
// An integer colour where 0 (or no number) means the given default.
int32_t ColourFrom(std::string_view value, int32_t whenZero);

}  // namespace topics
