#pragma once
// The arithmetic of placing windows: over an owner, and back inside the work area
// of a monitor. Rectangles are Left, Top, Right, Bottom in screen pixels; the Qt
// edge (common/form_placement.h) reads and sets real windows.
namespace common {

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Point {
    int x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

inline int RectWidth(const Rect& r) { return r.right - r.left; }
inline int RectHeight(const Rect& r) { return r.bottom - r.top; }

// Top-left of a window of outer size width x height over `reference`: centred on
// an axis where it is smaller, else offset by d from the reference's edge.
Point CenterOver(const Rect& reference, int width, int height, int d);

struct FitOptions {
    bool clampWidth = false;
    bool clampHeight = false;
    int marginX = 0;
    int marginY = 0;
};

// The window rectangle moved (and, with clamping, shrunk to the work area less
// the margin) so that it lies inside `workArea`; half a margin stays free on the
// side it was moved to. A window larger than the work area ends aligned with the
// right or bottom edge less half the margin.
Rect KeepInWorkArea(const Rect& workArea, const Rect& window, const FitOptions& options);

// Position of a control of the given size centred in a client area; 0 on an axis
// where the control is not smaller than the client.
Point CenterInClient(int clientWidth, int clientHeight, int width, int height);

}  // namespace common
