// Damage survey: makes five documents, damages copies of them in many ways, opens
// each copy headless through the topic model as a user would (read-only; writable
// answered Yes, then again; writable answered No, then Yes; a protected copy with
// its password cancelled) and tallies what each open did. Each copy runs in a child process, so a crash or a hang is counted and
// the survey goes on. Run by hand; see README.md.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/import_driver.h"
#include "platform/core/codepage.h"
#include "store/compress_errors.h"
#include "store/object_store.h"
#include "support/block_damage.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "topics/keyword_collation.h"
#include "topics/model/keywords_list.h"
#include "topics/model/topic_list.h"

namespace {

using testing_support::Damage;
using testing_support::PutI32;
using testing_support::StoredBlock;
using testing_support::StoredBlocks;

// MakeDocuments sets this password on "protected". OpenOnce queues it for every mode except
// PasswordCancelled.
constexpr const char* kPassword = "secret";
// An open still unreported this many seconds after its "B" line is killed by the parent and
// counted as a hang.
constexpr int kHangSeconds = 10;

// Reads 4 bytes in host byte order at `at`, with no bounds check. Callers pass offsets inside the
// healthy bytes.
int32_t I32(const std::string& b, int64_t at) {
    int32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// ---- The documents

struct Document {
    std::string name;
    std::string bytes;
    bool protectedCopy = false;
    size_t held = 0;                      // topics of the healthy document
    uint32_t depth = 0;                   // its deepest level
    int32_t parentRec = 0;                // the top-level item with the largest subtree
    int32_t textRec = 0;                  // the text record of a topic in the middle
    std::map<uint32_t, uint32_t> levels;  // each topic's level, by its record number
    // The step between cuts in New's cut-at-every-byte series: 1 cuts at each byte of the middle
    // block, 16 at every sixteenth byte.
    int everyByteStride = 1;
    // When non-zero, CopiesOf calls Sampled instead of the four generators, and this is the total
    // number of blocks Sampled damages, fixed records included.
    size_t sampledBlocks = 0;  // 0: the test generators over every block
};

// One topic in the import's topic-text form.
std::string TopicEntry(const std::string& name, int level, const std::string& keywords, const std::string& text) {
    // Lines end in CRLF. For example, TopicEntry("A", 1, "k", "t") gives "Topic: A\r\n~level:
    // 1\r\n~keywords: k\r\nt\r\n".
    return "Topic: " + name + "\r\n~level: " + std::to_string(level) + "\r\n~keywords: " + keywords + "\r\n" + text + "\r\n";
}

// 30 topics, as the damaged-frame tests make them: six parents with four children
// each, keywords of their own and shared.
std::string ThirtyTopics() {
    std::string text;
    for (int parent = 0; parent < 6; ++parent) {
        const std::string p = std::to_string(parent);
        text += TopicEntry("P" + p, 0, "parent" + p, "Text of parent " + p + std::string(200, 'p'));
        for (int child = 0; child < 4; ++child)
            text += TopicEntry("C" + p + std::to_string(child), 1, "child", "Child text " + std::to_string(child));
    }
    return text;
}

// An outline of `count` topics up to six levels deep, each with two keywords.
std::string Outline(int count) {
    // Topic i takes levels[i mod 13], so the outline climbs from 0 to 5 and back in a 13-step
    // cycle. The largest level is 5, which gives six levels.
    static const int levels[] = {0, 1, 2, 3, 4, 5, 5, 4, 3, 2, 1, 2, 1};
    std::string text;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        // For example, topic 100 gets level levels[9] = 2, keywords "word3;group2", and a text
        // padded with 40 + 3700 % 300 = 140 copies of 'w'.
        text += TopicEntry("Topic " + n, levels[i % std::size(levels)],
                           "word" + std::to_string(i % 97) + ";group" + std::to_string(i % 7),
                           "Text of topic " + n + ": " + std::string(static_cast<size_t>(40 + (i * 37) % 300), 'a' + i % 26));
    }
    return text;
}

void Build(const std::string& text, const std::string& path) {
    // The topic text goes to a temporary file next to the target, which is removed once the
    // document is built.
    const std::string source = path + ".topics.tmp";
    testing_support::WriteFileBytes(source, text);
    app::BuildDocumentFromTopicText(source, path);
    std::filesystem::remove(source);
}

// A list set up as the viewer's frame sets it up.
void Prepare(topics::TVTTopicList& list, const std::string& path, bool readOnly) {
    // These are the flags the viewer's frame sets. FileIsReadOnly answers from readOnly, not from
    // the file's real permissions.
    list.isForVarnookViewer = true;
    list.passwordBeforeLoading = true;
    list.FileIsReadOnly = [readOnly](const std::string&) { return readOnly; };
    list.SetODBFileName(path);
}

// Made in a child process: the parent keeps no threads of the store's when it forks.
void MakeDocuments(const std::string& folder) {
    // Installed for the whole function, so any message the store tells lands in ui.told and fails
    // the make at the end of the loop.
    testing_support::ScriptedUi ui;
    Build(ThirtyTopics(), folder + "/30 topics.varnook");
    Build(platform::TextFileToCodePage(testing_support::ReadFileBytes(TESSALY_HELP_SOURCE)), folder + "/help.varnook");
    Build(Outline(500), folder + "/500 topics.varnook");
    Build(Outline(5000), folder + "/5000 topics.varnook");
    // Built unprotected like the 30-topic document. The block below then opens it writable and
    // sets its password and hint.
    Build(ThirtyTopics(), folder + "/protected.varnook");
    {
        topics::TVTTopicList list;
        Prepare(list, folder + "/protected.varnook", false);
        list.SetActive(true);
        if (!list.ChangePassword(kPassword, "", "a hint")) throw std::runtime_error("password not set");
        list.SetActive(false);
    }
    for (const char* name : {"30 topics", "help", "500 topics", "5000 topics", "protected"}) {
        const std::string path = folder + "/" + name + ".varnook";
        // Refilled on every pass, because the protected document's prompt pops it. Unprotected
        // documents leave it unused.
        ui.passwords = {kPassword};
        topics::TVTTopicList list;
        // Opened read-only so that measuring leaves the healthy bytes as built.
        Prepare(list, path, true);
        list.SetActive(true);
        topics::TNodeTree& tree = list.Tree();
        uint32_t depth = 0;
        std::vector<topics::TTopicNode*> nodes;
        // Walks the tree in display order, which the subtree count below relies on.
        for (topics::TTopicNode* n = tree.GetFirst(); n; n = tree.GetNext(n)) {
            depth = std::max(depth, n->Level());
            nodes.push_back(n);
        }
        // The top-level topic with the most topics beneath it.
        int32_t parent = 0;
        size_t most = 0;
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (nodes[i]->Level() != 0) continue;
            size_t below = 0;
            while (i + below + 1 < nodes.size() && nodes[i + below + 1]->Level() > 0) ++below;
            if (below > most) most = below, parent = static_cast<int32_t>(nodes[i]->recNum);
        }
        // The data object of the middle node in display order becomes textRec, which New later
        // moves into the item group.
        const int32_t text = list.GetItem(nodes[nodes.size() / 2])->GetDataObjectId();
        list.SetActive(false);
        std::ofstream info(path + ".info");
        // The .info format: count, depth, parentRec and textRec on the first line, then one
        // "recNum level" line per node. main reads it back in this order.
        info << nodes.size() << ' ' << depth << ' ' << parent << ' ' << text << '\n';
        for (const topics::TTopicNode* n : nodes) info << n->recNum << ' ' << n->Level() << '\n';
        // A healthy document must open without any message. Otherwise the maker exits with 1 and
        // the survey stops.
        if (!ui.told.empty()) throw std::runtime_error(name + std::string(": ") + ui.told.front().text);
    }
}

