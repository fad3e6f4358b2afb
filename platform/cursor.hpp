#pragma once
// The mouse pointer's position on the screen, in physical pixels.
#include <cstdint>
#include <optional>

namespace halvo::platform {

struct ScreenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// nullopt when the position cannot be read. Uses the calling thread's connection.
std::optional<ScreenPoint> cursor_position();

}  // namespace halvo::platform
