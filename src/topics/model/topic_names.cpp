/*
 * Rules for topic names: a "~~" plus link keyword prefix marks a link topic, "printcover" or a
 * "~." start keeps a topic out of outline numbers, and a trailing separator plus digits marks a
 * generated suffix. OutlineNumber and MakeUniqueName learn names and clashes only through the
 * callbacks they are given.
 */
#include "topics/model/topic_names.h"

#include <climits>

#include "common/core/text_utils.h"
#include "viewer/core/link_commands.h"

namespace topics {

namespace {

constexpr viewer::TLinkKeyword LinkTopicKeywords[] = {viewer::lkJumpVkn, viewer::lkJumpFile, viewer::lkJumpTxt};

// Length of the link prefix the name starts with, 0 when none.
size_t LinkPrefixLength(std::string_view name) {
    if (!common::AsciiStartsWithNoCase(name, "~~")) return 0;
    for (viewer::TLinkKeyword k : LinkTopicKeywords) {
        const std::string_view keyword = viewer::LinkKeywords[k];
        // The length covers the "~~" and the keyword, both matched without regard to case.
        if (common::AsciiStartsWithNoCase(name.substr(2), keyword)) return 2 + keyword.size();
    }
    return 0;
}

}  // namespace

bool IsLinkTopicName(std::string_view name) { return LinkPrefixLength(name) > 0; }

std::string CutLinkPrefix(std::string_view name) { return common::Trim(name.substr(LinkPrefixLength(name))); }

bool IsUnnumberedName(std::string_view name) {
    return common::SameTextAscii(name, "printcover") || common::AsciiStartsWithNoCase(name, "~.");
}

std::string StripNameSuffix(std::string_view name, char nameGenChar) {
    const size_t at = name.rfind(nameGenChar);
    // With '_' as the character, "Notes_12" gives "Notes", while "_12", "Notes_", "Notes_1a" and a
    // suffix above INT_MAX stay whole.
    if (at == std::string_view::npos || at == 0 || at + 1 == name.size()) return std::string(name);
    const std::string_view suffix = name.substr(at + 1);
    if (!common::IsAllDigits(suffix)) return std::string(name);
    long long value = 0;
    for (char c : suffix) {
        value = value * 10 + (c - '0');
        if (value > INT_MAX) return std::string(name);
    }
    return std::string(name.substr(0, at));
}

std::string OutlineNumber(const TTopicNode* node, int topNumber,
                          const std::function<std::string(const TTopicNode*)>& nameOf) {
    std::string text;
    for (const TTopicNode* n = node; n; n = n->Parent()) {
        long long position = 0;
        // A top-level node takes topNumber unless it is -1; otherwise each level counts its
        // earlier numbered siblings, so the second child of the third numbered top node reads
        // "3.2".
        if (n->Parent() == nullptr && topNumber != -1) {
            position = topNumber;
        } else {
            for (const TTopicNode* s = n->PrevSibling(); s; s = s->PrevSibling())
                if (!IsUnnumberedName(nameOf(s))) ++position;
        }
        text.insert(0, std::to_string(position + 1) + ".");
    }
    // Drops the trailing dot; a null node gives an empty string.
    if (text.size() > 1) text.pop_back();
    return text;
}

std::string MakeUniqueName(const std::string& name, uint32_t recNum, bool check, const TUniqueNameRules& rules) {
    const std::string separator(1, rules.nameGenChar);
    std::string tried;
    if (check) {
        if (!rules.isTaken(name)) return name;
        for (int i = 1; i <= 10; ++i) {
            tried = name + separator + std::to_string(i);
            if (!rules.isTaken(tried)) return tried;
        }
    }
    // Checking tries the name, then suffixes 1 to 10; an import returns the last one tried (suffix
    // 10) even if it is taken, or the unchecked name.
    if (rules.isImporting) return check ? tried : name;
    if (recNum == 0 && rules.nextRecNum) recNum = rules.nextRecNum();
    // Otherwise the record number is appended, and a 0 is replaced by nextRecNum's value when that
    // callback is set.
    return name + separator + std::to_string(recNum);
}

}  // namespace topics
