/*
 * Keeps the keyword index: a flat tree of keywords, each with a CR LF separated targets text whose
 * lines are "recnum~rest" references to topics. AddKeywordLine files each new keyword in keyword
 * order, using the order_ index whenever OrderIndexUsable finds the tree sorted, a check that is
 * redone when the tree's structure stamp changes. It appends a target line only when HasTargetLine
 * finds it absent, with a hash set of the lines already seen per node behind that check.
 * ListTargetEntries turns the lines back into names, dropping the lines of deleted records, and
 * the tree-stream methods save and restore keywords with their targets.
 */
#include "topics/model/keywords_list.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "common/core/stream_string.h"
#include "common/core/text_utils.h"
#include "topics/model/extra_option_values.h"

namespace topics {

namespace {

// ASCII a to z and the bytes 0xE0 to 0xFE other than 0xF7 lose 32, the four listed bytes map as
// shown, and every other byte comes back unchanged.
unsigned char LocaleUpper(unsigned char c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    switch (c) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return c;
    }
}

// Drops the two colons after each "~::", so "12~::a" becomes "12~a"; text without that sequence is
// copied as it is.
std::string Normalised(const std::string& targets) {
    std::string out;
    out.reserve(targets.size());
    for (size_t i = 0; i < targets.size(); ++i) {
        out.push_back(targets[i]);
        if (targets[i] == '~' && targets.compare(i + 1, 2, "::") == 0) i += 2;
    }
    return out;
}

// Hands each line of a CR LF (or LF) separated text to f, a last line without
// an end included, until f answers true; whether it did.
template <class F>
bool AnyLine(std::string_view text, F&& f) {
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string_view::npos) end = text.size();
        size_t stop = end;
        // Only one CR right before the line's end is cut, so "a\r\r\n" yields "a\r".
        if (stop > from && text[stop - 1] == '\r') --stop;
        if (f(text.substr(from, stop - from))) return true;
        // A text ending in LF hands no empty last line, because from then equals the size and the
        // loop stops.
        from = end + 1;
    }
    return false;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    AnyLine(text, [&](std::string_view line) {
        lines.emplace_back(line);
        return false;
    });
    return lines;
}

// Whether one of the lines of the text (as Lines splits it) is the line. An
// import adds to the same keywords over and over: the line is searched for as a
// whole and each find checked for being a whole line, instead of splitting.
bool HasLine(std::string_view text, std::string_view line) {
    // Lines the byte search cannot judge (empty, ending in CR, or holding an LF) are compared line
    // by line instead.
    if (line.empty() || line.back() == '\r' || line.find('\n') != std::string_view::npos)
        return AnyLine(text, [&](std::string_view l) { return l == line; });
    for (size_t from = 0; from < text.size();) {
        const void* hit = memmem(text.data() + from, text.size() - from, line.data(), line.size());
        if (!hit) return false;
        const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
        const size_t end = at + line.size();
        // A line ends at LF or at the text's end, a CR before either not counted.
        const bool starts = at == 0 || text[at - 1] == '\n';
        const bool ends = end == text.size() || text[end] == '\n' ||
                          (text[end] == '\r' && (end + 1 == text.size() || text[end + 1] == '\n'));
        if (starts && ends) return true;
        // Resumes one byte on, not past the whole find, so a find overlapping the failed one is
        // still tried.
        from = at + 1;
    }
    return false;
}

bool IsBlank(const std::string& s) { return common::Trim(s).empty(); }

}  // namespace

