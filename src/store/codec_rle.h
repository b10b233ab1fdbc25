#pragma once
// Run-length coding: 0x94 is the marker; 0x94 0x00 is a literal 0x94, 0x94 n
// repeats the previous byte n - 1 more times. Both sides start with 0x00 as the
// previous byte.
#include "store/codec_base.h"

namespace store {

class RleCodec final : public Codec {
public:
    void Compress(ByteInput& in, ByteOutput& out) override;
    // Runs to the end of its input; `size` does not bound it.
    bool Expand(ByteInput& in, std::vector<uint8_t>& out, uint64_t size) override;
};

}  // namespace store
