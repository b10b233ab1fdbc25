/*
 * Reads and damages the bytes of a block-structured document file, so tests can check how reading
 * survives or reports damage. The file header holds a free list head at 4, record counters at 8
 * and 12, and 256 chain heads from 16 up to kFirstBlock. Blocks follow one after another, each
 * chain linked through the block headers at offset 12. StoredBlocks walks the blocks by each
 * header's size; the other functions start from its list, find a record with BlockOf, and write
 * into copies. The Damaged functions return labelled copies and drop any change that leaves the
 * bytes equal.
 */
#include "support/block_damage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "support/temp_dir.h"

namespace testing_support {

// Little-endian 32-bit read; the caller keeps at + 4 within bytes. The top byte is widened to
// unsigned before its shift, so its high bit is not shifted within a signed int.
int32_t I32(const std::string& bytes, int64_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

std::vector<StoredBlock> StoredBlocks(const std::string& bytes) {
    // Blocks tile the file: header (record number at 4, group at 8, free flag at
    // 16, block size at 20, data size at 24), then the block's data.
    std::vector<StoredBlock> blocks;
    // The walk stops once a whole 32-byte header no longer fits in the bytes.
    for (int64_t at = kFirstBlock; at + kBlockHeader <= static_cast<int64_t>(bytes.size());) {
        const int32_t blksize = I32(bytes, at + 20);
        // A negative size cannot be followed, so the walk ends rather than stepping backwards;
        // e.g. a block at 1040 with size 100 puts the next block at 1172.
        if (blksize < 0) break;
        blocks.push_back({at, I32(bytes, at + 4), I32(bytes, at + 8), blksize, I32(bytes, at + 24), bytes[at + 16] != 0});
        at += kBlockHeader + blksize;
    }
    return blocks;
}

// Sets the free flag of the first in-use block of the record in place on disk, leaving every other
// byte untouched; the result is whether the flush succeeded.
bool MarkRecordFree(const std::filesystem::path& document, int32_t recNum) {
    for (const StoredBlock& block : StoredBlocks(ReadFileBytes(document))) {
        if (block.recnum != recNum || block.free) continue;
        std::fstream file(document, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(block.at + 16);
        file.put('\x01');
        return static_cast<bool>(file.flush());
    }
    return false;
}

// Copies the value's four bytes in host order; the caller keeps at + 4 within bytes.
void PutI32(std::string& bytes, int64_t at, int32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

// Free blocks are skipped, so only a block in use counts, and the first match in file order wins.
const StoredBlock* BlockOf(const std::vector<StoredBlock>& blocks, int32_t recNum) {
    for (const StoredBlock& k : blocks)
        if (!k.free && k.recnum == recNum) return &k;
    return nullptr;
}

std::vector<std::string> CutsInsideBlock(const std::string& good, int32_t recNum) {
    std::vector<std::string> cuts;
    const std::vector<StoredBlock> blocks = StoredBlocks(good);
    const StoredBlock* k = BlockOf(blocks, recNum);
    if (!k) return cuts;
    // E.g. a block at 1040 with size 100 gives the lengths 1041 to 1171, which is 131 copies.
    for (int64_t length = k->at + 1; length < k->at + kBlockHeader + k->blksize; ++length)
        cuts.push_back(good.substr(0, static_cast<size_t>(length)));
    return cuts;
}

std::string WithLoopBefore(std::string bytes, int32_t recNum) {
    // The chain of recNum, walked from its head in the file header.
    int64_t before = 0;
    // The head slot is picked by the record number's low byte. The walk follows links at offset 12
    // until it reaches the record's own block, a zero link, or a link whose header would pass the
    // end.
    for (int64_t at = I32(bytes, 16 + 4 * (recNum & 0xFF)); at != 0 && at + kBlockHeader <= static_cast<int64_t>(bytes.size());) {
        if (I32(bytes, at + 4) == recNum) break;
        // When the loop ends, before holds the last block seen ahead of the record.
        before = at;
        at = I32(bytes, at + 12);
    }
    // Pointing that block's link at itself makes the chain loop there.
    if (before != 0) PutI32(bytes, before + 12, static_cast<int32_t>(before));
    return bytes;
}

std::string WithRecordMarkedFree(std::string bytes, int32_t recNum) {
    // Sets the free flag at header offset 16 in the copy; the bytes come back unchanged when no
    // in-use block holds the record.
    if (const StoredBlock* k = BlockOf(StoredBlocks(bytes), recNum)) bytes[static_cast<size_t>(k->at + 16)] = 1;
    return bytes;
}

std::string WithUnreadableRecord(std::string bytes, int32_t recNum, const std::string& damage) {
    const std::vector<StoredBlock> blocks = StoredBlocks(bytes);
    const StoredBlock* k = BlockOf(blocks, recNum);
    if (!k) return bytes;
    // The first data byte lies right after the 32-byte header.
    const auto data = bytes.begin() + static_cast<std::ptrdiff_t>(k->at + kBlockHeader);
    // Any damage string other than the three named ones is parsed by std::stoi and written as the
    // data size at header offset 24.
    if (damage == "marked free") bytes[static_cast<size_t>(k->at + 16)] = 1;
    else if (damage == "zeroed") std::fill_n(data, k->datasize, '\0');
    else if (damage == "all 0xFF") std::fill_n(data, k->datasize, '\xFF');
    else PutI32(bytes, k->at + 24, std::stoi(damage));
    return bytes;
}

std::string WithZeroedPage(std::string bytes, int64_t page) {
    // Page n covers bytes n*4096 up to the next page or the end of the file; e.g. page 1 of a
    // 5000-byte file zeroes bytes 4096 to 4999, and a page past the end changes nothing.
    const auto from = static_cast<size_t>(page * 4096);
    if (from < bytes.size()) std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                       bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), from + 4096)), '\0');
    return bytes;
}