// ---- The damage

// A damaged copy, kept as its differences from the healthy bytes (thousands of
// copies of a large document would not fit in memory whole).
struct Copy {
    std::string family;
    std::string label;
    size_t size = 0;
    // Pairs of (offset, replacement bytes), in ascending offset order.
    std::vector<std::pair<size_t, std::string>> patches;
};

// Bytes past the healthy file's end count as different. A shorter copy is described by size alone.
Copy Differences(std::string family, std::string label, const std::string& good, const std::string& bytes) {
    Copy c{std::move(family), std::move(label), bytes.size(), {}};
    for (size_t i = 0; i < bytes.size();) {
        if (i < good.size() && bytes[i] == good[i]) {
            ++i;
            continue;
        }
        size_t end = i + 1;
        // A run goes on over short stretches of equal bytes.
        for (size_t same = 0; end < bytes.size() && same < 16; ++end)
            same = end < good.size() && bytes[end] == good[end] ? same + 1 : 0;
        c.patches.emplace_back(i, bytes.substr(i, end - i));
        i = end;
    }
    return c;
}

std::string BytesOf(const std::string& good, const Copy& c) {
    std::string bytes = good;
    // A cut copy is truncated first. Every patch lies below c.size, so replace never grows the
    // string.
    bytes.resize(c.size);
    for (const auto& [at, part] : c.patches) bytes.replace(at, part.size(), part);
    return bytes;
}

// The family of a copy made by the test generators, from its label.
std::string FamilyOf(const std::string& label) {
    // The first matching test wins, so the order matters. "record number -1 of record 600 at 4096"
    // from Sampled contains "record number" but does not start with "file header", so it is "block
    // number or group". "link to itself of record …" passes every earlier test and lands on "block
    // link".
    const auto has = [&](const char* part) { return label.find(part) != std::string::npos; };
    const auto starts = [&](const char* part) { return label.starts_with(part); };
    if (starts("cut at the end")) return "cut at a block end";
    if (starts("cut in the header") || starts("cut in the data")) return "cut inside a block";
    if (has("loop of records")) return "loop of 3";
    if (starts("self-linked")) return "self-linked block";
    if (has("free list head")) return "free list";
    if (has("at the block of record")) return "chain head or link at another chain";
    if (starts("chain head") || starts("all chain heads")) return "chain heads";
    if (has("record number")) return starts("file header") ? "record counter" : "block number or group";
    if (starts("file header")) return "file header tag or version";
    if (has(" numbered ")) return "item numbered 0, -1 or past the counter";
    if (has("in the item group")) return "fixed record in the item group";
    if (starts("flipped header byte")) return "block header byte flipped";
    if (starts("block size") || starts("data size")) return "block or data size";
    if (starts("marked free") || starts("free flag")) return "block marked free";
    if (starts("group")) return "block number or group";
    if (starts("link")) return "block link";
    if (has("mark ") || starts("reserved")) return "block marks";
    // Any label that matches none of the tests above.
    return "data damage";
}

class Damager {
public:
    Damager(const Document& doc, std::vector<Copy>& out)
        : doc_(doc), good_(doc.bytes), blocks_(StoredBlocks(doc.bytes)), out_(out) {}

    void Add(const std::string& family, const std::string& label, const std::function<void(std::string&)>& change) {
        std::string copy = good_;
        change(copy);
        // Each change edits a fresh copy of the healthy bytes. A copy equal to the healthy file,
        // or whose hash was already seen, is dropped, so the first method to make some bytes names
        // their family.
        if (copy == good_ || !seen_.insert(std::hash<std::string>{}(copy)).second) return;
        out_.push_back(Differences(family, label, good_, copy));
    }
    void AddAll(std::vector<Damage>&& copies) {
        // Generator copies are deduplicated the same way, and their family is taken from their
        // label.
        for (Damage& d : copies)
            if (seen_.insert(std::hash<std::string>{}(d.bytes)).second)
                out_.push_back(Differences(FamilyOf(d.label), d.label, good_, d.bytes));
    }

    // The used block with this record number. Free blocks are skipped, and the first match in file
    // order is returned.
    const StoredBlock* Of(int32_t recnum) const {
        for (const StoredBlock& k : blocks_)
            if (!k.free && k.recnum == recnum) return &k;
        return nullptr;
    }
    // The offset one past the block: its start, plus the header, plus blksize.
    static size_t End(const StoredBlock& k) { return static_cast<size_t>(k.at + testing_support::kBlockHeader + k.blksize); }
    // Used blocks of group 1 with record numbers of 500 or more, in file order. The survey treats
    // these as topic items.
    std::vector<StoredBlock> Items() const {
        std::vector<StoredBlock> items;
        for (const StoredBlock& k : blocks_)
            if (!k.free && k.group == 1 && k.recnum >= 500) items.push_back(k);
        return items;
    }
    // The block whose link leads to `target`, or none.
    const StoredBlock* Before(const StoredBlock& target) const {
        // Looks for a block whose field at offset 12, written as the link throughout this class,
        // holds target's offset in the healthy bytes.
        for (const StoredBlock& k : blocks_)
            if (I32(good_, k.at + 12) == target.at) return &k;
        return nullptr;
    }

