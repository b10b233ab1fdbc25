#pragma once
// -lh5-: LZSS over an 8192-byte dictionary (matches of 3..256) with static
// canonical Huffman codes sent per block: 510 character-and-length codes, 14
// position codes and 19 code-length codes, each table at most 16 bits deep.
// The bare stream of the LHA archiver, without archive header or checksum.
#include "store/codec_base.h"

namespace store {

class Lh5Codec final : public Codec {
public:
    void Compress(ByteInput& in, ByteOutput& out) override;
    bool Expand(ByteInput& in, std::vector<uint8_t>& out, uint64_t size) override;
};

}  // namespace store
