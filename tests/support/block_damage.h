#pragma once
// Damage done to a closed document file the way a failing disk or a stray write
// does it, for the tests of the roads that report or survive it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// Where the first block of a document file starts, and its header's size.
inline constexpr int64_t kFirstBlock = 1040;
inline constexpr int64_t kBlockHeader = 32;

// One block's header as it lies in the file.
struct StoredBlock {
    int64_t at;
    int32_t recnum;
    int32_t group;
    int32_t blksize;
    int32_t datasize;
    bool free;
};

// The blocks that tile a document's bytes, in file order, up to the first whose
// size cannot be followed.
std::vector<StoredBlock> StoredBlocks(const std::string& bytes);

// Marks the block that holds the record as free (its header's free flag set), so
// reading the record fails with "Header error: isFree". False when no block holds it.
bool MarkRecordFree(const std::filesystem::path& document, int32_t recNum);

void PutI32(std::string& bytes, int64_t at, int32_t value);
int32_t I32(const std::string& bytes, int64_t at);

// The block of a record in use, or nullptr when no block holds it.
const StoredBlock* BlockOf(const std::vector<StoredBlock>& blocks, int32_t recNum);

// The file cut at every byte inside the record's block, header and data: one
// copy for each length from the block's start + 1 to its end - 1.
std::vector<std::string> CutsInsideBlock(const std::string& good, int32_t recNum);

// The block before the record in its chain linked to itself, so the chain loops
// ahead of the record. Unchanged when the record heads its chain.
std::string WithLoopBefore(std::string bytes, int32_t recNum);

// The record's block marked free, as MarkRecordFree does to a file.
std::string WithRecordMarkedFree(std::string bytes, int32_t recNum);

// A fixed record made unreadable: "0", "1", "3" or "-1" set its data size;
// "zeroed" and "all 0xFF" fill its data; "marked free" sets its free flag.
std::string WithUnreadableRecord(std::string bytes, int32_t recNum, const std::string& damage);

// The 4096-byte page at offset page * 4096 zeroed, as a failing disk leaves it.
std::string WithZeroedPage(std::string bytes, int64_t page);

// A damaged copy of a document's bytes and what was done to it.
struct Damage {
    std::string label;
    std::string bytes;
};

// Each kind of damage a failing disk or a stray write does: to block headers,
// data and sizes, chain links, free flags, the free list, the chain heads, and
// the file's length. Every fourth of the damages to each block is made, the
// kinds taking turns over the blocks, so each kind meets topic items and texts.
std::vector<Damage> DamagedCopies(const std::string& good);

// Each field of a block header and of the file header changed on its own: marks,
// record number, group, link, free flag, block and data sizes (a data size of 0
// for every block; 1 and 3, too short for a stream), format tag, version, free
// list head and record counters.
// Apart from the data size of 0, the kinds take turns over the blocks.
std::vector<Damage> DamagedFields(const std::string& good);

// Damage as found in the field, each in the data of one block (every block in
// turn, the kinds taking turns): a flipped byte, a flipped run, a zeroed 512-byte
// range, two ranges swapped, the file cut short there.
std::vector<Damage> DamagedData(const std::string& good);

// Damage to the numbering and linking of blocks: the file cut at the end of a
// block (every fourth block, and the last item's), a chain head and a block's
// link at a block of another chain, a loop of three item blocks as they are and
// with two of them given the first one's number, a topic item numbered 0, -1 or
// past the record counter in its own chain, records 101, 102 and 300 and a topic's
// text put in the topic item group, record 102 numbered as no fixed record, and a
// topic item's block marked free.
std::vector<Damage> DamagedNumbering(const std::string& good);

}  // namespace testing_support
