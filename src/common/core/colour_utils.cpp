/*
 * Picks black or white text by weighted luminance: 0x808080 gives 128, above 127.5, so black;
 * 0x7F7F7F gives 127, so white.
 */
#include "common/core/colour_utils.h"

namespace common {

uint32_t ContrastTextColor(uint32_t rgb) {
    const double red = rgb & 0xFF, green = (rgb >> 8) & 0xFF, blue = (rgb >> 16) & 0xFF;
    const double luminance = 0.3 * red + 0.59 * green + 0.11 * blue;
    return luminance <= 127.5 ? kWhite : kBlack;
}

bool IsLightColor(uint32_t rgb) { return ContrastTextColor(rgb) == kBlack; }

}  // namespace common
