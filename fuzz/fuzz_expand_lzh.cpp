// Expands arbitrary data as an "LZH" item.
#include "fuzz_expand_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzExpandItem("LZH", data, size);
}
