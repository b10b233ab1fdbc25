#pragma once
// Topic names: link prefixes, unique-name suffixes, unnumbered topics and
// outline numbers. Names are bytes in the document code page.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "topics/model/node_tree.h"

namespace topics {

inline constexpr char DefaultNameGenChar = '.';

// True when the name starts with "~~" and JUMPVKN, JUMPFILE or JUMPTXT (ASCII case).
bool IsLinkTopicName(std::string_view name);
// The name without the first matching link prefix, trimmed.
std::string CutLinkPrefix(std::string_view name);
// "printcover" or a name starting with "~." (both without case) carries no number.
bool IsUnnumberedName(std::string_view name);
// "Note.12" gives "Note"; "Note.", ".5" and suffixes beyond 32 bits stay as they are.
std::string StripNameSuffix(std::string_view name, char nameGenChar);

// "2.1.3": per level the position among the siblings that carry numbers, plus one;
// topNumber other than -1 stands for the top-level ancestor's position.
std::string OutlineNumber(const TTopicNode* node, int topNumber,
                          const std::function<std::string(const TTopicNode*)>& nameOf);

struct TUniqueNameRules {
    char nameGenChar = DefaultNameGenChar;
    bool isImporting = false;
    // True when some node carries the name (ignoring case).
    std::function<bool(const std::string&)> isTaken;
    // The store's next record number, used when recNum is 0.
    std::function<uint32_t()> nextRecNum;
};

// The name, else name + separator + 1..10, else (outside imports) name +
// separator + record number.
std::string MakeUniqueName(const std::string& name, uint32_t recNum, bool check, const TUniqueNameRules& rules);

}  // namespace topics