    // Kinds beside the generators': cuts at block ends, loops, swaps, the free list,
    // the record counter, keyword records, zeroed pages, flipped file header bits.
    void Earlier() {
        // A cut at every block end (at most 60, spread over the file).
        const size_t step = std::max<size_t>(1, blocks_.size() / 60);
        for (size_t i = 0; i + 1 < blocks_.size(); i += step)
            Add("cut at a block end", "cut at the end of the block at " + std::to_string(blocks_[i].at),
                [&](std::string& b) { b.resize(End(blocks_[i])); });
        const std::vector<StoredBlock> items = Items();
        if (items.size() >= 12) {
            // With at least 12 items, mid is at least 1 and mid+9 stays in range for the 10-item
            // loop. For 12 items, mid is 1 and the last item used is 10.
            const size_t mid = items.size() / 2 - 5;
            for (size_t length : {size_t{2}, size_t{10}})
                Add("loop of " + std::to_string(length), "loop of " + std::to_string(length) + " items", [&](std::string& b) {
                    // Item mid+j links to mid+(j+1) mod length, so the last item links back to the
                    // first. For length 2, items mid and mid+1 point at each other.
                    for (size_t j = 0; j < length; ++j)
                        PutI32(b, items[mid + j].at + 12, static_cast<int32_t>(items[mid + (j + 1) % length].at));
                });
            // Two neighbouring blocks change places; the links still lead to the old places.
            for (size_t at : {size_t{0}, mid, items.size() - 2}) {
                const StoredBlock& a = items[at];
                const StoredBlock* b = nullptr;
                // b is the block that directly follows a in the file.
                for (size_t j = 0; j + 1 < blocks_.size(); ++j)
                    if (blocks_[j].at == a.at) b = &blocks_[j + 1];
                if (!b) continue;
                Add("blocks swapped", "blocks at " + std::to_string(a.at) + " and " + std::to_string(b->at) + " swapped",
                    [&](std::string& s) {
                        // Both blocks are taken from the healthy bytes and written back in the
                        // other order over the same span, so each moves while the links still hold
                        // the old offsets.
                        const std::string first = good_.substr(static_cast<size_t>(a.at), End(a) - static_cast<size_t>(a.at));
                        const std::string second = good_.substr(static_cast<size_t>(b->at), End(*b) - static_cast<size_t>(b->at));
                        s.replace(static_cast<size_t>(a.at), first.size() + second.size(), second + first);
                    });
            }
            // One record number in two chains: an item given the number of an item of another chain.
            for (size_t at : {size_t{1}, mid, items.size() - 1}) {
                const StoredBlock& a = items[at];
                const StoredBlock& b = items[at - 1];
                Add("one number in two chains", "record " + std::to_string(a.recnum) + " numbered " + std::to_string(b.recnum),
                    [&](std::string& s) { PutI32(s, a.at + 4, b.recnum); });
            }
        }
        // The free list.
        const int32_t size = static_cast<int32_t>(good_.size());
        // Only the first free block in file order gets these changes, because of the break below.
        for (const StoredBlock& k : blocks_) {
            if (!k.free) continue;
            // Offset 16 is the free flag: this code writes 0 for used and 1 for free.
            Add("free list", "free block at " + std::to_string(k.at) + " marked used", [&](std::string& b) { b[k.at + 16] = 0; });
            if (!items.empty())
                Add("free list", "free block at " + std::to_string(k.at) + " linked to an item",
                    [&](std::string& b) { PutI32(b, k.at + 12, static_cast<int32_t>(items[items.size() / 2].at)); });
            Add("free list", "free block at " + std::to_string(k.at) + " linked to itself",
                [&](std::string& b) { PutI32(b, k.at + 12, static_cast<int32_t>(k.at)); });
            break;
        }
        if (!items.empty())
            Add("free list", "free list head at an item",
                [&](std::string& b) { PutI32(b, 4, static_cast<int32_t>(items.back().at)); });
        // Header offset 4 is written as the free list head. These two copies point it at an item
        // and past the end of the file.
        Add("free list", "free list head past the end", [&](std::string& b) { PutI32(b, 4, size + 4096); });
        // The record counter.
        const int32_t last = I32(good_, 12);
        for (int32_t value : {last - 1, last - 10, last / 2, 300, last + 1, last + 1000, INT32_MAX - 1})
            Add("record counter", "last record number " + std::to_string(value), [&](std::string& b) { PutI32(b, 12, value); });
        // Keyword records.
        for (int32_t rec : {store::kRecKeywordTree, store::kRecKeywordTree + 1}) {
            const StoredBlock* k = Of(rec);
            if (!k) continue;
            const std::string r = " of record " + std::to_string(rec);
            Add("keyword records", "marked free" + r, [&](std::string& b) { b[k->at + 16] = 1; });
            // Block data starts 32 bytes into the block. This flips bits of its middle byte.
            Add("keyword records", "flipped data" + r, [&](std::string& b) { b[k->at + 32 + k->datasize / 2] ^= 0x5A; });
            Add("keyword records", "zeroed data" + r,
                [&](std::string& b) { std::fill_n(b.begin() + k->at + 32, std::max(0, k->datasize), '\0'); });
            Add("keyword records", "renumbered" + r, [&](std::string& b) { PutI32(b, k->at + 4, rec + 256); });
        }
        // Zeroed 4 KB pages: the first, one in the middle, the last.
        const size_t pages = (good_.size() + 4095) / 4096;
        for (size_t page : {size_t{0}, size_t{1}, pages / 2, pages - 1})
            Add("zeroed 4 KB page", "zeroed page " + std::to_string(page), [&](std::string& b) {
                const size_t from = page * 4096;
                std::fill(b.begin() + static_cast<std::ptrdiff_t>(from),
                          b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), from + 4096)), '\0');
            });
        // Flipped bits of the file header's fields and of a used chain head.
        int32_t chain = 0;
        while (chain < 255 && I32(good_, 16 + 4 * chain) == 0) ++chain;
        // Three bits in each of ten header bytes make up to 30 copies.
        for (int64_t at : {int64_t{0}, int64_t{1}, int64_t{2}, int64_t{4}, int64_t{5}, int64_t{8}, int64_t{12}, int64_t{13},
                           int64_t{16 + 4 * chain}, int64_t{17 + 4 * chain}})
            for (int bit : {0, 3, 7})
                Add("flipped header bits", "bit " + std::to_string(bit) + " of file header byte " + std::to_string(at),
                    [&](std::string& b) { b[at] ^= static_cast<char>(1 << bit); });
    }

    // Cuts at every byte of one block, the topic tree's chain, unreadable settings
    // and keyword records, a text in the item group, a parent item marked free, a
    // misnumbered record 102.
    void New() {
        // A cut at every byte of one block: the middle one.
        const StoredBlock& k = blocks_[blocks_.size() / 2];
        // With a stride of 3, the cuts fall at k.at+1, k.at+4, k.at+7 and so on, up to the block's
        // end.
        for (size_t at = static_cast<size_t>(k.at) + 1; at < End(k); at += static_cast<size_t>(doc_.everyByteStride))
            Add("cut at every byte of one block", "cut at byte " + std::to_string(at), [&](std::string& b) { b.resize(at); });
        // The chain of the topic tree's record, ahead of it.
        if (const StoredBlock* tree = Of(store::kRecTopicTree)) {
            // Before walks the links backwards: before links to the topic tree's block, and
            // earlier links to before.
            if (const StoredBlock* before = Before(*tree)) {
                Add("loop before record 300", "block before record 300 linked to itself",
                    [&](std::string& b) { PutI32(b, before->at + 12, static_cast<int32_t>(before->at)); });
                if (const StoredBlock* earlier = Before(*before))
                    Add("loop before record 300", "loop of 2 before record 300",
                        [&](std::string& b) { PutI32(b, before->at + 12, static_cast<int32_t>(earlier->at)); });
            }
            Add("record 300 marked free", "record 300's block marked free", [&](std::string& b) { b[tree->at + 16] = 1; });
        }
        // Records 101, 102 and both keyword records unreadable.
        const std::vector<std::pair<std::string, std::vector<int32_t>>> records = {
            {"record 101 unreadable", {store::kRecListMisc}},
            {"record 102 unreadable", {store::kRecExtraOptions}},
            {"both keyword records unreadable", {store::kRecKeywordTree, store::kRecKeywordTree + 1}}};
        for (const auto& [family, recs] : records) {
            for (int32_t size : {0, 1, 3, -1})
                Add(family, "data size " + std::to_string(size), [&](std::string& b) {
                    for (int32_t rec : recs)
                        if (const StoredBlock* r = Of(rec)) PutI32(b, r->at + 24, size);
                });
            for (char fill : {'\0', '\xFF'})
                Add(family, fill ? "data all 0xFF" : "data zeroed", [&](std::string& b) {
                    for (int32_t rec : recs)
                        if (const StoredBlock* r = Of(rec)) std::fill_n(b.begin() + r->at + 32, std::max(0, r->datasize), fill);
                });
        }
        if (const StoredBlock* text = Of(doc_.textRec))
            Add("text record in the item group", "record " + std::to_string(doc_.textRec) + " in the item group",
                [&](std::string& b) { PutI32(b, text->at + 8, 1); });
        if (const StoredBlock* parent = Of(doc_.parentRec))
            Add("parent item free with its subtree", "record " + std::to_string(doc_.parentRec) + " marked free",
                [&](std::string& b) { b[parent->at + 16] = 1; });
        if (const StoredBlock* options = Of(store::kRecExtraOptions))
            for (int32_t number : {store::kRecExtraOptions + 256, store::kRecExtraOptions + 1, 0})
                Add("record 102 misnumbered", "record 102 numbered " + std::to_string(number),
                    [&](std::string& b) { PutI32(b, options->at + 4, number); });
    }

    // For a large document: the test generators' kinds on a few blocks (those
    // generators make a copy for every block of the file).
    void Sampled() {
        std::vector<StoredBlock> picked;
        for (int32_t rec : {store::kRecListMisc, store::kRecExtraOptions, store::kRecTopicTree, store::kRecTopicTree + 1,
                            store::kRecKeywordTree})
            if (const StoredBlock* k = Of(rec)) picked.push_back(*k);
        // For 500 topics, sampledBlocks is 14; with all 5 fixed records found, 9 more blocks are
        // picked. When the fixed records already reach sampledBlocks, one more is picked.
        const size_t rest = doc_.sampledBlocks > picked.size() ? doc_.sampledBlocks - picked.size() : 1;
        // Spread evenly through the file, with i = rest giving the last block. For 1001 blocks and
        // rest 9, the indices are 111, 222, …, 1000.
        for (size_t i = 1; i <= rest; ++i) picked.push_back(blocks_[(blocks_.size() - 1) * i / rest]);
        for (const StoredBlock& k : picked) {
            const std::string at = " of record " + std::to_string(k.recnum) + " at " + std::to_string(k.at);
            // Writes one 4-byte value into k at the given offset, with the family taken from the
            // label.
            const auto put = [&](const std::string& label, int offset, int32_t value) {
                Add(FamilyOf(label), label + at, [&](std::string& b) { PutI32(b, k.at + offset, value); });
            };
            // XORs 0x5A into the header bytes at offsets 0, 4, …, 28.
            for (int field : {0, 4, 8, 12, 16, 20, 24, 28})
                Add(FamilyOf("flipped header byte"), "flipped header byte " + std::to_string(field) + at,
                    [&](std::string& b) { b[k.at + field] ^= 0x5A; });
            // Eight bytes more, eight less, 0x40000000, 0 and -1.
            for (int32_t size : {k.blksize + 8, k.blksize - 8, 0x40000000, 0, -1})
                put("block size " + std::to_string(size), 20, size);
            // blksize+1 is more data than the block holds, and datasize/2 is short.
            for (int32_t size : {0, 1, 3, -1, k.blksize + 1, k.datasize / 2}) put("data size " + std::to_string(size), 24, size);
            for (int32_t number : {k.recnum + 256, k.recnum + 1, -1}) put("record number " + std::to_string(number), 4, number);
            put("group 0", 8, 0);
            put("link to itself", 12, static_cast<int32_t>(k.at));
            put("link past the end", 12, static_cast<int32_t>(good_.size()) + 64);
            Add("block marked free", "marked free" + at, [&](std::string& b) { b[k.at + 16] = 1; });
            Add("block marks", "begin mark 0" + at, [&](std::string& b) { b[k.at] = b[k.at + 1] = 0; });
            Add("block marks", "end mark 0" + at, [&](std::string& b) { b[k.at + 28] = b[k.at + 29] = 0; });
            // Cut at byte 16 of the header. The data cut falls halfway into the block's allocated
            // space.
            Add("cut inside a block", "cut in the header" + at,
                [&](std::string& b) { b.resize(static_cast<size_t>(k.at + 16)); });
            Add("cut inside a block", "cut in the data" + at,
                [&](std::string& b) { b.resize(static_cast<size_t>(k.at + 32 + k.blksize / 2)); });
            // Requiring at least 32 data bytes keeps the 8-byte run from d inside the data, with d
            // a quarter of the way in.
            if (k.datasize >= 32) {
                const int64_t d = k.at + 32 + k.datasize / 4;
                Add("data damage", "flipped byte in the data" + at, [&](std::string& b) { b[d] ^= 0x04; });
                Add("data damage", "flipped run in the data" + at, [&](std::string& b) {
                    for (int64_t i = d; i < d + 8; ++i) b[i] = static_cast<char>(~b[i]);
                });
                Add("data damage", "zeroed 512 bytes in the data" + at, [&](std::string& b) {
                    // At most 512 bytes, fewer when the block starts within 512 bytes of the
                    // file's end.
                    std::fill_n(b.begin() + k.at + 32, std::min<int64_t>(512, static_cast<int64_t>(b.size()) - k.at - 32), '\0');
                });
            }
        }
        const int32_t size = static_cast<int32_t>(good_.size());
        // 16 + 1024 = 1040, the first byte after the chain-head table that the memset below
        // clears. 1041 is one past it, and size-16 points 16 bytes before the end.
        for (int32_t head : {1040, 1041, size - 16})
            Add("free list", "free list head " + std::to_string(head), [&](std::string& b) { PutI32(b, 4, head); });
        for (int chain : {0, 43, 100, 200}) {
            // Slots 0, 43, 100 and 200 are tried. A slot that is empty in the healthy file is
            // skipped.
            const int32_t head = I32(good_, 16 + 4 * chain);
            if (head == 0) continue;
            const std::string label = "chain head " + std::to_string(chain);
            Add("chain heads", label + " cleared", [&](std::string& b) { PutI32(b, 16 + 4 * chain, 0); });
            Add("chain heads", label + " off by one", [&](std::string& b) { PutI32(b, 16 + 4 * chain, head + 1); });
            Add("chain heads", label + " past the end", [&](std::string& b) { PutI32(b, 16 + 4 * chain, size + 64); });
        }
        Add("chain heads", "all chain heads cleared", [&](std::string& b) { std::memset(b.data() + 16, 0, 1024); });
        // Moves 1020 bytes forward by 4, so each head lands in the next slot. Slot 0 keeps its
        // value and the last slot's own head is lost.
        Add("chain heads", "chain heads shifted", [&](std::string& b) { std::memmove(b.data() + 20, b.data() + 16, 1020); });
        // The numbering kinds of the test generators.
        for (int32_t fixed : {store::kRecListMisc, store::kRecExtraOptions, store::kRecTopicTree})
            if (const StoredBlock* k = Of(fixed))
                Add("fixed record in the item group", "record " + std::to_string(fixed) + " in the item group",
                    [&](std::string& b) { PutI32(b, k->at + 8, 1); });
        const std::vector<StoredBlock> items = Items();
        if (!items.empty()) {
            const StoredBlock& b = items[items.size() / 2];
            const int32_t last = I32(good_, 12);
            // The third number goes past the counter while keeping recnum's remainder mod 256. For
            // recnum 600 and last 2000: 1400/256 = 5, so 600 + 6·256 = 2136.
            for (int32_t number : {0, -1, b.recnum + 256 * ((last - b.recnum) / 256 + 1)})
                Add("item numbered 0, -1 or past the counter",
                    "record " + std::to_string(b.recnum) + " numbered " + std::to_string(number),
                    [&](std::string& s) { PutI32(s, b.at + 4, number); });
            const StoredBlock& a = items[items.size() / 2 - 2];
            // The item two before b gets its link pointed at b's block.
            Add("chain head or link at another chain",
                "link of record " + std::to_string(a.recnum) + " at the block of record " + std::to_string(b.recnum),
                [&](std::string& s) { PutI32(s, a.at + 12, static_cast<int32_t>(b.at)); });
        }
        // Only the first two bytes of the value are copied, in host byte order, into header bytes
        // 0 and 1.
        for (int32_t tag : {0, 0x3710})
            Add("file header tag or version", "format tag " + std::to_string(tag),
                [&](std::string& b) { std::memcpy(b.data(), &tag, 2); });
        // The version value takes header bytes 2 and 3.
        for (int32_t version : {0, 255, 258})
            Add("file header tag or version", "version " + std::to_string(version),
                [&](std::string& b) { std::memcpy(b.data() + 2, &version, 2); });
    }

