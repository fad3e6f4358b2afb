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

std::optional<FoundWindow> find_window(const WindowSelector& selector) {
    DisplayPtr d(XOpenDisplay(nullptr));
    if (!d) return std::nullopt;
    std::optional<FoundWindow> found;
    common::x11::find_client_window(d.get(), [&](Window w, const common::WindowNames& names) {
        if (!common::window_matches(selector, names)) return false;
        XWindowAttributes attrs{};
        if (!XGetWindowAttributes(d.get(), w, &attrs) || attrs.map_state != IsViewable) return false;
        int x = 0, y = 0;
        Window child;
        if (!XTranslateCoordinates(d.get(), w, DefaultRootWindow(d.get()), 0, 0, &x, &y, &child)) return false;
        found = FoundWindow{w, names.title, names.wm_class, ScreenRect{x, y, attrs.width, attrs.height}};
        return true;
    });
    XSync(d.get(), False);  // errors of windows that vanished while we looked are ignored
    return found;
}

std::vector<Monitor> list_monitors() {
    std::vector<Monitor> out;
    DisplayPtr d(XOpenDisplay(nullptr));
    if (!d) return out;
    Window root = DefaultRootWindow(d.get());
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(d.get(), root, True, &count);
    for (int k = 0; monitors && k < count; ++k) {
        char* name = XGetAtomName(d.get(), monitors[k].name);
        out.push_back({name ? name : "", {monitors[k].x, monitors[k].y, monitors[k].width, monitors[k].height}});
        if (name) XFree(name);
    }
    if (monitors) XRRFreeMonitors(monitors);
    if (out.empty()) {
        Screen* s = DefaultScreenOfDisplay(d.get());
        out.push_back({"", {0, 0, WidthOfScreen(s), HeightOfScreen(s)}});
    }
    return out;
}

std::size_t monitor_index(const std::vector<Monitor>& monitors, const std::string& name) {
    for (std::size_t k = 0; k < monitors.size(); ++k)
        if (monitors[k].name == name) return k;
    return 0;
}

std::size_t monitor_index_of(const std::vector<Monitor>& monitors, const ScreenRect& rect) {
    int cx = rect.x + rect.width / 2, cy = rect.y + rect.height / 2;
    for (std::size_t k = 0; k < monitors.size(); ++k) {
        const auto& m = monitors[k].rect;
        if (cx >= m.x && cx < m.x + m.width && cy >= m.y && cy < m.y + m.height) return k;
    }
    return 0;
}

}  // namespace halvo::sidecar
