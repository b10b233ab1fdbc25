/*
 * Maps a method number to a newly allocated codec of the matching type, and returns nullptr for
 * any number without one.
 */
#include "store/codec_base.h"

#include "store/codec_lh5.h"
#include "store/codec_lzh.h"
#include "store/codec_rle.h"

namespace store {

std::unique_ptr<Codec> MakeCodec(int method) {
    switch (method) {
        case 1: return std::make_unique<RleCodec>();
        case 2: return std::make_unique<LzhCodec>();
        case 4: return std::make_unique<Lh5Codec>();
        default: return nullptr;
    }
}

}  // namespace store