private:
    const Document& doc_;
    const std::string& good_;
    std::vector<StoredBlock> blocks_;
    std::vector<Copy>& out_;
    // Hashes of every copy added so far, shared by New, Earlier, Sampled and AddAll.
    std::set<size_t> seen_;
};

std::vector<Copy> CopiesOf(const Document& doc) {
    // The healthy document first: what an open does without damage.
    std::vector<Copy> copies = {{"healthy (no damage)", "healthy", doc.bytes.size(), {}}};
    Damager damager(doc, copies);
    // A copy made twice is opened once, under the first kind that made it: the
    // named kinds first.
    damager.New();
    damager.Earlier();
    if (doc.sampledBlocks == 0) {
        // Each generator's copies pass through the same hash check, so a copy already made by New
        // or Earlier keeps its named family.
        damager.AddAll(testing_support::DamagedCopies(doc.bytes));
        damager.AddAll(testing_support::DamagedFields(doc.bytes));
        damager.AddAll(testing_support::DamagedData(doc.bytes));
        damager.AddAll(testing_support::DamagedNumbering(doc.bytes));
    } else {
        damager.Sampled();
    }
    return copies;
}

// ---- One open

enum class Mode { ReadOnly, Yes, YesAgain, No, YesAfterNo, PasswordCancelled };
// Indexed by the Mode value, so its order must follow the enum.
constexpr const char* kModeNames[] = {"read-only", "Yes", "Yes again", "No", "Yes after No", "password cancelled"};

