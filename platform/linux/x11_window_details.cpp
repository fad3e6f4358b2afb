// The game window's details over X11: EWMH properties and the process's command line.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "common/x11_windows.hpp"
#include "platform/linux/x11_connection.hpp"
#include "platform/window_details.hpp"
#include "platform/window_process.hpp"

namespace halvo::platform {

namespace {

// A command line is a few kilobytes at most; a longer one is cut, its first argument kept.
constexpr std::streamsize kCmdlineLimit = 64 * 1024;

std::optional<std::vector<long>> cardinal_property(Display* d, Window w, const char* name) {
    if (x11::connection_lost(d)) return std::nullopt;
    Atom actual = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 16, False, XA_CARDINAL, &actual, &format, &n, &after,
                           &data) != Success)
        return std::nullopt;
    std::unique_ptr<unsigned char, int (*)(void*)> hold(data, XFree);
    if (actual != XA_CARDINAL || format != 32 || !data) return std::nullopt;
    const auto* values = reinterpret_cast<const long*>(data);
    return std::vector<long>(values, values + n);
}

std::string process_cmdline(std::uint32_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    if (!in) return {};
    std::string text(static_cast<std::size_t>(kCmdlineLimit), '\0');
    in.read(text.data(), kCmdlineLimit);
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

}  // namespace

std::optional<WindowDetails> window_details(std::uint64_t window) {
    Display* d = x11::thread_display();
    if (!d) return std::nullopt;
    x11::ErrorTrap trap(d);
    WindowDetails out;
    XWindowAttributes attrs{};
    int x = 0, y = 0;
    Window child = 0;
    if (XGetWindowAttributes(d, window, &attrs) &&
        XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child)) {
        out.client = ScreenRect{x, y, attrs.width, attrs.height};
        out.outer = with_frame(*out.client, cardinal_property(d, window, "_NET_FRAME_EXTENTS"));
    }
    // The server went meanwhile: no request may follow on this connection.
    if (x11::connection_lost(d)) return std::nullopt;
    out.names = common::x11::window_names(d, window);
    out.process_id = window_process_id(window);
    if (out.process_id != 0) out.executable = executable_from_cmdline(process_cmdline(out.process_id));
    if (out.executable.empty()) out.executable = out.names.wm_class;
    return out;
}

}  // namespace halvo::platform
