#pragma once
// Colours as plain integers: red in the low byte, green in the next, blue in the third.
#include <cstdint>

namespace common {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0;

// White on dark backgrounds, black on light ones (luminance 0.3 R + 0.59 G +
// 0.11 B above 127.5 is light).
uint32_t ContrastTextColor(uint32_t rgb);
// Black text reads best on it.
bool IsLightColor(uint32_t rgb);

}  // namespace common