std::vector<Damage> DamagedCopies(const std::string& good) {
    std::vector<Damage> out;
    using Change = std::function<void(std::string&)>;
    // Each change gets a fresh copy of good, so the changes never build on one another, and each
    // label names a real difference.
    auto add = [&](const std::string& label, const Change& change) {
        std::string copy = good;
        change(copy);
        if (copy != good) out.push_back({label, std::move(copy)});
    };
    const std::vector<StoredBlock> blocks = StoredBlocks(good);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const StoredBlock k = blocks[i];
        const std::string at = (k.free ? "free block at " : "record " + std::to_string(k.recnum) + " at ") +
                               std::to_string(k.at);
        std::vector<std::pair<std::string, Change>> kinds;
        // Each of the eight header offsets gets one byte flipped by XOR.
        for (int field : {0, 4, 8, 12, 16, 20, 24, 28})
            kinds.emplace_back("flipped header byte " + std::to_string(field) + " of " + at,
                               [=](std::string& b) { b[static_cast<size_t>(k.at + field)] ^= 0x5A; });
        kinds.emplace_back("flipped data of " + at,
                           [=](std::string& b) { b[static_cast<size_t>(k.at + 32 + k.blksize / 2)] ^= 0x5A; });
        // Block sizes eight larger, eight smaller and far beyond any file, written at offset 20.
        for (int32_t size : {k.blksize + 8, k.blksize - 8, 0x40000000})
            kinds.emplace_back("block size " + std::to_string(size) + " of " + at,
                               [=](std::string& b) { PutI32(b, k.at + 20, size); });
        kinds.emplace_back("self-linked " + at, [=](std::string& b) { PutI32(b, k.at + 12, static_cast<int32_t>(k.at)); });
        kinds.emplace_back("marked free " + at, [=](std::string& b) { b[static_cast<size_t>(k.at + 16)] = 1; });
        // A cut at offset 16 leaves a header without its free flag and sizes; the next cut ends
        // the file halfway into the data.
        kinds.emplace_back("cut in the header of " + at, [=](std::string& b) { b.resize(static_cast<size_t>(k.at + 16)); });
        kinds.emplace_back("cut in the data of " + at,
                           [=](std::string& b) { b.resize(static_cast<size_t>(k.at + 32 + k.blksize / 2)); });
        // Of the 16 kinds, only those where (i + j) is divisible by 4 are added. Block 0 gets
        // kinds 0, 4, 8 and 12, and block 1 gets 3, 7, 11 and 15, so each kind recurs every fourth
        // block.
        for (size_t j = 0; j < kinds.size(); ++j)
            if ((i + j) % 4 == 0) add(kinds[j].first, kinds[j].second);
    }
    const int32_t size = static_cast<int32_t>(good.size());
    // Free list heads at the first block, one byte into it, 16 bytes before the end, a page past
    // the end, and at the middle block; add runs each lambda at once, so capturing head by
    // reference is enough.
    for (int32_t head : {1040, 1041, size - 16, size + 4096, static_cast<int32_t>(blocks[blocks.size() / 2].at)})
        add("free list head " + std::to_string(head), [&](std::string& b) { PutI32(b, 4, head); });
    // Only chains with a nonzero head are damaged: the head is cleared, moved one byte off, or
    // pointed 64 bytes past the end.
    for (int chain = 0; chain < 256; ++chain) {
        const int32_t head = I32(good, 16 + 4 * chain);
        if (head == 0) continue;
        const std::string label = "chain head " + std::to_string(chain);
        add(label + " cleared", [&](std::string& b) { PutI32(b, 16 + 4 * chain, 0); });
        add(label + " off by one", [&](std::string& b) { PutI32(b, 16 + 4 * chain, head + 1); });
        add(label + " past the end", [&](std::string& b) { PutI32(b, 16 + 4 * chain, size + 64); });
    }
    // The 1024 bytes from offset 16 cover all 256 four-byte heads.
    add("all chain heads cleared", [&](std::string& b) { std::memset(b.data() + 16, 0, 1024); });
    // Moving 1020 bytes up by four shifts each head into the next slot; the old last head is lost,
    // and slot 0 keeps its value.
    add("chain heads shifted", [&](std::string& b) { std::memmove(b.data() + 20, b.data() + 16, 1020); });
    return out;
}

