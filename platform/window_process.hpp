#pragma once
// The process that owns a window, as the window announces it (_NET_WM_PID): under Wine, the
// game's own process, whose sound is the game's sound.
#include <cstdint>

namespace halvo::platform {

// 0 when the window names no process or cannot be read. Uses the calling thread's connection.
std::uint32_t window_process_id(std::uint64_t window);

}  // namespace halvo::platform