struct Open {
    Mode mode = Mode::ReadOnly;
    bool opened = false;
    std::string failure;  // the message of a failed open
    // Counts displayed nodes with a non-zero recNum. depth counts every node, placeholders too.
    size_t shown = 0;
    uint32_t depth = 0;
    bool lossTold = false;
    // Set when a told count of unshown topics, added to shown, does not equal the healthy
    // document's count.
    bool wrongCount = false;
    size_t messages = 0;
    bool changed = false;
    bool doubled = false;
    bool moved = false;  // a topic shown at another level than the healthy document's
    double seconds = 0;
    std::vector<std::string> told;
    // Outcomes of the parent's: the child ended by a signal or stopped answering.
    bool crashed = false;
    bool hung = false;
};

bool TellsLoss(const std::string& text) {
    // True when the message contains any of these four phrases.
    for (const char* part : {"could not be shown", "could not be read", "could not be recovered", "may be missing"})
        if (text.find(part) != std::string::npos) return true;
    return false;
}

// The count in "This file is damaged: N topics stored in it could not be shown.", else -1.
long ShownLossCount(const std::string& text) {
    const std::string lead = "This file is damaged: ";
    if (!text.starts_with(lead) || text.find("could not be shown") == std::string::npos) return -1;
    // "This file is damaged: 3 topics stored in it could not be shown." gives 3, and strtol stops
    // at the space after it.
    return std::strtol(text.c_str() + lead.size(), nullptr, 10);
}

