#include "sidecar/x11_targets.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <functional>
#include <memory>

namespace halvo::sidecar {

namespace {

struct DisplayCloser {
    void operator()(Display* d) const {
        if (d) XCloseDisplay(d);
    }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

std::string unescape(std::string part) {
    for (std::size_t at = part.find("#3A"); at != std::string::npos; at = part.find("#3A", at + 1))
        part.replace(at, 3, ":");
    return part;
}

std::string window_title(Display* d, Window w) {
    Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(d, w, net_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
        data && type == utf8) {
        title.assign(reinterpret_cast<char*>(data), count);
    }
    if (data) XFree(data);
    if (!title.empty()) return title;
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

bool class_matches(Display* d, Window w, const std::string& wanted, std::string& found) {
    XClassHint hint{};
    if (!XGetClassHint(d, w, &hint)) return wanted.empty();
    std::string name = hint.res_name ? hint.res_name : "";
    std::string cls = hint.res_class ? hint.res_class : "";
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    found = cls;
    return wanted.empty() || wanted == cls || wanted == name;
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

WindowSelector parse_window_selector(const std::string& text) {
    WindowSelector out;
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        auto at = text.find(':', start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    if (parts.size() > 0) out.title = unescape(parts[0]);
    if (parts.size() > 1) out.window_class = unescape(parts[1]);
    if (parts.size() > 2) out.executable = unescape(parts[2]);
    return out;
}

void* open_libobs_display() {
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

std::optional<FoundWindow> find_window(const WindowSelector& selector) {
    DisplayPtr d(XOpenDisplay(nullptr));
    if (!d) return std::nullopt;
    auto previous = XSetErrorHandler(ignore_errors);  // windows may vanish while we look
    Window root = DefaultRootWindow(d.get());
    std::optional<FoundWindow> found;
    // Client windows sit at most a couple of levels down (window-manager frames).
    std::function<void(Window, int)> visit = [&](Window parent, int depth) {
        Window root_return, parent_return;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d.get(), parent, &root_return, &parent_return, &children, &count)) return;
        for (unsigned int k = 0; k < count && !found; ++k) {
            Window w = children[k];
            XWindowAttributes attrs{};
            if (XGetWindowAttributes(d.get(), w, &attrs) && attrs.map_state == IsViewable) {
                std::string cls;
                std::string title = window_title(d.get(), w);
                if (class_matches(d.get(), w, selector.window_class, cls) &&
                    (selector.title.empty() || selector.title == title) && (!title.empty() || !cls.empty())) {
                    int x = 0, y = 0;
                    Window child;
                    XTranslateCoordinates(d.get(), w, root, 0, 0, &x, &y, &child);
                    found = FoundWindow{w, title, cls, ScreenRect{x, y, attrs.width, attrs.height}};
                    break;
                }
            }
            if (depth < 3) visit(w, depth + 1);
        }
        if (children) XFree(children);
    };
    visit(root, 0);
    XSync(d.get(), False);
    XSetErrorHandler(previous);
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