std::vector<Damage> DamagedFields(const std::string& good) {
    std::vector<Damage> out;
    // Widths 4 and 2 write that many bytes of value; any other width writes one byte cast from
    // value.
    auto add = [&](const std::string& label, int64_t at, int width, int32_t value) {
        std::string copy = good;
        if (width == 4) PutI32(copy, at, value);
        else if (width == 2) std::memcpy(copy.data() + at, &value, 2);  // little-endian, as the file
        else copy[static_cast<size_t>(at)] = static_cast<char>(value);
        if (copy != good) out.push_back({label, std::move(copy)});
    };
    const int32_t size = static_cast<int32_t>(good.size());
    const std::vector<StoredBlock> blocks = StoredBlocks(good);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const StoredBlock k = blocks[i];
        const std::string at = (k.free ? " of the free block at " : " of record " + std::to_string(k.recnum) + " at ") +
                               std::to_string(k.at);
        // Every block, free or not, gets a data size of 0, with no thinning.
        add("data size 0" + at, k.at + 24, 4, 0);
        struct Field {
            const char* name;
            int offset;
            int width;
            int32_t value;
        };
        // The record number plus 256 keeps its low byte and so its chain slot, while plus 1 moves
        // it to the next slot. For a group from 0 up, k.group % 7 + 1 lies in 1 to 7; e.g. group 2
        // becomes 3.
        const Field fields[] = {
            {"begin mark", 0, 2, 0},
            {"reserved bytes", 2, 2, 0x7F7F},
            {"record number", 4, 4, k.recnum + 256},  // the same chain
            {"record number", 4, 4, k.recnum + 1},    // another chain
            {"record number", 4, 4, -1},
            {"group", 8, 4, 0},
            {"group", 8, 4, k.group % 7 + 1},
            {"link", 12, 4, static_cast<int32_t>(k.at)},
            {"link", 12, 4, size + 64},
            {"link", 12, 4, 1040},
            {"free flag", 16, 1, k.free ? 0 : 1},
            {"free flag", 16, 1, 2},
            {"block size", 20, 4, 0},
            {"block size", 20, 4, -1},
            {"block size", 20, 4, k.datasize - 1},
            {"data size", 24, 4, k.blksize + 1},
            {"data size", 24, 4, -1},
            {"data size", 24, 4, k.datasize / 2},
            {"end mark", 28, 2, 0},
            {"data size", 24, 4, 1},  // too short for a stream's signature
            {"data size", 24, 4, 3},
        };
        for (size_t j = 0; j < std::size(fields); ++j) {
            // As in DamagedCopies, only (i + j) divisible by 4 is kept, so each of the 21 fields
            // recurs every fourth block.
            if ((i + j) % 4 != 0) continue;
            const Field& f = fields[j];
            add(std::string(f.name) + " " + std::to_string(f.value) + at, k.at + f.offset, f.width, f.value);
        }
    }
    // The last record number is read from file header offset 12, so one value can sit just below
    // it.
    const int32_t lastRecNum = I32(good, 12);
    struct Field {
        const char* name;
        int offset;
        int width;
        std::vector<int32_t> values;
    };
    // Every value in this table is tried on its own, with no thinning.
    const Field file[] = {
        {"format tag", 0, 2, {0, 0x3710, 0x3711}},
        {"version", 2, 2, {0, 255, 256, 258}},
        {"free list head", 4, 4, {0, 1, -1, size}},
        {"first record number", 8, 4, {0, -1, INT32_MAX}},
        {"last record number", 12, 4, {0, -1, 100, 499, lastRecNum - 1, INT32_MAX}},
    };
    for (const Field& f : file)
        for (int32_t value : f.values) add("file header " + std::string(f.name) + " " + std::to_string(value), f.offset, f.width, value);
    return out;
}