Open OpenOnce(const Document& doc, const std::string& path, Mode mode) {
    Open o;
    o.mode = mode;
    testing_support::ScriptedUi ui;
    // In Mode::No every question is answered No. In every other mode, including read-only and
    // password-cancelled, the answer is Yes.
    ui.fallback = mode == Mode::No ? platform::ModalResult::No : platform::ModalResult::Yes;
    // PasswordCancelled leaves the queue empty, so AskPassword answers nullopt.
    if (doc.protectedCopy && mode != Mode::PasswordCancelled) ui.passwords = {kPassword};
    // Read before the open so that changed compares the file on disk before and after, whatever
    // the mode.
    const std::string before = testing_support::ReadFileBytes(path);
    const auto start = std::chrono::steady_clock::now();
    {
        topics::TVTTopicList list;
        try {
            Prepare(list, path, mode == Mode::ReadOnly);
            list.SetActive(true);
            std::set<uint32_t> numbers;
            for (topics::TTopicNode* n = list.Tree().GetFirst(); n; n = list.Tree().GetNext(n)) {
                o.depth = std::max(o.depth, n->Level());
                // A lost topic's place keeps the outline but shows no topic.
                if (n->recNum == 0) continue;
                ++o.shown;
                // A record number met a second time marks the open as doubled.
                if (!numbers.insert(n->recNum).second) o.doubled = true;
                const auto healthy = doc.levels.find(n->recNum);
                // Numbers absent from the healthy document's .info are not checked for level.
                if (healthy != doc.levels.end() && healthy->second != n->Level()) o.moved = true;
            }
            // The rest of the viewer's open: the list settings and the keyword index,
            // whose failure fails the open there.
            list.GetListMisc();
            topics::TVTKeywordsList keywords(topics::UserKeywordOrder());
            try {
                list.theKWODB()->LoadTree(keywords, store::kRecKeywordTree, app::SKeywordsCaption);
            } catch (const std::exception& e) {
                // As the frame: both copies of the index damaged, the topics open without it.
                if (!store::IsStoredDamage(e)) throw;
                platform::TellWarning("(keyword index left out)");
            }
            // Reached only when the tree, the list settings and the keyword index all loaded, or
            // the index was left out.
            o.opened = true;
        } catch (const store::EInvalidKey&) {
            // As the viewer's frame tells it.
            o.failure = "Password could not be verified";
            platform::TellError(o.failure);
        } catch (const std::exception& e) {
            o.failure = e.what();
            platform::TellFailure(e);
        }
        // As the viewer's frame: a failed open writes nothing into the half-opened document.
        if (!o.opened) list.isForcedReadOnly = true;
        try {
            list.SetActive(false);
        } catch (const std::exception& e) {
            // A closing error is appended to ui.told directly, so it still counts in messages and
            // appears in the details.
            ui.told.push_back({platform::MsgKind::Error, std::string("(at closing) ") + e.what()});
        }
    }
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The list's scope has ended, so the comparison sees anything written while closing.
    o.changed = testing_support::ReadFileBytes(path) != before;
    for (const testing_support::Told& t : ui.told) o.told.push_back(t.text);
    o.messages = o.told.size();
    for (const std::string& t : o.told) {
        o.lossTold = o.lossTold || TellsLoss(t);
        const long n = ShownLossCount(t);
        // With 30 topics held and 27 shown, a told count of 3 matches, while 2 sets wrongCount.
        // Failed opens are not checked.
        if (n >= 0 && o.opened && static_cast<size_t>(n) + o.shown != doc.held) o.wrongCount = true;
    }
    return o;
}

// ---- Child processes: one a copy

std::string OneLine(std::string text) {
    // Tabs and line breaks would split the tab-separated, one-line-per-open protocol, so they
    // become spaces.
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return text;
}

void WriteAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A failed write ends the child with code 3. The parent then records the open in progress
        // as a crash.
        if (n <= 0) _exit(3);
        done += static_cast<size_t>(n);
    }
}

// The line a child writes for an open; ReadOpen takes it back.
std::string OpenLine(const Open& o) {
    std::ostringstream s;
    // The field order matches ReadOpen's indexes 1 to 11, and bools print as 0 or 1. The failure
    // is always field 12, even when empty, and the told messages come after it.
    s << "R\t" << static_cast<int>(o.mode) << '\t' << o.opened << '\t' << o.shown << '\t' << o.depth << '\t' << o.lossTold << '\t'
      << o.wrongCount << '\t' << o.messages << '\t' << o.changed << '\t' << o.doubled << '\t' << o.moved << '\t' << o.seconds
      << '\t' << OneLine(o.failure);
    for (const std::string& t : o.told) s << '\t' << OneLine(t);
    return s.str() + '\n';
}

Open ReadOpen(const std::string& line) {
    std::vector<std::string> f;
    std::stringstream s(line);
    for (std::string part; std::getline(s, part, '\t');) f.push_back(part);
    Open o;
    // f[0] is the "R" tag. at() throws on a short line instead of reading past the end.
    o.mode = static_cast<Mode>(std::stoi(f.at(1)));
    o.opened = f.at(2) == "1";
    o.shown = std::stoul(f.at(3));
    o.depth = static_cast<uint32_t>(std::stoul(f.at(4)));
    o.lossTold = f.at(5) == "1";
    o.wrongCount = f.at(6) == "1";
    o.messages = std::stoul(f.at(7));
    o.changed = f.at(8) == "1";
    o.doubled = f.at(9) == "1";
    o.moved = f.at(10) == "1";
    o.seconds = std::stod(f.at(11));
    // getline drops an empty last field.
    if (f.size() > 12) o.failure = f[12];
    if (f.size() > 13) o.told.assign(f.begin() + 13, f.end());
    return o;
}

std::vector<Mode> ModesOf(const Document& doc) {
    // RunCopy depends on this order: YesAgain follows Yes and YesAfterNo follows No, so each
    // reopens what the one before it left.
    std::vector<Mode> modes = {Mode::ReadOnly, Mode::Yes, Mode::YesAgain, Mode::No, Mode::YesAfterNo};
    if (doc.protectedCopy) modes.push_back(Mode::PasswordCancelled);
    return modes;
}

[[noreturn]] void RunCopy(const Document& doc, const Copy& copy, int fd) {
    // Each child has its own TempDir, so children running in parallel never share a file.
    testing_support::TempDir dir;
    const std::string path = dir.file("copy.varnook");
    for (Mode mode : ModesOf(doc)) {
        // Each open starts from the damaged copy, but for the opens that take the
        // state an earlier one left.
        if (mode != Mode::YesAgain && mode != Mode::YesAfterNo) testing_support::WriteFileBytes(path, BytesOf(doc.bytes, copy));
        // The "B" line tells the parent when a mode starts, so it can time the open and know which
        // mode a crash or hang hit.
        WriteAll(fd, "B\t" + std::to_string(static_cast<int>(mode)) + "\n");
        WriteAll(fd, OpenLine(OpenOnce(doc, path, mode)));
    }
    // Removed by hand, because _exit below skips destructors.
    std::filesystem::remove_all(dir.path());
    // _exit also skips the atexit handlers and static destructors inherited from the parent.
    _exit(0);
}

