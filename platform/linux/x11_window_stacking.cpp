// The compositor and stacking queries over X11. The server's own order of the root's children
// (bottom to top) is what decides which window the player sees; a reparenting window manager puts
// each client into a frame, so the clients are compared through their frames.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <memory>
#include <string>

#include <fmt/format.h>

#include "platform/linux/x11_connection.hpp"
#include "platform/linux/x11_screen.hpp"
#include "platform/window_stacking.hpp"

namespace halvo::platform {

namespace {

// The window's ancestor that is a child of the root (the frame, or the window itself); 0 on error.
Window top_level_of(Display* d, Window w) {
    const Window root = DefaultRootWindow(d);
    for (int depth = 0; depth < 16 && w != 0 && !x11::connection_lost(d); ++depth) {
        Window r = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, w, &r, &parent, &children, &n)) return 0;
        if (children) XFree(children);
        if (parent == root) return w;
        w = parent;
    }
    return 0;
}

bool viewable(Display* d, Window w) {
    XWindowAttributes a{};
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

bool has_state(Display* d, Window w, const char* state) {
    if (x11::connection_lost(d)) return false;
    Atom actual = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &actual, &format, &n,
                           &after, &data) != Success)
        return false;
    std::unique_ptr<unsigned char, int (*)(void*)> hold(data, XFree);
    if (actual != XA_ATOM || format != 32 || !data || x11::connection_lost(d)) return false;
    const Atom wanted = XInternAtom(d, state, False);
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < n; ++i) {
        if (atoms[i] == wanted) return true;
    }
    return false;
}

}  // namespace

Atom x11::compositor_selection(Display* d) {
    const std::string selection = fmt::format("_NET_WM_CM_S{}", DefaultScreen(d));
    return XInternAtom(d, selection.c_str(), False);
}

bool x11::compositor_running(Display* d) { return XGetSelectionOwner(d, compositor_selection(d)) != None; }

bool compositor_running() {
    Display* d = x11::thread_display();
    if (!d) return false;
    return x11::compositor_running(d);
}

std::optional<Stacking> stacking_against(std::uint64_t window, std::uint64_t game) {
    Display* d = x11::thread_display();
    if (!d || window == 0 || game == 0) return std::nullopt;
    x11::ErrorTrap trap(d);
    // The server may go at any request: none follows on the connection once it has.
    if (!viewable(d, window) || x11::connection_lost(d) || !viewable(d, game)) return std::nullopt;
    const Window ours = top_level_of(d, window);
    const Window theirs = top_level_of(d, game);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (ours == 0 || theirs == 0 || !XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n))
        return std::nullopt;
    std::unique_ptr<Window, int (*)(void*)> hold(children, XFree);
    int our_index = -1, their_index = -1;
    for (unsigned i = 0; i < n; ++i) {
        if (children[i] == ours) our_index = static_cast<int>(i);
        if (children[i] == theirs) their_index = static_cast<int>(i);
    }
    if (our_index < 0 || their_index < 0) return std::nullopt;
    Stacking s;
    s.game_above = their_index > our_index;
    s.game_fullscreen = has_state(d, game, "_NET_WM_STATE_FULLSCREEN");
    if (x11::connection_lost(d)) return std::nullopt;
    Window owner = 0;
    s.transient_for_game = XGetTransientForHint(d, window, &owner) && owner == game;
    if (trap.failed()) return std::nullopt;
    return s;
}

}  // namespace halvo::platform
