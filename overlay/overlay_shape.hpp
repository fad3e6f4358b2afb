#pragma once
// The overlay window's shape. With a compositing manager the window is transparent where the page
// draws nothing; without one those pixels would be drawn black over the game, so the window is cut
// down to the rectangles the page draws in (its widgets, the hot rectangles that take the mouse,
// the frames of the movable widgets).
#include <optional>
#include <vector>

#include "overlay/overlay_control.hpp"

namespace halvo::overlay {

// nullopt: the whole window (a compositor blends it); else the union of these rectangles, with the
// empty ones left out (an empty list: nothing of the window shows).
std::optional<std::vector<HotRect>> overlay_shape(bool compositor, const std::vector<HotRect>& drawn,
                                                  const std::vector<HotRect>& hot, const std::vector<HotRect>& watch);

// Tells the control thread when the shape must change: a compositor starting or stopping, or the
// page's rectangles moving.
class ShapeFollower {
public:
    // The shape to set, when it differs from the one set last; nullopt inside when unshaped.
    std::optional<std::optional<std::vector<HotRect>>> next(bool compositor, const std::vector<HotRect>& drawn,
                                                            const std::vector<HotRect>& hot,
                                                            const std::vector<HotRect>& watch);

private:
    bool set_ = false;
    std::optional<std::vector<HotRect>> last_;
};

}  // namespace halvo::overlay