struct Running {
    pid_t pid;
    int fd;
    size_t doc, copy;
    // Bytes read from the pipe that do not yet end in '\n'.
    std::string buffer;
    int current = -1;  // the mode begun and not yet reported
    // When the current mode's "B" line arrived, the clock for the hang limit.
    std::chrono::steady_clock::time_point since;
    std::vector<Open> opens;
};

// ---- The tally

struct Tally {
    size_t opens = 0, opened = 0, failed = 0, lossTold = 0, silentLoss = 0, wrongCount = 0, doubled = 0, roChanged = 0,
           noChanged = 0, depthLost = 0, moved = 0, crashes = 0, hangs = 0;
    double slowest = 0;
    void Add(const Open& o, const Document& doc) {
        ++opens;
        slowest = std::max(slowest, o.seconds);
        // Crashes and hangs count in opens and slowest, but not as opened or failed or in any
        // later column.
        if (o.crashed) {
            ++crashes;
            return;
        }
        if (o.hung) {
            ++hangs;
            return;
        }
        o.opened ? ++opened : ++failed;
        lossTold += o.lossTold;
        // Silent loss is an open that succeeded but showed fewer topics than held with no loss
        // told, e.g. 28 of 30 shown and nothing said.
        silentLoss += o.opened && o.shown < doc.held && !o.lossTold;
        wrongCount += o.wrongCount;
        doubled += o.doubled;
        roChanged += o.mode == Mode::ReadOnly && o.changed;
        // Counts the No and password-cancelled opens that changed the file on disk.
        noChanged += (o.mode == Mode::No || o.mode == Mode::PasswordCancelled) && o.changed;
        const bool repaired = o.changed && o.mode != Mode::ReadOnly;
        // Lost depth counts only when all topics are shown or a writable open changed the file. A
        // read-only open that is missing topics may lose levels along with them.
        depthLost += o.opened && o.depth < doc.depth && (o.shown >= doc.held || repaired);
        moved += o.opened && o.moved;
    }
};

void PrintRow(std::ostream& out, const std::string& a, const std::string& b, const std::string& c, const Tally& t) {
    char line[400];
    // The column widths match PrintHeader's, so the rows line up under the header.
    std::snprintf(line, sizeof line, "%-12s %-40s %-18s %6zu %6zu %6zu %5zu %6zu %5zu %5zu %5zu %5zu %5zu %5zu %5zu %4zu %6.2f\n",
                  a.c_str(), b.c_str(), c.c_str(), t.opens, t.opened, t.failed, t.lossTold, t.silentLoss, t.wrongCount, t.doubled,
                  t.roChanged, t.noChanged, t.depthLost, t.moved, t.crashes, t.hangs, t.slowest);
    out << line;
}

void PrintHeader(std::ostream& out) {
    char line[400];
    std::snprintf(line, sizeof line, "%-12s %-40s %-18s %6s %6s %6s %5s %6s %5s %5s %5s %5s %5s %5s %5s %4s %6s\n", "document",
                  "damage", "open", "opens", "opened", "failed", "told", "silent", "wrong", "doubl", "roChg", "noChg", "depth",
                  "moved", "crash", "hang", "max s");
    out << line;
}

