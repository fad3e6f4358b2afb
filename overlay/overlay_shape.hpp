#pragma once
// The overlay window's shape and the part of it that draws the page. With a compositing manager
// the window is transparent where the page draws nothing; without one those pixels would be drawn
// black over the game, so the window is cut down to the rectangles the page draws in (its widgets,
// the hot rectangles that take the mouse, the frames of the movable widgets).
#include <optional>
#include <vector>

#include "overlay/overlay_control.hpp"

namespace halvo::overlay {

// nullopt: the whole window (a compositor blends it); else the union of these rectangles, with the
// empty ones left out (an empty list: nothing of the window shows).
std::optional<std::vector<HotRect>> overlay_shape(bool compositor, const std::vector<HotRect>& drawn,
                                                  const std::vector<HotRect>& hot, const std::vector<HotRect>& watch);

// Where the window draws its page. The engine, painting without layers, lays each update over the
// picture it keeps, so a part of the page that turns see-through (a widget hidden) keeps its old
// pixels for seconds: with a compositor, which shows them, the window draws only the union of what
// the page says it draws and is see-through elsewhere. nullopt (the whole page): without a
// compositor, where the shape already cuts the window down to that union, and in placement mode,
// whose dimmed screen covers the whole window but is not among the page's rectangles.
std::optional<std::vector<HotRect>> overlay_paint_region(bool compositor, bool placing,
                                                         const std::vector<HotRect>& drawn,
                                                         const std::vector<HotRect>& hot,
                                                         const std::vector<HotRect>& watch);

// The part of the window that takes the pointer. The server routes each click by it alone: a click
// outside it reaches the game whatever the control thread has yet heard of the pointer's moves, so
// it is exactly the rectangles the page marks as taking clicks (empty ones left out; none: the
// pointer goes through everywhere). nullopt (the whole window): in placement mode and while a
// widget is dragged, whose dimmed screen and carried widget take the pointer anywhere.
std::optional<std::vector<HotRect>> overlay_input_region(bool takes_all, const std::vector<HotRect>& hot);

// Tells the control thread when a region must be set again: a compositor starting or stopping,
// placement mode, or the page's rectangles moving.
class RegionFollower {
public:
    // The region to set, when it differs from the one set last (the first is always set).
    std::optional<std::optional<std::vector<HotRect>>> next(std::optional<std::vector<HotRect>> region);

private:
    bool set_ = false;
    std::optional<std::vector<HotRect>> last_;
};

}  // namespace halvo::overlay
