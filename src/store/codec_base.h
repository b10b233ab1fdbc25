#pragma once
// What every coding method of a compressed item promises: a compressor that reads
// its input to the end and writes only through the allowance-checked output, and
// an expander that appends at most what its input can produce.
#include "store/compress_pipe.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace store {

class Codec {
public:
    virtual ~Codec() = default;
    virtual void Compress(ByteInput& in, ByteOutput& out) = 0;
    // Appends to out until `size` bytes are produced (a final match may run a little
    // past it). Returns false when the input ran out first: more than 32 bits of the
    // zero padding behind it were needed, which no stream of ours does.
    virtual bool Expand(ByteInput& in, std::vector<uint8_t>& out, uint64_t size) = 0;
};

// The codec of a method number (1 RLE, 2 LZH, 4 LH5); nullptr for any other.
std::unique_ptr<Codec> MakeCodec(int method);

}  // namespace store
