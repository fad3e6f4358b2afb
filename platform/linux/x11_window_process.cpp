#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/linux/x11_connection.hpp"
#include "platform/window_process.hpp"

namespace halvo::platform {

std::uint32_t window_process_id(std::uint64_t window) {
    Display* d = x11::thread_display();
    if (!d || !window) return 0;
    x11::ErrorTrap trap(d);
    const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
    if (x11::connection_lost(d)) return 0;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::uint32_t pid = 0;
    if (XGetWindowProperty(d, window, pid_atom, 0, 1, False, XA_CARDINAL, &actual,
                           &format, &count, &after, &data) == Success &&
        data) {
        if (actual == XA_CARDINAL && format == 32 && count == 1)
            pid = static_cast<std::uint32_t>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return trap.failed() ? 0 : pid;
}

}  // namespace halvo::platform
