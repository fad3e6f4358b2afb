#pragma once
// Grabs of the game's own picture, and the capture exclusion that this platform lacks.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/monitors.hpp"

namespace halvo::platform {

// Top-down rows of 4 bytes per pixel: blue, green, red, unused.
struct BgraImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// The area (relative to the window's client area) of the window's own pixels, so that windows
// drawn over it (our overlays) are not in the grab where the server can give them; else the
// same area as shown on the screen. nullopt when any step fails.
// Uses the calling thread's connection.
std::optional<BgraImage> grab_window_area(std::uint64_t window, const ScreenRect& area);

// Asks that the window be left out of screen captures. X11 has no such request: answers false
// and does nothing. Kept so that the callers state the wish where the platform can honour it.
bool exclude_from_screen_capture(std::uint64_t window);

}  // namespace halvo::platform
