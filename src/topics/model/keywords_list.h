#pragma once
// The keyword index of the open document: a flat list of keywords, each with
// target lines "<record number>~<rest of the topic path>" + CR LF. The list is
// kept in records 310/311 as a tree stream; each node's payload is the keyword
// and the targets as length-prefixed strings.
#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/exception.h"
#include "store/tree_stream.h"
#include "topics/model/node_tree.h"

namespace topics {

// What the keyword index asks of the topic tree.
class TKeywordTopicSource {
public:
    virtual ~TKeywordTopicSource() = default;
    // The first node in tree order whose topic name equals the name, ignoring case.
    virtual TTopicNode* FindNodeByName(const std::string& name) = 0;
    virtual uint32_t GetNodeRecNum(const TTopicNode* node) const = 0;
    virtual std::string GetTopicNameByRecNum(uint32_t recNum) = 0;
    // The record still exists in the document.
    virtual bool ObjectExists(uint32_t recNum) = 0;
};

inline constexpr const char* NoTargetsHint = "This keyword has no targets.";

// One listed target: its line (the topic's name, with "::" and the rest when
// there is one) and the record number of its topic.
struct TKeywordTarget {
    std::string line;
    uint32_t recNum = 0;
};

// How two keywords are ordered: below, equal to or above 0. Keywords that
// FindKeyword takes for one must be equal. The program orders by the user's
// locale (topics/keyword_collation.h); without an order the list compares the
// code page's bytes, letters folded to lower case.
using TKeywordOrder = std::function<int(std::string_view, std::string_view)>;

class TVTKeywordsList : public store::IStreamTree {
public:
    explicit TVTKeywordsList(TKeywordOrder order = {}) : keywordOrder_(std::move(order)) {}
    TVTKeywordsList(const TVTKeywordsList&) = delete;
    TVTKeywordsList& operator=(const TVTKeywordsList&) = delete;

    TNodeTree& Tree() { return tree_; }
    const TNodeTree& Tree() const { return tree_; }

    // Adds every keyword of a ";"-separated text with the same target.
    void AddKeywords(TKeywordTopicSource& topics, const std::string& text, bool select, const std::string& path);
    // Raises "Invalid call addkeyword" for an empty keyword or a path naming no topic.
    TTopicNode* AddKeyword(TKeywordTopicSource& topics, const std::string& keyword, const std::string& path);
    TTopicNode* FindKeyword(const std::string& text, const TTopicNode* skip = nullptr) const;
    void SortKeywords();
    // The keyword's live targets as sorted topic names, one per line ending CR LF;
    // targets whose record is gone are dropped from the node.
    void ListTargets(TKeywordTopicSource& topics, TTopicNode* node, std::string& text, bool namesOnly);
    void ListTargetsByKeyword(TKeywordTopicSource& topics, const std::string& keyword, std::string& text,
                              bool namesOnly);
    // The same lines with their topics' record numbers. Names repeat, so lines of
    // different topics can merge; the merged line keeps the last stored target.
    std::vector<TKeywordTarget> ListTargetEntries(TKeywordTopicSource& topics, TTopicNode* node, bool namesOnly);
    std::vector<TKeywordTarget> ListTargetEntriesByKeyword(TKeywordTopicSource& topics, const std::string& keyword,
                                                           bool namesOnly);

    // Drawn in red with NoTargetsHint.
    static bool HasNoTargets(const TTopicNode* node);
    // Incremental search: the typed text and the keyword agree over the shorter length.
    bool MatchesSearch(const TTopicNode* node, const std::string& typed) const;
    // -1, 0 or 1 by keyword in the list's order.
    int CompareKeywords(std::string_view a, std::string_view b) const;
    // The order without one given: code page bytes, letters folded to lower case.
    static int CompareKeywordBytes(std::string_view a, std::string_view b);

    // Node payload of the tree stream.
    static std::string SaveNodePayload(const TTopicNode* node);
    // Reads a payload of exactly the chunk's bytes; raises on a damaged chunk.
    static void LoadNodePayload(TTopicNode* node, std::span<const uint8_t> chunk);

    void Clear();

    // store::IStreamTree: records 310/311. Nodes read below the top level (the
    // list never writes any) join the top level.
    std::vector<uint8_t> SaveTreeStream() override;
    void LoadTreeStream(std::span<const uint8_t> stream) override;
    void ClearTree() override { Clear(); }

    // The target line ("%d~%s") of a topic path, '' when it names no topic.
    static std::string MakeTargetLine(TKeywordTopicSource& topics, const std::string& path);

private:
    // AddKeyword with the target line already made from the path.
    TTopicNode* AddKeywordLine(const std::string& keyword, const std::string& path, const std::string& line);

    // Keywords by order, for filing many at once; made again after any change of
    // structure that was not its own. Unused while the list is out of order (a
    // damaged document), where only the walk in list order gives the same answer.
    struct KeywordLess {
        using is_transparent = void;
        const TVTKeywordsList* list;
        bool operator()(const TTopicNode* a, const TTopicNode* b) const {
            return list->CompareKeywords(a->keyword, b->keyword) < 0;
        }
        bool operator()(const TTopicNode* a, const std::string& b) const { return list->CompareKeywords(a->keyword, b) < 0; }
        bool operator()(const std::string& a, const TTopicNode* b) const { return list->CompareKeywords(a, b->keyword) < 0; }
    };
    bool OrderIndexUsable();

    // Target lines filed so far, by a hash of keyword node and line: a line not
    // found here is new to its keyword, so filing topic after topic under one
    // keyword does not read through its whole target text each time. A node is
    // covered while its text has the length its last filing left; a text changed
    // otherwise has its lines filed again. Hashes of lines dropped since only cost
    // a look at the text, which decides whenever a hash is found.
    class TLineSet {
    public:
        bool Contains(uint64_t key) const;
        void Insert(uint64_t key);
        void Clear();

    private:
        std::vector<uint64_t> slots_;  // open addressing, 0 marks a free slot
        size_t used_ = 0;
    };
    // Whether the node's normal-form text holds the line, filing the text first
    // when the set does not cover it.
    bool HasTargetLine(const TTopicNode* node, std::string_view line);
    void NoteTargetLine(const TTopicNode* node, std::string_view line);
    TLineSet lines_;
    std::unordered_map<TNodeHandle, size_t> covered_;  // node -> text length filed

    TKeywordOrder keywordOrder_;
    TNodeTree tree_;
    std::multiset<TTopicNode*, KeywordLess> order_{KeywordLess{this}};
    uint64_t orderStamp_ = 0;
    bool orderKnown_ = false;
    bool orderSorted_ = false;
};

}  // namespace topics
