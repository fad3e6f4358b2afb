#include "sidecar/x11_targets.hpp"

#include "common/x11_windows.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <memory>

namespace halvo::sidecar {

namespace {

struct DisplayCloser {
    void operator()(Display* d) const {
        if (d) XCloseDisplay(d);
    }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

void* open_libobs_display() {
    // Windows come and go while we read them: an X error is never the end of the recording. The
    // capture's own error traps chain to this handler for the connections they do not watch.
    static Display* display = (XSetErrorHandler(ignore_errors), XOpenDisplay(nullptr));
    return display;
}

std::optional<unsigned long> find_window(const WindowSelector& selector) {
    DisplayPtr d(XOpenDisplay(nullptr));
    if (!d) return std::nullopt;
    std::optional<unsigned long> found;
    common::x11::find_client_window(d.get(), [&](Window w, const common::WindowNames& names) {
        if (!common::window_matches(selector, names)) return false;
        XWindowAttributes attrs{};
        if (!XGetWindowAttributes(d.get(), w, &attrs) || attrs.map_state != IsViewable) return false;
        found = w;
        return true;
    });
    XSync(d.get(), False);  // errors of windows that vanished while we looked are ignored
    return found;
}

std::vector<std::string> list_monitors() {
    std::vector<std::string> out;
    DisplayPtr d(XOpenDisplay(nullptr));
    if (!d) return out;
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(d.get(), DefaultRootWindow(d.get()), True, &count);
    for (int k = 0; monitors && k < count; ++k) {
        char* name = XGetAtomName(d.get(), monitors[k].name);
        out.push_back(name ? name : "");
        if (name) XFree(name);
    }
    if (monitors) XRRFreeMonitors(monitors);
    if (out.empty()) out.push_back("");
    return out;
}

std::string monitor_name(const std::vector<std::string>& monitors, const std::string& wanted) {
    if (monitors.empty()) return wanted;  // no display: the capture says so itself
    for (const auto& name : monitors)
        if (name == wanted) return name;
    return monitors.front().empty() ? "screen" : monitors.front();
}

}  // namespace halvo::sidecar
