#include <X11/Xlib.h>

#include "platform/cursor.hpp"
#include "platform/linux/x11_connection.hpp"

namespace halvo::platform {

std::optional<ScreenPoint> cursor_position() {
    Display* d = x11::thread_display();
    if (!d) return std::nullopt;
    x11::ErrorTrap trap(d);
    Window root_ret = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    // False: the pointer is on another screen of this display.
    if (!XQueryPointer(d, DefaultRootWindow(d), &root_ret, &child, &rx, &ry, &wx, &wy, &mask)) return std::nullopt;
    if (trap.failed()) return std::nullopt;
    return ScreenPoint{rx, ry};
}

}  // namespace halvo::platform
