/*
 * Run-length codes a byte stream through ByteInput and ByteOutput. Compress keeps the previous
 * byte and a run count; Expand rebuilds runs from marker pairs. Both stop when a Take sets AtEnd,
 * since a returned 0 alone could be real data.
 */
#include "store/codec_rle.h"

namespace store {

namespace {
constexpr uint8_t kMarker = 0x94;
}

void RleCodec::Compress(ByteInput& in, ByteOutput& out) {
    uint8_t last = 0;
    bool inRun = false;
    unsigned count = 0;
    auto endRun = [&] {
        // count includes the copy already written (or, at the start, the implied 0x00). Count 3
        // writes 0x94 3, which the decoder expands into 2 more copies; count 2 costs a single
        // plain byte instead.
        if (count == 2) {
            out.Put(last);
        } else {
            out.Put(kMarker);
            out.Put(static_cast<uint8_t>(count));
        }
    };
    auto putLiteral = [&](uint8_t b) {
        out.Put(b);
        if (b == kMarker) out.Put(0);
    };
    for (;;) {
        const uint8_t b = in.Take();
        if (in.AtEnd()) break;
        if (!inRun) {
            // Marker bytes never start a run, so each 0x94 goes out escaped.
            if (b != kMarker && b == last) {
                inRun = true;
                count = 2;
            } else {
                putLiteral(b);
            }
            last = b;
        } else if (b == last && count < 255) {
            ++count;
        } else {
            endRun();
            last = b;
            putLiteral(b);
            inRun = false;
        }
    }
    if (inRun) endRun();
}

bool RleCodec::Expand(ByteInput& in, std::vector<uint8_t>& out, uint64_t /*size*/) {
    uint8_t last = 0;
    for (;;) {
        const uint8_t b = in.Take();
        if (in.AtEnd()) break;
        if (b == kMarker) {
            const uint8_t c = in.Take();
            if (in.AtEnd()) break;
            if (c == 0)
                out.push_back(kMarker);
            else
                out.insert(out.end(), c - 1u, last);
        } else {
            out.push_back(b);
        }
        last = b;
    }
    return true;
}

}  // namespace store
