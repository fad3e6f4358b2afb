#pragma once
// What the recorder asks about the game window when a recording starts: its outer size with the
// window manager's frame, its process, its names, its executable, and the monitor it sits on.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/window_match.hpp"
#include "platform/monitors.hpp"

namespace halvo::platform {

struct WindowDetails {
    std::optional<ScreenRect> client;  // the client area on the screen
    std::optional<ScreenRect> outer;   // with the frame the window manager adds; the client without one
    std::uint32_t process_id = 0;      // _NET_WM_PID; 0 when absent
    common::WindowNames names;
    std::string executable;  // base name of the program; empty when unknown
};

// Reads them over the calling thread's connection; nullopt without a display.
std::optional<WindowDetails> window_details(std::uint64_t window);

// The frame extents (left, right, top, bottom) added around a client area.
ScreenRect with_frame(const ScreenRect& client, const std::optional<std::vector<long>>& extents);

// The program's base name from a process's NUL-separated command line. Under Wine the process is
// the loader and the first argument the Windows path of the game's program: its last part after
// "\" or "/". Empty when there is no first argument.
std::string executable_from_cmdline(std::string_view cmdline);

// The monitor that shares the largest area with rect, else the closest one; nullopt for none.
std::optional<MonitorInfo> nearest_monitor(const std::vector<MonitorInfo>& monitors, const ScreenRect& rect);

}  // namespace halvo::platform