int Usage() {
    std::cerr << "usage: damage_survey [--jobs N] [--details FILE] [--only DOCUMENT]\n"
                 "  Prints a table of opens by document, damage and open mode.\n";
    // Exit code 2 marks a usage error.
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int jobs = 4;
    std::string detailsPath;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // atoi gives 0 for text that is not a number, which is then raised to 1.
        if (a == "--jobs" && i + 1 < argc)
            jobs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--details" && i + 1 < argc)
            detailsPath = argv[++i];
        else if (a == "--only" && i + 1 < argc)
            only = argv[++i];
        else
            return Usage();
    }
    const auto began = std::chrono::steady_clock::now();
    // Holds the healthy documents and their .info files, and is removed when main returns.
    testing_support::TempDir folder;
    // The documents are made in a child, so that this process starts no store threads before it forks.
    const pid_t maker = fork();
    if (maker == 0) {
        try {
            // Runs in the child. A failure is written to stderr and the child exits with 1.
            MakeDocuments(folder.path().string());
        } catch (const std::exception& e) {
            std::cerr << "damage_survey: making the documents failed: " << e.what() << '\n';
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(maker, &status, 0);
    // A maker that failed or was killed ends the survey with 1.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;

    std::vector<Document> docs;
    // Each tuple is name, protected, everyByteStride and sampledBlocks. Only the two large
    // documents are sampled.
    for (const auto& [name, protect, stride, sampled] :
         std::vector<std::tuple<std::string, bool, int, size_t>>{{"30 topics", false, 1, 0},
                                                                 {"help", false, 1, 0},
                                                                 {"500 topics", false, 3, 14},
                                                                 {"5000 topics", false, 16, 10},
                                                                 {"protected", true, 2, 0}}) {
        // With --only, every other document is skipped.
        if (!only.empty() && name != only) continue;
        Document d;
        d.name = name;
        d.protectedCopy = protect;
        d.everyByteStride = stride;
        d.sampledBlocks = sampled;
        const std::string path = folder.file(name + ".varnook");
        d.bytes = testing_support::ReadFileBytes(path);
        std::ifstream info(path + ".info");
        info >> d.held >> d.depth >> d.parentRec >> d.textRec;
        // Reads recNum and level pairs until the stream runs out.
        for (uint32_t rec = 0, level = 0; info >> rec >> level;) d.levels[rec] = level;
        docs.push_back(std::move(d));
    }
    std::vector<std::vector<Copy>> copies;
    size_t total = 0;
    for (const Document& d : docs) {
        // All copies of all documents are built here before any child starts, and each child
        // inherits them through fork.
        copies.push_back(CopiesOf(d));
        total += copies.back().size();
        std::cerr << d.name << ": " << d.bytes.size() << " bytes, " << d.held << " topics, depth " << d.depth << ", "
                  << copies.back().size() << " copies\n";
    }

    std::ofstream details;
    if (!detailsPath.empty()) details.open(detailsPath);
    // rows is keyed by document, family and mode. std::map keeps the printed table sorted in that
    // order.
    std::map<std::tuple<size_t, std::string, int>, Tally> rows;
    std::map<std::pair<size_t, int>, Tally> byDocMode;
    std::map<int, Tally> byMode;
    const auto record = [&](size_t d, const Copy& c, const Open& o) {
        rows[{d, c.family, static_cast<int>(o.mode)}].Add(o, docs[d]);
        byDocMode[{d, static_cast<int>(o.mode)}].Add(o, docs[d]);
        byMode[static_cast<int>(o.mode)].Add(o, docs[d]);
        // Without a --details file, or if it failed to open, only the tallies are kept.
        if (!details) return;
        details << docs[d].name << '\t' << c.family << '\t' << c.label << '\t' << kModeNames[static_cast<int>(o.mode)] << '\t'
                << (o.crashed  ? "crash"
                    : o.hung   ? "hang"
                    : o.opened ? "opened"
                               : "failed: " + o.failure)
                << '\t' << o.shown << '/' << docs[d].held << '\t' << "depth " << o.depth << '/' << docs[d].depth << '\t'
                << (o.lossTold ? "loss told" : "") << '\t' << (o.changed ? "changed" : "") << '\t' << (o.doubled ? "doubled" : "")
                << '\t' << (o.moved ? "moved" : "") << '\t' << (o.wrongCount ? "wrong count" : "") << '\t' << o.seconds;
        for (const std::string& t : o.told) details << "\t| " << t;
        details << '\n';
    };

    // One entry per document and copy. Each entry runs in a child of its own.
    std::vector<std::pair<size_t, size_t>> queue;
    for (size_t d = 0; d < docs.size(); ++d)
        for (size_t c = 0; c < copies[d].size(); ++c) queue.emplace_back(d, c);
    std::vector<Running> running;
    size_t next = 0, done = 0, shownDone = 0;
    // Reaps the child and records the opens it reported. An open it began and never reported is
    // then recorded as a hang if the parent killed it, or otherwise as a crash, with the signal's
    // name when a signal ended it.
    const auto finish = [&](Running& r, bool killed) {
        int st = 0;
        waitpid(r.pid, &st, 0);
        close(r.fd);
        const Copy& c = copies[r.doc][r.copy];
        for (const Open& o : r.opens) record(r.doc, c, o);
        if (r.current >= 0) {
            Open o;
            o.mode = static_cast<Mode>(r.current);
            o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - r.since).count();
            if (killed)
                o.hung = true;
            else
                o.crashed = true;
            if (!killed && WIFSIGNALED(st)) o.told.push_back(std::string("signal ") + strsignal(WTERMSIG(st)));
            record(r.doc, c, o);
        }
        ++done;
    };
    while (next < queue.size() || !running.empty()) {
        // No more than jobs children run at once.
        while (running.size() < static_cast<size_t>(jobs) && next < queue.size()) {
            auto [d, c] = queue[next++];
            int fds[2];
            if (pipe(fds) != 0) return 1;
            // Flushed so that output buffered here is not also held in the child's copy of the
            // buffers.
            std::cout.flush();
            std::cerr.flush();
            const pid_t pid = fork();
            if (pid == 0) {
                close(fds[0]);
                // RunCopy never returns, so the child never reaches the parent's code below.
                RunCopy(docs[d], copies[d][c], fds[1]);
            }
            // The parent closes its write end, so read returns 0 once the child's end is closed.
            close(fds[1]);
            running.push_back({pid, fds[0], d, c, "", -1, std::chrono::steady_clock::now(), {}});
        }
        std::vector<pollfd> fds;
        for (const Running& r : running) fds.push_back({r.fd, POLLIN, 0});
        // Waits at most 200 ms, so the hang check below runs even when no child writes.
        poll(fds.data(), fds.size(), 200);
        // Walks backwards, so erasing running[i] shifts only entries already visited, and fds[i]
        // still matches running[i].
        for (size_t i = running.size(); i-- > 0;) {
            Running& r = running[i];
            bool ended = false;
            if (fds[i].revents & (POLLIN | POLLHUP)) {
                char buf[65536];
                const ssize_t n = read(r.fd, buf, sizeof buf);
                // A result of 0 means end of file: the child has exited or closed its end.
                if (n <= 0)
                    ended = true;
                else
                    r.buffer.append(buf, static_cast<size_t>(n));
                // Handles every complete line. A partial last line waits in the buffer for the
                // next read.
                for (size_t eol; (eol = r.buffer.find('\n')) != std::string::npos;) {
                    const std::string line = r.buffer.substr(0, eol);
                    r.buffer.erase(0, eol + 1);
                    if (line.starts_with("B\t")) {
                        r.current = std::stoi(line.substr(2));
                        r.since = std::chrono::steady_clock::now();
                    } else if (line.starts_with("R\t")) {
                        r.opens.push_back(ReadOpen(line));
                        r.current = -1;
                    }
                }
            }
            // Only an open that has begun is timed. A child between a "R" line and its next "B"
            // line is never late.
            const bool late = r.current >= 0 && std::chrono::steady_clock::now() - r.since > std::chrono::seconds(kHangSeconds);
            if (late) kill(r.pid, SIGKILL);
            if (ended || late) {
                // A child whose pipe ended in the same round it went late counts as a crash, not a
                // hang.
                finish(r, late && !ended);
                running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        // Progress is printed when done crosses a multiple of 100, e.g. going from 199 to 201.
        if (done / 100 != shownDone / 100) std::cerr << "\r" << done << " of " << total << " copies" << std::flush;
        shownDone = done;
    }
    std::cerr << '\n';

    std::ostream& out = std::cout;
    size_t opens = 0;
    // Every open lands in exactly one mode row, so the byMode sum is the total number of opens.
    for (const auto& [key, t] : byMode) opens += t.opens;
    out << "Damage survey: " << total << " damaged copies, " << opens << " opens, "
        << std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() << " s\n";
    for (const Document& d : docs)
        out << "  " << d.name << ": " << d.held << " topics, depth " << d.depth << ", " << d.bytes.size() << " bytes\n";
    out << "Columns: opens; opened; failed (told why); told = a loss told (could not be shown/read/recovered, may be "
           "missing);\n  silent = opened, fewer topics shown than held, no loss told; wrong = a told count of topics not shown "
           "that is not\n  held - shown; doubl = a record shown twice; roChg = a read-only open changed the file; noChg = an "
           "open answered No\n  (or its password cancelled) changed it; depth = fewer levels shown than held while all topics "
           "are shown or the\n  open wrote; moved = a topic shown at another level than in the healthy document; crash;\n  hang "
           "= over "
        << kHangSeconds
        << " s; max s = the slowest open.\n  Opens: read-only, Yes and No on the damaged copy; Yes again on what the Yes "
           "left; Yes after No on what the No left.\n\n";
    PrintHeader(out);
    // Three tables follow: by mode, by document and mode, and by document, family and mode.
    for (const auto& [key, t] : byMode) PrintRow(out, "all", "all", kModeNames[key], t);
    out << '\n';
    PrintHeader(out);
    for (const auto& [key, t] : byDocMode) PrintRow(out, docs[key.first].name, "all", kModeNames[key.second], t);
    out << '\n';
    PrintHeader(out);
    for (const auto& [key, t] : rows)
        PrintRow(out, docs[std::get<0>(key)].name, std::get<1>(key), kModeNames[std::get<2>(key)], t);
    return 0;
}
