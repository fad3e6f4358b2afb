// The overlay's shapes and bounds on a scaled screen: GTK takes them in logical pixels, the page
// and the game's window give them in device pixels. A rectangle at an odd device position or size
// keeps every one of its pixels.
#include <gtest/gtest.h>

#include "shell/gtk/window_hints.hpp"

namespace {

using halvo::shell::Rect;

struct Case {
    Rect device;
    int scale;
    cairo_rectangle_int_t logical;
};

TEST(ShapeInLogicalPixels, StartsRoundDownAndEndsRoundUp) {
    const Case cases[] = {
        {{3, 5, 7, 1}, 2, {1, 2, 4, 1}},        // 3..10 covers logical 1..5
        {{4, 4, 6, 6}, 2, {2, 2, 3, 3}},        // even: exact
        {{1, 1, 1, 1}, 3, {0, 0, 1, 1}},        // one device pixel keeps one logical pixel
        {{-3, -1, 4, 2}, 2, {-2, -1, 3, 2}},    // left of the window: floor, not truncation
        {{101, 51, 300, 200}, 1, {101, 51, 300, 200}},
        {{5, 5, 10, 10}, 0, {5, 5, 10, 10}},    // an unknown scale counts as 1
        {{0, 0, 1921, 1081}, 2, {0, 0, 961, 541}},  // a window over an odd-sized game reaches its edges
        {{1, 1, 1920, 1080}, 2, {0, 0, 961, 541}},
    };
    for (const auto& c : cases) {
        const auto r = halvo::shell::logical_rect(c.device, c.scale);
        EXPECT_EQ(r.x, c.logical.x) << c.device.x << "," << c.device.y << " x" << c.scale;
        EXPECT_EQ(r.y, c.logical.y) << c.device.x << "," << c.device.y << " x" << c.scale;
        EXPECT_EQ(r.width, c.logical.width) << c.device.x << "," << c.device.y << " x" << c.scale;
        EXPECT_EQ(r.height, c.logical.height) << c.device.x << "," << c.device.y << " x" << c.scale;
    }
}

}  // namespace
