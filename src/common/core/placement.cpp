/*
 * Works on each axis separately in integers. KeepInWorkArea shrinks the window first, then fits x
 * and y with the same FitAxis rule.
 */
#include "common/core/placement.h"

namespace common {

namespace {

int CenterAxis(int refStart, int refSize, int size, int d) {
    // For a reference at 100 that is 400 wide, a window 200 wide gets 100 + 100 = 200; a window
    // 500 wide gets 100 + d.
    return size < refSize ? refStart + (refSize - size) / 2 : refStart + d;
}

// One axis of KeepInWorkArea; C++ division rounds towards zero like the original.
int FitAxis(int pos, int size, int areaStart, int areaEnd, int margin) {
    if (pos < areaStart) pos = areaStart + margin / 2;
    // The second test wins when both apply. With an area from 0 to 1000 and margin 20, an
    // unclamped window 1200 wide at -10 ends at 1000 - 1200 - 10 = -210.
    if (pos + size > areaEnd) pos = areaEnd - size - margin / 2;
    return pos;
}

}  // namespace

Point CenterOver(const Rect& reference, int width, int height, int d) {
    return {CenterAxis(reference.left, RectWidth(reference), width, d),
            CenterAxis(reference.top, RectHeight(reference), height, d)};
}

Rect KeepInWorkArea(const Rect& workArea, const Rect& window, const FitOptions& options) {
    int w = RectWidth(window), h = RectHeight(window);
    // With clamping and margin 20, a 1200-wide window in a 1000-wide area becomes 1000 - 20 = 980
    // wide.
    if (options.clampWidth && w > RectWidth(workArea)) w = RectWidth(workArea) - options.marginX;
    if (options.clampHeight && h > RectHeight(workArea)) h = RectHeight(workArea) - options.marginY;
    const int x = FitAxis(window.left, w, workArea.left, workArea.right, options.marginX);
    const int y = FitAxis(window.top, h, workArea.top, workArea.bottom, options.marginY);
    return {x, y, x + w, y + h};
}

Point CenterInClient(int clientWidth, int clientHeight, int width, int height) {
    return {width < clientWidth ? (clientWidth - width) / 2 : 0,
            height < clientHeight ? (clientHeight - height) / 2 : 0};
}

}  // namespace common
