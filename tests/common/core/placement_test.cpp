/*
 * Checks the placement helpers with exact pixel results: centring a form over a reference
 * rectangle, pulling a window back into a monitor's work area under several fit options, and
 * centring a control in a client area. Rectangles are left, top, right, bottom, as the width and
 * height checks at the end show.
 */
#include "common/core/placement.h"

#include <gtest/gtest.h>

using namespace common;

TEST(Placement, CentresASmallerFormOverItsReference) {
    // The reference is 800 by 600, so the left is 100 + (800 - 400) / 2 = 300 and the top is 100 +
    // (600 - 300) / 2 = 250.
    const Point p = CenterOver(Rect{100, 100, 900, 700}, 400, 300, 30);
    EXPECT_EQ(p, (Point{300, 250}));
}

TEST(Placement, AWiderFormGoesToTheReferenceEdgePlusD) {
    // The form is 600 wide against a 400 reference, so x is the reference left plus 30, giving
    // 130, while y still centres: 100 + (300 - 200) / 2 = 150.
    const Point p = CenterOver(Rect{100, 100, 500, 400}, 600, 200, 30);
    EXPECT_EQ(p, (Point{130, 150}));
}

struct FitCase {
    const char* name;
    Rect work;
    Rect window;
    FitOptions options;
    Rect expected;
};

class KeepInWorkAreaTest : public testing::TestWithParam<FitCase> {};

TEST_P(KeepInWorkAreaTest, Fits) {
    const auto& c = GetParam();
    EXPECT_EQ(KeepInWorkArea(c.work, c.window, c.options), c.expected) << c.name;
}

// Each case gives a work area, a window, fit options and the expected rectangle. In the too-wide
// case the right edge lands at 800 - 100 / 2 = 750, so the left is 750 - 1000 = -250. With margin
// 7 the half margin is 3, so a left edge at -10 moves to 3. On the second monitor the left edge
// moves to the area's 1920 and keeps the width of 400.
INSTANTIATE_TEST_SUITE_P(Cases, KeepInWorkAreaTest, testing::Values(
    FitCase{"inside stays", {0, 0, 1920, 1040}, {100, 100, 500, 400}, {}, {100, 100, 500, 400}},
    FitCase{"beyond right moves left", {0, 0, 1920, 1040}, {1700, 100, 2100, 400}, {},
            {1520, 100, 1920, 400}},
    FitCase{"above top comes down", {0, 40, 1920, 1080}, {10, -20, 410, 280}, {}, {10, 40, 410, 340}},
    FitCase{"clamped height with margin", {0, 0, 1920, 1040}, {100, -50, 500, 1150},
            {false, true, 100, 200}, {100, 100, 500, 940}},
    FitCase{"too wide, not clamped: right edge less half margin", {0, 0, 800, 600}, {50, 0, 1050, 100},
            {false, false, 100, 0}, {-250, 0, 750, 100}},
    FitCase{"second monitor", {1920, 0, 3840, 1040}, {1800, 10, 2200, 310}, {}, {1920, 10, 2320, 310}},
    FitCase{"odd margin rounds towards zero", {0, 0, 800, 600}, {-10, 0, 90, 100}, {false, false, 7, 0},
            {3, 0, 103, 100}}));

TEST(Placement, ControlNotSmallerThanClientGoesToZero) {
    // A control at least as large as the client on one axis gets 0 on that axis. The first call
    // centres only vertically, (200 - 100) / 2 = 50, and the second only horizontally, (300 - 100)
    // / 2 = 100.
    EXPECT_EQ(CenterInClient(300, 200, 400, 100), (Point{0, 50}));
    EXPECT_EQ(CenterInClient(300, 200, 100, 200), (Point{100, 0}));
    EXPECT_EQ(RectWidth(Rect{10, 20, 110, 70}), 100);
    EXPECT_EQ(RectHeight(Rect{10, 20, 110, 70}), 50);
}
