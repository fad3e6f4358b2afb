#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "platform/linux/x11_connection.hpp"
#include "platform/linux/x11_screen.hpp"
#include "platform/monitors.hpp"

namespace halvo::platform {

std::optional<std::vector<MonitorInfo>> x11::list_monitors(Display* d) {
    ErrorTrap trap(d);
    std::vector<MonitorInfo> out;
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (XRRQueryExtension(d, &event_base, &error_base) && XRRQueryVersion(d, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        int count = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(d, DefaultRootWindow(d), True, &count);
        for (int i = 0; monitors && i < count && !connection_lost(d); ++i) {
            MonitorInfo m;
            if (char* name = XGetAtomName(d, monitors[i].name)) {
                m.name = name;
                XFree(name);
            }
            m.area = {monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height};
            m.primary = monitors[i].primary;
            out.push_back(std::move(m));
        }
        if (monitors) XRRFreeMonitors(monitors);
    }
    if (out.empty()) {
        // No monitor list from the server: the whole screen is the one monitor.
        const int screen = DefaultScreen(d);
        out.push_back({"screen", {0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)}, true});
    }
    if (trap.failed()) return std::nullopt;
    return out;
}

std::optional<std::vector<MonitorInfo>> list_monitors() {
    Display* d = x11::thread_display();
    if (!d) return std::nullopt;
    return x11::list_monitors(d);
}

}  // namespace halvo::platform