std::vector<Damage> DamagedData(const std::string& good) {
    std::vector<Damage> out;
    const std::vector<StoredBlock> blocks = StoredBlocks(good);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const StoredBlock& k = blocks[i];
        // Free blocks and blocks with fewer than 32 data bytes are skipped, so the flipped byte
        // and the flipped run stay inside the data.
        if (k.free || k.datasize < 32) continue;
        const size_t data = static_cast<size_t>(k.at + kBlockHeader);
        const size_t end = data + static_cast<size_t>(k.datasize);
        // Where a stored object's property names and values lie.
        const size_t at = data + static_cast<size_t>(k.datasize) / 4 + i % 16;
        std::string copy = good;
        std::string label;
        // i % 5 picks the kind, counting skipped blocks too, so the five kinds take turns over the
        // blocks in file order.
        switch (i % 5) {
            case 0:
                copy[at] ^= 0x04;
                label = "flipped byte";
                break;
            case 1:
                for (size_t b = at; b < at + 8; ++b) copy[b] = static_cast<char>(~copy[b]);
                label = "flipped run";
                break;
            case 2:
                // Zeroes 512 bytes from the data start, clipped to the end of the file.
                std::fill(copy.begin() + static_cast<std::ptrdiff_t>(data),
                          copy.begin() + static_cast<std::ptrdiff_t>(std::min(data + 512, copy.size())), '\0');
                label = "zeroed 512 bytes";
                break;
            case 3:
                // Swaps the eight bytes at the spot with eight bytes 24 further on, pulled back so
                // the second range ends at the data's end.
                std::swap_ranges(copy.begin() + static_cast<std::ptrdiff_t>(at), copy.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                 copy.begin() + static_cast<std::ptrdiff_t>(std::min(at + 24, end - 8)));
                label = "swapped ranges";
                break;
            default:
                // The cut leaves the file ending inside this block's data.
                copy.resize(at);
                label = "cut";
                break;
        }
        if (copy != good) out.push_back({label + " in the data of record " + std::to_string(k.recnum), std::move(copy)});
    }
    return out;
}

