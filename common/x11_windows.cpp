/*
 * Reads a window's title and class through Xlib and looks for the first window a caller's
 * predicate accepts. The search walks the window manager's client list if the root window carries
 * one, and otherwise descends the window tree. Each candidate's names are read afresh before the
 * predicate sees them. Memory that Xlib hands out is held by owners that call XFree, so early
 * returns release it too.
 */
#include "common/x11_windows.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace halvo::common::x11 {

namespace {

// Without a window manager's client list the window is looked for this deep below the root.
constexpr int kTreeDepth = 3;

struct XFreeDeleter {
    void operator()(void* p) const {
        if (p) XFree(p);
    }
};

std::string title_of(Display* d, Window w) {
    const Atom net_wm_name = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom actual = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so at most 4096 bytes of title are read. Success is also
    // returned for a missing property, hence the checks of type and format before the data is
    // used; otherwise the older WM_NAME is tried.
    if (XGetWindowProperty(d, w, net_wm_name, 0, 1024, False, utf8, &actual, &format, &n, &after, &data) == Success) {
        std::unique_ptr<unsigned char, XFreeDeleter> hold(data);
        if (data && actual == utf8 && format == 8) return std::string(reinterpret_cast<char*>(data), n);
    }
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        std::unique_ptr<char, XFreeDeleter> hold(name);
        return name;
    }
    return {};
}

std::optional<std::vector<Window>> client_list(Display* d) {
    const Atom list = XInternAtom(d, "_NET_CLIENT_LIST", False);
    Atom actual = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, DefaultRootWindow(d), list, 0, 4096, False, XA_WINDOW, &actual, &format, &n, &after,
                           &data) != Success)
        return std::nullopt;
    std::unique_ptr<unsigned char, XFreeDeleter> hold(data);
    // A missing property gives nullopt and leads to the tree search; a list that is present but
    // empty gives an empty vector, and the search ends with 0.
    if (actual == None || format != 32) return std::nullopt;
    // Xlib delivers format 32 items as longs, even where a long has 64 bits.
    const auto* ids = reinterpret_cast<const long*>(data);
    return std::vector<Window>(ids, ids + n);
}

Window search_tree(Display* d, Window w, const std::function<bool(Window, const WindowNames&)>& wanted, int depth) {
    Window root_ret = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root_ret, &parent, &children, &count)) return 0;
    std::unique_ptr<Window, XFreeDeleter> hold(children);
    // XQueryTree lists children bottom to top, so counting down visits the topmost first. A whole
    // level of siblings is tested before any of them is descended into.
    for (unsigned i = count; i-- > 0;) {
        if (wanted(children[i], window_names(d, children[i]))) return children[i];
    }
    if (depth <= 1) return 0;
    for (unsigned i = count; i-- > 0;) {
        if (Window found = search_tree(d, children[i], wanted, depth - 1)) return found;
    }
    return 0;
}

}  // namespace

WindowNames window_names(Display* d, Window w) {
    WindowNames names;
    names.title = title_of(d, w);
    XClassHint hint{};
    if (XGetClassHint(d, w, &hint)) {
        // Both strings are allocated by XGetClassHint and must be freed separately.
        std::unique_ptr<char, XFreeDeleter> instance(hint.res_name), klass(hint.res_class);
        if (hint.res_name) names.wm_instance = hint.res_name;
        if (hint.res_class) names.wm_class = hint.res_class;
    }
    return names;
}

Window find_client_window(Display* d, const std::function<bool(Window, const WindowNames&)>& wanted) {
    if (auto clients = client_list(d)) {
        for (Window w : *clients) {
            if (wanted(w, window_names(d, w))) return w;
        }
        return 0;
    }
    return search_tree(d, DefaultRootWindow(d), wanted, kTreeDepth);
}

}  // namespace halvo::common::x11