// Any sign from the installed order is reduced to -1, 0 or 1; with no order installed the bytes
// are compared.
int TVTKeywordsList::CompareKeywords(std::string_view a, std::string_view b) const {
    if (!keywordOrder_) return CompareKeywordBytes(a, b);
    const int c = keywordOrder_(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int TVTKeywordsList::CompareKeywordBytes(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = common::LocaleLower(static_cast<unsigned char>(a[i]));
        const unsigned char y = common::LocaleLower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    // On a common prefix the shorter keyword comes first: "ab" before "abc".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Resolves "name::sub::..." to "recnum~rest". The first segment is tried as a topic name, then the
// whole path, then ever longer prefixes, and the first one found takes what follows its "::" as
// rest. With no topic "A" but one named "A::B", the path "A::B::C" gives "recnum~C".
std::string TVTKeywordsList::MakeTargetLine(TKeywordTopicSource& topics, const std::string& path) {
    TTopicNode* node = nullptr;
    std::string rest;
    const size_t first = path.find("::");
    if (first == std::string::npos) {
        node = topics.FindNodeByName(path);
    } else {
        node = topics.FindNodeByName(path.substr(0, first));
        if (node) {
            rest = path.substr(first + 2);
        } else {
            node = topics.FindNodeByName(path);
            for (size_t sep = path.find("::", first + 2); !node && sep != std::string::npos;
                 sep = path.find("::", sep + 2)) {
                node = topics.FindNodeByName(path.substr(0, sep));
                if (node) rest = path.substr(sep + 2);
            }
        }
    }
    if (!node) return {};
    // A path that names a topic as a whole gives "recnum~" with nothing after the tilde; an
    // unresolved path gives an empty string.
    return std::to_string(topics.GetNodeRecNum(node)) + "~" + rest;
}

// A linear scan over the top-level keywords with SameTextLocale equality; skip lets a caller leave
// one node out.
TTopicNode* TVTKeywordsList::FindKeyword(const std::string& text, const TTopicNode* skip) const {
    for (TTopicNode* n = tree_.GetFirst(); n; n = n->NextSibling())
        if (n != skip && common::SameTextLocale(n->keyword, text)) return n;
    return nullptr;
}

TTopicNode* TVTKeywordsList::AddKeyword(TKeywordTopicSource& topics, const std::string& keyword,
                                        const std::string& path) {
    return AddKeywordLine(keyword, path, MakeTargetLine(topics, path));
}

TTopicNode* TVTKeywordsList::AddKeywordLine(const std::string& keyword, const std::string& path,
                                            const std::string& line) {
    // An empty line is allowed only with an empty path, which adds the keyword without a target; a
    // path that resolved to nothing is refused.
    if (common::Trim(keyword).empty() || (!path.empty() && line.empty()))
        throw platform::Exception("Invalid call addkeyword");
    std::string word = keyword;
    // Only the first byte is raised, so "apple" is filed as "Apple"; the trim check above makes
    // the keyword non-empty.
    word[0] = static_cast<char>(LocaleUpper(static_cast<unsigned char>(word[0])));

    // Kept sorted as keywords arrive: after the last keyword not above it.
    TTopicNode* node = nullptr;
    TTopicNode* before = nullptr;
    // A binary lookup in order_ when the tree is sorted, else a linear walk; both give an existing
    // keyword or the node to insert before.
    const bool indexed = OrderIndexUsable();
    if (indexed) {
        // In a sorted list the keywords equal to the word come together, the first of
        // them first; the order may take keywords for equal that the lookup does not.
        auto at = order_.lower_bound(word);
        for (; !node && at != order_.end() && CompareKeywords((*at)->keyword, word) == 0; ++at)
            if (common::SameTextLocale((*at)->keyword, word)) node = *at;
        // With no match, at is the first keyword ordered above the word, and it becomes the new
        // node's successor; with none the node goes last.
        if (!node && at != order_.end()) before = *at;
    } else {
        node = FindKeyword(word);
        // Walks past every keyword ordered at or below the word, so a new keyword lands after its
        // equals.
        before = tree_.GetFirst();
        while (before && CompareKeywords(before->keyword, word) <= 0) before = before->NextSibling();
    }
    if (!node) {
        node = before ? tree_.Add(before, TAttachMode::Before) : tree_.AddChild(nullptr);
        node->keyword = word;
        if (indexed) {
            order_.insert(node);
            // The stamp is taken after the insert, so the index, which already holds the new node,
            // is not rebuilt on the next call.
            orderStamp_ = tree_.StructureStamp();
        }
    }
    if (!line.empty()) {
        // Text that still holds "~::" is normalised and rewritten whole, and the line is checked
        // with HasLine instead of the line set.
        if (node->targets.find("~::") == std::string::npos) {
            // Already in its normal form: looked through and extended in place, since
            // an import adds to the same keywords over and over.
            if (!HasTargetLine(node, line)) {
                node->targets += line;
                node->targets += "\r\n";
                NoteTargetLine(node, line);
            }
        } else {
            const std::string targets = Normalised(node->targets);
            if (!HasLine(targets, line)) node->targets = targets + line + "\r\n";
        }
    }
    return node;
}

void TVTKeywordsList::Clear() {
    tree_.Clear();
    // The line set and coverage map refer to nodes by Handle, so they are emptied along with the
    // tree.
    lines_.Clear();
    covered_.clear();
}

namespace {

// A line the set can stand for: one that the text's own lines can equal.
bool FilableLine(std::string_view line) {
    // AnyLine never yields a line ending in CR or holding an LF, and empty lines are never entered
    // in the set, so such lines go to HasLine.
    return !line.empty() && line.back() != '\r' && line.find('\n') == std::string_view::npos;
}

uint64_t LineKey(const TTopicNode* node, std::string_view line) {
    // Mixes the node's handle into the line's hash so that equal lines under two keywords get
    // different keys; 0 marks a free slot, so a hash of 0 becomes 1.
    const uint64_t h = std::hash<std::string_view>{}(line) ^ (node->Handle() * 0x9E3779B97F4A7C15ull);
    return h != 0 ? h : 1;
}

}  // namespace

// Open addressing with linear probing over a power-of-two table, so key & mask picks the first
// slot. A probe ends at the key or at a 0 slot, and Insert keeps the table at most half full, so a
// free slot always exists.
bool TVTKeywordsList::TLineSet::Contains(uint64_t key) const {
    if (slots_.empty()) return false;
    const size_t mask = slots_.size() - 1;
    for (size_t i = key & mask;; i = (i + 1) & mask) {
        if (slots_[i] == key) return true;
        if (slots_[i] == 0) return false;
    }
}

void TVTKeywordsList::TLineSet::Insert(uint64_t key) {
    // The first insert makes 1024 slots, and then the table doubles: with 512 keys in 1024 slots,
    // the 513th needs 1026 > 1024 and triggers 2048 slots, with every old key inserted again.
    if ((used_ + 1) * 2 > slots_.size()) {
        std::vector<uint64_t> old = std::move(slots_);
        slots_.assign(std::max<size_t>(1024, old.size() * 2), 0);
        used_ = 0;
        for (uint64_t k : old)
            if (k != 0) Insert(k);
    }
    const size_t mask = slots_.size() - 1;
    for (size_t i = key & mask;; i = (i + 1) & mask) {
        if (slots_[i] == key) return;
        if (slots_[i] == 0) {
            slots_[i] = key;
            ++used_;
            return;
        }
    }
}

void TVTKeywordsList::TLineSet::Clear() {
    // Swapping with an empty vector frees the memory as well as the contents.
    std::vector<uint64_t>().swap(slots_);
    used_ = 0;
}

bool TVTKeywordsList::HasTargetLine(const TTopicNode* node, std::string_view line) {
    if (!FilableLine(line)) return HasLine(node->targets, line);
    // covered is the length of targets already entered in the set. A different length rescans the
    // whole text, and keys already present are not added twice.
    size_t& covered = covered_[node->Handle()];
    if (covered != node->targets.size()) {
        AnyLine(node->targets, [&](std::string_view l) {
            if (!l.empty()) lines_.Insert(LineKey(node, l));
            return false;
        });
        covered = node->targets.size();
    }
    // The set can only rule a line out: a hit may be a hash collision, so HasLine confirms it
    // against the text.
    return lines_.Contains(LineKey(node, line)) && HasLine(node->targets, line);
}

void TVTKeywordsList::NoteTargetLine(const TTopicNode* node, std::string_view line) {
    if (!FilableLine(line)) return;
    lines_.Insert(LineKey(node, line));
    // Called just after the line and its CR LF are appended, so the recorded length covers them
    // and no rescan follows.
    covered_[node->Handle()] = node->targets.size();
}

bool TVTKeywordsList::OrderIndexUsable() {
    // Rebuilt only when the structure stamp changed since the last check.
    if (orderKnown_ && orderStamp_ == tree_.StructureStamp()) return orderSorted_;
    order_.clear();
    orderSorted_ = true;
    const TTopicNode* previous = nullptr;
    for (TTopicNode* n = tree_.GetFirst(); n; n = n->NextSibling()) {
        if (previous && CompareKeywords(previous->keyword, n->keyword) > 0) orderSorted_ = false;
        previous = n;
        // While the walk stays sorted, each node is inserted with the end hint; after the first
        // pair out of order, no more are inserted and the index is emptied below.
        if (orderSorted_) order_.insert(order_.end(), n);
    }
    if (!orderSorted_) order_.clear();
    orderStamp_ = tree_.StructureStamp();
    orderKnown_ = true;
    return orderSorted_;
}

void TVTKeywordsList::AddKeywords(TKeywordTopicSource& topics, const std::string& text, bool select,
                                  const std::string& path) {
    const std::string trimmed = common::Trim(text);
    if (trimmed.empty()) return;
    // Each part is trimmed and blank parts are skipped, so "a; ;b" adds "A" and "B" with the same
    // target.
    const std::vector<std::string> parts = common::SplitString(trimmed, ";");
    if (!parts.empty() && select) tree_.ClearSelection();
    // Every part targets the same topic: it is looked up once.
    std::optional<std::string> line;
    for (const std::string& part : parts) {
        const std::string keyword = common::Trim(part);
        if (keyword.empty()) continue;
        // Made on the first keyword, so a text of separators only, such as ";;", never looks up
        // the path.
        if (!line) line = MakeTargetLine(topics, path);
        TTopicNode* node = AddKeywordLine(keyword, path, *line);
        if (select) tree_.SetSelected(node, true);
    }
}

void TVTKeywordsList::SortKeywords() {
    std::vector<TTopicNode*> nodes;
    for (TTopicNode* n = tree_.GetFirst(); n; n = n->NextSibling()) nodes.push_back(n);
    // stable_sort keeps keywords the order calls equal in their current order.
    std::stable_sort(nodes.begin(), nodes.end(), [this](const TTopicNode* a, const TTopicNode* b) {
        return CompareKeywords(a->keyword, b->keyword) < 0;
    });
    tree_.BeginUpdate();
    // Each node is moved right after the one before it in sorted order, so the list ends up sorted
    // from the first node's place onward.
    for (size_t i = 1; i < nodes.size(); ++i) tree_.MoveTo(nodes[i], nodes[i - 1], TAttachMode::After);
    tree_.EndUpdate();
}

std::vector<TKeywordTarget> TVTKeywordsList::ListTargetEntries(TKeywordTopicSource& topics, TTopicNode* node,
                                                               bool namesOnly) {
    std::vector<TKeywordTarget> entries;
    if (!node) return entries;
    const std::string targets = Normalised(node->targets);
    if (IsBlank(targets)) return entries;
    const std::vector<std::string> lines = Lines(targets);
    std::vector<bool> gone(lines.size(), false);  // lines whose records no longer exist
    bool deleted = false;
    // From the last line to the first: of two lines that list alike, the later one stays.
    for (size_t i = lines.size(); i-- > 0;) {
        const std::string& line = lines[i];
        const size_t tilde = line.find('~');
        // A line without a tilde or without a number before it is skipped here and kept in the
        // text.
        const std::optional<int32_t> number =
            tilde == std::string::npos ? std::nullopt : TryDecimal(std::string_view(line).substr(0, tilde));
        if (!number) continue;
        // The number is converted to uint32_t, so -1 becomes 4294967295.
        const uint32_t recNum = static_cast<uint32_t>(*number);
        if (!topics.ObjectExists(recNum)) {
            gone[i] = deleted = true;
            continue;
        }
        std::string name = common::Trim(topics.GetTopicNameByRecNum(recNum));
        if (name.empty()) continue;
        std::string shown = line;
        // With namesOnly only "recnum~" is kept, so the entry becomes the bare topic name.
        if (namesOnly) shown.resize(tilde + 1);
        if (shown.size() > tilde + 1) name += "::";
        // "12~Intro" with topic 12 named "Guide" becomes "Guide::Intro", and "12~" becomes
        // "Guide".
        shown.replace(0, tilde + 1, name);
        entries.push_back({std::move(shown), recNum});
    }
    if (deleted) {
        std::string rewritten;
        for (size_t i = 0; i < lines.size(); ++i)
            if (!gone[i]) rewritten += lines[i] + "\r\n";
        // Only the lines of deleted records are dropped; the text becomes the normalised lines,
        // each ending in CR LF.
        node->targets = rewritten;
    }
    // Sorted in the keywords' order; of equal lines the one listed first stays.
    std::stable_sort(entries.begin(), entries.end(), [this](const TKeywordTarget& a, const TKeywordTarget& b) {
        return CompareKeywords(a.line, b.line) < 0;
    });
    // After the sort, unique removes neighbours the order calls equal, such as one name reached
    // through two lines.
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [this](const TKeywordTarget& a, const TKeywordTarget& b) {
                                  return CompareKeywords(a.line, b.line) == 0;
                              }),
                  entries.end());
    return entries;
}

std::vector<TKeywordTarget> TVTKeywordsList::ListTargetEntriesByKeyword(TKeywordTopicSource& topics,
                                                                        const std::string& keyword, bool namesOnly) {
    if (common::Trim(keyword).empty()) return {};
    return ListTargetEntries(topics, FindKeyword(keyword), namesOnly);
}

void TVTKeywordsList::ListTargets(TKeywordTopicSource& topics, TTopicNode* node, std::string& text,
                                  bool namesOnly) {
    text.clear();
    for (const TKeywordTarget& t : ListTargetEntries(topics, node, namesOnly)) text += t.line + "\r\n";
}

void TVTKeywordsList::ListTargetsByKeyword(TKeywordTopicSource& topics, const std::string& keyword,
                                           std::string& text, bool namesOnly) {
    text.clear();
    for (const TKeywordTarget& t : ListTargetEntriesByKeyword(topics, keyword, namesOnly)) text += t.line + "\r\n";
}

bool TVTKeywordsList::HasNoTargets(const TTopicNode* node) { return IsBlank(node->targets); }

// Only the shared prefix is compared: typed "ap" matches "Apple", and so does "apples", since only
// five bytes are compared. Keywords the tree does not show never match.
bool TVTKeywordsList::MatchesSearch(const TTopicNode* node, const std::string& typed) const {
    if (!tree_.IsShown(node)) return false;
    const size_t n = std::min(typed.size(), node->keyword.size());
    return common::SameTextAscii(std::string_view(typed).substr(0, n), std::string_view(node->keyword).substr(0, n));
}

std::string TVTKeywordsList::SaveNodePayload(const TTopicNode* node) {
    std::string out;
    // Keyword first, then targets, the order LoadNodePayload reads them in.
    common::AppendStreamString(out, node->keyword);
    common::AppendStreamString(out, node->targets);
    return out;
}

void TVTKeywordsList::LoadNodePayload(TTopicNode* node, std::span<const uint8_t> chunk) {
    size_t pos = 0;
    std::string keyword = common::ReadStreamString(chunk, pos);
    std::string targets = common::ReadStreamString(chunk, pos);
    node->keyword = std::move(keyword);
    node->targets = std::move(targets);
}

std::vector<uint8_t> TVTKeywordsList::SaveTreeStream() {
    store::TTreeStreamData data;
    for (TTopicNode* n = tree_.GetFirst(); n; n = n->NextSibling()) {
        const std::string payload = SaveNodePayload(n);
        store::TTreeNodeHeader header;
        // Every keyword is saved visible and at the top level, with its selection kept.
        header.states = static_cast<uint16_t>(store::kNodeVisible | (n->selected ? store::kNodeSelected : 0));
        data.Add(store::TTreeStreamData::kNoParent, header,
                 std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()));
    }
    return store::WriteTreeStream(data);
}

void TVTKeywordsList::LoadTreeStream(std::span<const uint8_t> stream) {
    Clear();
    // A damaged stream fails before any keyword is made. Every node becomes a
    // keyword at the top level, in stream order; its payload follows the nodes
    // stored beneath it.
    store::CheckTreeStream(stream);
    using TStep = store::TTreeStreamReader::TStep;
    store::TTreeStreamReader reader(stream);
    std::vector<TTopicNode*> open;  // made for the nodes being read, innermost last
    tree_.BeginUpdate();
    try {
        for (TStep step = reader.Next(); step != TStep::Done; step = reader.Next()) {
            if (step == TStep::NodeStart) {
                open.push_back(tree_.AddChild(nullptr));
                continue;
            }
            // Any step other than NodeStart closes the innermost open keyword and fills it from
            // its payload, if it has one.
            TTopicNode* node = open.back();
            open.pop_back();
            if (reader.HasUserData()) LoadNodePayload(node, reader.UserData());
        }
    } catch (...) {
        // EndUpdate comes before Clear so that the updates stay paired; the partly built list is
        // dropped and the exception passed on.
        tree_.EndUpdate();
        Clear();
        throw;
    }
    tree_.EndUpdate();
}

}  // namespace topics
