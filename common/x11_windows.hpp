#pragma once
// Reading an X window's names and finding a client window by them, for the desktop program's
// probe and for the sidecar's capture sources. The caller catches X errors (windows may vanish
// while they are read).
#include <X11/Xlib.h>

#include <functional>

#include "common/window_match.hpp"

namespace halvo::common::x11 {

WindowNames window_names(Display* display, Window window);

// The first client window that `wanted` accepts: from the window manager's client list when it
// keeps one, else from the window tree a few levels down (a frame, its inner parent, the client),
// topmost first. 0 for none.
Window find_client_window(Display* display, const std::function<bool(Window, const WindowNames&)>& wanted);

}  // namespace halvo::common::x11
