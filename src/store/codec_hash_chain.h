#pragma once
// Hash chains over three-byte prefixes for the match finders of the dictionary
// coders, most recent position first. Sized to the input, so that compressing a
// short text costs little more than the text itself; links are 16-bit distances,
// so the tables of an 8 KB window stay within the first-level cache.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace store {

class HashChains {
public:
    // `text` must stay readable two bytes past any inserted position; `window`
    // is a power of two up to 65536, the farthest a chain needs to reach.
    HashChains(const uint8_t* text, size_t size, size_t window)
        : text_(text),
          bits_(std::clamp(static_cast<int>(std::bit_width(size)), 8, 15)),
          windowMask_(window - 1),
          head_(size_t{1} << bits_, -1),
          prev_(std::min(size, window)) {}

    void Insert(size_t p) {
        const uint32_t h = Hash(p);
        const int64_t last = head_[h];
        // A link beyond the window ends the chain (0), as nothing past it is asked for.
        prev_[p & windowMask_] =
            last >= 0 && p - static_cast<size_t>(last) <= windowMask_ ? static_cast<uint16_t>(p - last) : 0;
        head_[h] = static_cast<int32_t>(p);
    }
    // Earlier positions with the hash of p, nearest first; -1 ends a chain. Only
    // positions within the window of the asking position are meaningful.
    int64_t First(size_t p) const { return head_[Hash(p)]; }
    int64_t Next(int64_t q) const {
        const uint16_t d = prev_[static_cast<size_t>(q) & windowMask_];
        return d ? q - d : -1;
    }

private:
    uint32_t Hash(size_t p) const {
        const uint32_t key = text_[p] | text_[p + 1] << 8 | text_[p + 2] << 16;
        return (key * 2654435761u) >> (32 - bits_);
    }

    const uint8_t* text_;
    int bits_;
    size_t windowMask_;
    std::vector<int32_t> head_;
    std::vector<uint16_t> prev_;
};

}  // namespace store
