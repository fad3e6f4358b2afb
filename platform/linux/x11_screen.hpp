#pragma once
// The monitor and compositor queries over a given connection, shared by the calling thread's
// queries and the screen watch's own connection. Only platform/linux includes this header.
#include <X11/Xlib.h>

#include <optional>
#include <vector>

#include "platform/monitors.hpp"

namespace halvo::platform::x11 {

// See list_monitors().
std::optional<std::vector<MonitorInfo>> list_monitors(Display* display);
// The screen's `_NET_WM_CM_S<screen>` selection, which a compositing manager owns while it runs.
Atom compositor_selection(Display* display);
// See compositor_running().
bool compositor_running(Display* display);

}  // namespace halvo::platform::x11