std::vector<Damage> DamagedNumbering(const std::string& good) {
    std::vector<Damage> out;
    auto add = [&](const std::string& label, std::string copy) {
        if (copy != good) out.push_back({label, std::move(copy)});
    };
    const std::vector<StoredBlock> blocks = StoredBlocks(good);
    std::vector<StoredBlock> items;
    // Items are the in-use blocks of group 1 numbered from 500.
    for (const StoredBlock& k : blocks)
        if (!k.free && k.group == 1 && k.recnum >= 500) items.push_back(k);
    auto of = [&](int32_t recnum) -> const StoredBlock* {
        for (const StoredBlock& k : blocks)
            if (!k.free && k.recnum == recnum) return &k;
        return nullptr;
    };
    auto end = [](const StoredBlock& k) { return static_cast<size_t>(k.at + kBlockHeader + k.blksize); };
    for (size_t i = 0; i + 1 < blocks.size(); ++i) {
        // Cuts land at the end of every fourth block and of the last item's block; the final block
        // of the list is never cut.
        if (i % 4 != 0 && !(!items.empty() && blocks[i].at == items.back().at)) continue;
        std::string copy = good;
        copy.resize(end(blocks[i]));
        add("cut at the end of the block at " + std::to_string(blocks[i].at), std::move(copy));
    }
    // With six or more items, the indices size/2 - 2, size/2 and size/2 + 2 all lie in the list;
    // e.g. 10 items give 3, 5 and 7.
    if (items.size() < 6) return out;
    // Items of different chains, from the middle of the file.
    const StoredBlock& a = items[items.size() / 2 - 2];
    const StoredBlock& b = items[items.size() / 2];
    const StoredBlock& c = items[items.size() / 2 + 2];
    {
        std::string copy = good;
        // The head slot of number b.recnum - 1 is pointed at b's block, so that chain starts
        // inside a record of another chain.
        PutI32(copy, 16 + 4 * ((b.recnum - 1) & 0xFF), static_cast<int32_t>(b.at));
        add("chain head " + std::to_string((b.recnum - 1) & 0xFF) + " at the block of record " + std::to_string(b.recnum),
            std::move(copy));
    }
    {
        std::string copy = good;
        PutI32(copy, a.at + 12, static_cast<int32_t>(b.at));
        add("link of record " + std::to_string(a.recnum) + " at the block of record " + std::to_string(b.recnum),
            std::move(copy));
    }
    // Links a to b, b to c and c back to a. The renumbered copy also gives b and c the number of
    // a.
    for (bool renumbered : {false, true}) {
        std::string copy = good;
        PutI32(copy, a.at + 12, static_cast<int32_t>(b.at));
        PutI32(copy, b.at + 12, static_cast<int32_t>(c.at));
        PutI32(copy, c.at + 12, static_cast<int32_t>(a.at));
        if (renumbered) {
            PutI32(copy, b.at + 4, a.recnum);
            PutI32(copy, c.at + 4, a.recnum);
        }
        add(std::string(renumbered ? "renumbered " : "") + "loop of records " + std::to_string(a.recnum) + ", " +
                std::to_string(b.recnum) + " and " + std::to_string(c.recnum),
            std::move(copy));
    }
    const int32_t last = I32(good, 12);
    // The numbers tried are 0, -1, and the first number above the last record number that shares
    // b's chain slot; e.g. b 600 and last 900 give 600 + 256 * 2 = 1112.
    for (int32_t number : {0, -1, b.recnum + 256 * ((last - b.recnum) / 256 + 1)}) {
        std::string copy = good;
        PutI32(copy, b.at + 4, number);
        add("record " + std::to_string(b.recnum) + " numbered " + std::to_string(number), std::move(copy));
    }
    // Each of these records is moved into group 1 only when an in-use block holds it.
    for (int32_t fixed : {101, 102, 300}) {
        const StoredBlock* k = of(fixed);
        if (!k) continue;
        std::string copy = good;
        PutI32(copy, k->at + 8, 1);
        add("record " + std::to_string(fixed) + " in the item group", std::move(copy));
    }
    // Only the first in-use group-2 block numbered from b.recnum on is moved into group 1.
    for (const StoredBlock& k : blocks) {
        if (k.free || k.group != 2 || k.recnum < b.recnum) continue;
        std::string copy = good;
        PutI32(copy, k.at + 8, 1);
        add("text record " + std::to_string(k.recnum) + " in the item group", std::move(copy));
        break;
    }
    if (const StoredBlock* k = of(102)) {
        std::string copy = good;
        PutI32(copy, k->at + 4, 104);
        add("record 102 numbered 104", std::move(copy));
    }
    {
        std::string copy = good;
        // Sets the free flag at offset 16 of b's block.
        copy[static_cast<size_t>(b.at + 16)] = 1;
        add("block of record " + std::to_string(b.recnum) + " marked free", std::move(copy));
    }
    return out;
}

}  // namespace testing_support
