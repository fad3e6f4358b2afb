// The probe's window queries over X11: EWMH properties where a window manager provides them,
// the window tree otherwise. Answers are kept until the server reports a change on a window they
// were read from, so that a pass over an unchanged desktop costs one round trip.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <span>
#include <set>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "common/x11_windows.hpp"
#include "platform/game_window.hpp"
#include "platform/linux/x11_connection.hpp"

namespace halvo::platform {

namespace {

constexpr long kIconicState = 3;  // ICCCM WM_STATE
// A window manager's frame holds its client this deep at most (frame, inner parent, client).
constexpr int kFrameDepth = 2;

template <class T>
struct XFreeDeleter {
    void operator()(T* p) const {
        if (p) XFree(p);
    }
};

class X11DesktopWindows : public DesktopWindows {
public:
    explicit X11DesktopWindows(Display* d) : d_(d), root_(DefaultRootWindow(d)) {
        net_active_window_ = XInternAtom(d_, "_NET_ACTIVE_WINDOW", False);
        wm_state_ = XInternAtom(d_, "WM_STATE", False);
        net_wm_state_ = XInternAtom(d_, "_NET_WM_STATE", False);
        net_wm_state_hidden_ = XInternAtom(d_, "_NET_WM_STATE_HIDDEN", False);
        net_client_list_ = XInternAtom(d_, "_NET_CLIENT_LIST", False);
        net_wm_name_ = XInternAtom(d_, "_NET_WM_NAME", False);
        int error_base = 0;
        has_shape_ = XShapeQueryExtension(d_, &shape_event_base_, &error_base);
        // Stacking, placing, mapping and reparenting of the top-level windows, and the root's
        // properties (the client list, the active window).
        x11::ErrorTrap trap(d_);
        watch(root_, PropertyChangeMask | SubstructureNotifyMask);
    }

    // Asks the server for none of these events any more, and drops those it sent already: a
    // connection left unread keeps every event the server queues for it.
    void let_go() {
        if (x11::connection_lost(d_)) return;
        {
            x11::ErrorTrap trap(d_);
            for (const auto& [w, mask] : watched_) XSelectInput(d_, w, NoEventMask);
            for (const Window w : shapes_watched_) XShapeSelectInput(d_, w, 0);
        }
        XSync(d_, True);
    }

    // Under a window manager that keeps a client list, the list and each client's names are kept
    // here and read again only when the server says they changed: a search that finds nothing
    // new costs no round trip. Without such a list, the window tree is searched every time.
    // One round trip brings in every change the server made before this call; the questions that
    // follow take in only what has arrived since.
    void take_changes() override { take_changes(true); }

    // Without a round trip: the events the server sent are read from the connection as they are.
    bool unchanged() override {
        if (!clients_known_ || list_stale_ || focus_asked_ || changed_since_sync_ || x11::connection_lost(d_))
            return false;
        return XPending(d_) == 0;
    }

    std::uint64_t find_window(const std::function<bool(const common::WindowNames&)>& wanted) override {
        take_changes(false);
        if (lost()) return 0;
        if (follow_clients()) {
            for (const Window w : clients_) {
                if (lost()) return 0;
                if (wanted(names_of(w))) return w;
            }
            return 0;
        }
        if (lost()) return 0;
        x11::ErrorTrap trap(d_);
        // The search ends at the first window after the server went.
        const Window found = common::x11::find_client_window(
            d_, [&](Window, const common::WindowNames& names) { return lost() || wanted(names); });
        return lost() ? 0 : found;
    }

    bool is_minimised(std::uint64_t window) override {
        take_changes(false);
        if (lost()) return false;
        if (const auto it = minimised_.find(window); it != minimised_.end()) return it->second;
        return minimised_[window] = read_minimised(window);
    }

    bool read_minimised(Window window) {
        x11::ErrorTrap trap(d_);
        watch(window, PropertyChangeMask | StructureNotifyMask);
        if (auto state = long_property(window, wm_state_, wm_state_); state && !state->empty()) {
            if ((*state)[0] == kIconicState) return true;
        }
        if (auto states = long_property(window, net_wm_state_, XA_ATOM)) {
            for (long atom : *states) {
                if (static_cast<Atom>(atom) == net_wm_state_hidden_) return true;
            }
        }
        return false;
    }

    std::optional<ScreenRect> client_rect(std::uint64_t window) override {
        take_changes(false);
        if (lost()) return std::nullopt;
        if (const auto it = client_rects_.find(window); it != client_rects_.end()) return it->second;
        return client_rects_[window] = read_client_rect(window);
    }

    std::optional<ScreenRect> read_client_rect(Window window) {
        x11::ErrorTrap trap(d_);
        watch(window, PropertyChangeMask | StructureNotifyMask);
        XWindowAttributes attrs{};
        if (!XGetWindowAttributes(d_, window, &attrs)) return std::nullopt;
        int x = 0, y = 0;
        Window child = 0;
        if (!XTranslateCoordinates(d_, window, root_, 0, 0, &x, &y, &child)) return std::nullopt;
        if (trap.failed()) return std::nullopt;
        return ScreenRect{x, y, attrs.width, attrs.height};
    }

    std::uint64_t foreground_window() override {
        take_changes(false);
        if (lost()) return 0;
        if (active_) return *active_;
        x11::ErrorTrap trap(d_);
        if (auto active = long_property(root_, net_active_window_, XA_WINDOW)) {
            active_ = active->empty() ? 0 : static_cast<Window>((*active)[0]);
            focus_asked_ = false;
            return *active_;
        }
        // No window manager telling the active window: the window holding the keyboard focus,
        // whose changes the server does not report to us (so it is asked each time).
        focus_asked_ = true;
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(d_, &focus, &revert);
        if (focus == PointerRoot || focus == root_) return 0;
        return focus;
    }

    std::uint64_t top_level_at(std::int32_t x, std::int32_t y) override {
        take_changes(false);
        if (lost()) return 0;
        const std::pair<std::int32_t, std::int32_t> point{x, y};
        if (const auto it = tops_at_.find(point); it != tops_at_.end()) return it->second;
        // Bounded: points change only when the game's place does, which the server reports.
        if (tops_at_.size() >= kKeptPoints) tops_at_.clear();
        return tops_at_[point] = read_top_level_at(x, y);
    }

    Window read_top_level_at(std::int32_t x, std::int32_t y) {
        x11::ErrorTrap trap(d_);
        Window root_ret = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d_, root_, &root_ret, &parent, &children, &count)) return 0;
        std::unique_ptr<Window, XFreeDeleter<Window>> hold(children);
        // Children come bottom to top: the first one from the top that shows at the point and
        // takes input there is what the user sees (click-through windows are looked through).
        // A window manager wraps each client in a frame of its own: the client's input shape
        // decides, and the client is the answer.
        for (unsigned i = count; i-- > 0 && !lost();) {
            const Window w = children[i];
            XWindowAttributes attrs{};
            if (!XGetWindowAttributes(d_, w, &attrs)) continue;
            if (attrs.map_state != IsViewable || attrs.c_class == InputOnly) continue;
            const long left = attrs.x, top = attrs.y;
            const long right = left + attrs.width + 2L * attrs.border_width;
            const long bottom = top + attrs.height + 2L * attrs.border_width;
            if (x < left || x >= right || y < top || y >= bottom) continue;
            if (!takes_input_at(w, x - left - attrs.border_width, y - top - attrs.border_width)) continue;
            const Window client = client_of(w);
            if (client != w && !client_takes_input_at(client, x, y)) continue;
            return client;
        }
        return 0;
    }

    std::uint64_t top_level_of(std::uint64_t window) override {
        take_changes(false);
        if (lost()) return 0;
        if (const auto it = tops_of_.find(window); it != tops_of_.end()) return it->second;
        return tops_of_[window] = read_top_level_of(window);
    }

    Window read_top_level_of(Window window) {
        x11::ErrorTrap trap(d_);
        // Its reparenting reaches us as an event of its own.
        watch(window, StructureNotifyMask);
        Window w = window;
        for (int guard = 0; guard < 64 && !lost(); ++guard) {
            Window root_ret = 0, parent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(d_, w, &root_ret, &parent, &children, &count)) return 0;
            if (children) XFree(children);
            if (parent == root_ || parent == 0) return client_of(w);
            w = parent;
        }
        return 0;
    }

    bool is_visible(std::uint64_t window) override {
        take_changes(false);
        if (lost()) return false;
        if (const auto it = visible_.find(window); it != visible_.end()) return it->second;
        x11::ErrorTrap trap(d_);
        watch(window, PropertyChangeMask | StructureNotifyMask);
        XWindowAttributes attrs{};
        return visible_[window] = XGetWindowAttributes(d_, window, &attrs) && attrs.map_state == IsViewable;
    }

private:
    // The connection broke (the server ended): no request may be made on it any more, and every
    // answer is the empty one.
    bool lost() const { return x11::connection_lost(d_); }

    // True when the window manager's client list is known (read again only after it changed).
    bool follow_clients() {
        if (!list_stale_) return clients_known_;
        // Any change of the list forgets every name read: a window's id may come back as another
        // window's, which only the list's change tells.
        x11::ErrorTrap trap(d_);
        const auto list = long_property(root_, net_client_list_, XA_WINDOW);
        clients_known_ = list.has_value();
        clients_.clear();
        names_.clear();
        if (!list) return false;  // stays stale: a window manager may come
        for (const long id : *list) {
            if (lost()) return false;
            const Window w = static_cast<Window>(id);
            clients_.push_back(w);
            // Asked before the names are read, so that no change falls between the two.
            watch(w, PropertyChangeMask | StructureNotifyMask);
        }
        list_stale_ = false;
        return true;
    }

    // Takes in the events the server sent. `sync`: first waits until it has handled every request
    // so far, so that every change made before this call is in. Any change of a watched window
    // forgets every kept answer: which answers it touches is not worth working out, since a
    // settled desktop sends nothing.
    // Reading the connection is a system call even when nothing came, and a probe asks about ten
    // questions in a row: the connection is read at most once every kReadEvery (events that come
    // meanwhile are taken at the next read); events the library has read already, with a reply,
    // are always taken.
    void take_changes(bool sync) {
        if (lost()) return;
        const auto now = std::chrono::steady_clock::now();
        if (sync) XSync(d_, False);
        const bool read = sync || now - last_read_ >= kReadEvery;
        if (read) last_read_ = now;
        bool changed = false;
        while (!lost() && (read ? XPending(d_) : XEventsQueued(d_, QueuedAlready))) {
            XEvent e;
            XNextEvent(d_, &e);
            changed = true;
            if (e.type == PropertyNotify) {
                const Atom a = e.xproperty.atom;
                if (e.xproperty.window == root_) {
                    if (a == net_client_list_) list_stale_ = true;
                } else if (a == XA_WM_NAME || a == net_wm_name_ || a == XA_WM_CLASS) {
                    names_.erase(e.xproperty.window);
                }
            } else if (e.type == DestroyNotify) {
                // Its id may come back as another window's.
                names_.erase(e.xdestroywindow.window);
                watched_.erase(e.xdestroywindow.window);
                shapes_watched_.erase(e.xdestroywindow.window);
                list_stale_ = true;
            }
        }
        // Changes taken in by a question between two probes count as changes since the last.
        changed_since_sync_ = !sync && (changed || changed_since_sync_);
        if (!changed) return;
        minimised_.clear();
        client_rects_.clear();
        active_.reset();
        tops_at_.clear();
        tops_of_.clear();
        visible_.clear();
    }

    // Asks the server for these events of the window, on top of those already asked for. Inside
    // an error trap: the window may be gone.
    void watch(Window w, long mask) {
        long& current = watched_[w];
        if ((current | mask) == current) return;
        current |= mask;
        XSelectInput(d_, w, current);
    }

    const common::WindowNames& names_of(Window w) {
        auto it = names_.find(w);
        if (it == names_.end()) {
            if (lost()) {
                static const common::WindowNames none;
                return none;
            }
            x11::ErrorTrap trap(d_);
            it = names_.emplace(w, common::x11::window_names(d_, w)).first;
        }
        return it->second;
    }

    std::optional<std::vector<long>> long_property(Window w, Atom property, Atom type) {
        if (lost()) return std::nullopt;
        Atom actual = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d_, w, property, 0, 4096, False, type, &actual, &format, &n, &after, &data) != Success)
            return std::nullopt;
        std::unique_ptr<unsigned char, XFreeDeleter<unsigned char>> hold(data);
        if (actual == None || format != 32) return std::nullopt;
        const auto* values = reinterpret_cast<const long*>(data);
        return std::vector<long>(values, values + n);
    }

    // The client window inside a top-level window: itself when it carries WM_STATE (or when
    // nothing below does, as for an unmanaged window), else the first window below that does.
    Window client_of(Window top) {
        // Whether it or a window below carries WM_STATE may change as a window manager comes.
        watch(top, PropertyChangeMask | StructureNotifyMask | SubstructureNotifyMask);
        if (has_wm_state(top)) return top;
        const Window found = client_below(top, kFrameDepth);
        return found ? found : top;
    }

    Window client_below(Window w, int depth) {
        if (lost()) return 0;
        Window root_ret = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d_, w, &root_ret, &parent, &children, &count)) return 0;
        std::unique_ptr<Window, XFreeDeleter<Window>> hold(children);
        for (unsigned i = count; i-- > 0;) {
            if (has_wm_state(children[i])) return children[i];
        }
        if (depth <= 1) return 0;
        for (unsigned i = count; i-- > 0;) {
            if (const Window found = client_below(children[i], depth - 1)) return found;
        }
        return 0;
    }

    bool has_wm_state(Window w) {
        if (lost()) return false;
        Atom actual = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        const bool ok = XGetWindowProperty(d_, w, wm_state_, 0, 0, False, AnyPropertyType, &actual, &format, &n, &after,
                                           &data) == Success;
        if (data) XFree(data);
        return ok && actual != None;
    }

    // A point on the frame around the client (its title bar, its border) is the window's own;
    // a point on the client is the client's when its input shape takes it.
    bool client_takes_input_at(Window client, std::int32_t x, std::int32_t y) {
        watch(client, PropertyChangeMask | StructureNotifyMask);
        XWindowAttributes attrs{};
        int cx = 0, cy = 0;
        Window child = 0;
        if (!XGetWindowAttributes(d_, client, &attrs)) return true;
        if (!XTranslateCoordinates(d_, client, root_, 0, 0, &cx, &cy, &child)) return true;
        if (x < cx || x >= cx + attrs.width || y < cy || y >= cy + attrs.height) return true;
        return takes_input_at(client, x - cx, y - cy);
    }

    bool takes_input_at(Window w, long x, long y) {
        if (!has_shape_ || lost()) return true;
        if (shapes_watched_.insert(w).second) {
            watch(w, StructureNotifyMask);
            XShapeSelectInput(d_, w, ShapeNotifyMask);
        }
        int count = 0, ordering = 0;
        XRectangle* rects = XShapeGetRectangles(d_, w, ShapeInput, &count, &ordering);
        std::unique_ptr<XRectangle, XFreeDeleter<XRectangle>> hold(rects);
        for (int i = 0; i < count; ++i) {
            const auto& r = rects[i];
            if (x >= r.x && x < r.x + long(r.width) && y >= r.y && y < r.y + long(r.height)) return true;
        }
        return false;
    }

    static constexpr std::size_t kKeptPoints = 64;
    static constexpr auto kReadEvery = std::chrono::milliseconds(5);

    Display* d_;
    Window root_;
    Atom net_active_window_, wm_state_, net_wm_state_, net_wm_state_hidden_, net_client_list_, net_wm_name_;
    bool has_shape_ = false;
    int shape_event_base_ = 0;
    std::map<Window, long> watched_;  // the events asked for, per window
    std::set<Window> shapes_watched_;
    // Answers kept until the next change.
    std::map<Window, bool> minimised_;
    std::map<Window, std::optional<ScreenRect>> client_rects_;
    std::optional<Window> active_;
    std::map<std::pair<std::int32_t, std::int32_t>, Window> tops_at_;
    std::map<Window, Window> tops_of_;
    std::map<Window, bool> visible_;
    std::chrono::steady_clock::time_point last_read_{};
    bool list_stale_ = true;
    bool clients_known_ = false;
    bool changed_since_sync_ = false;  // changes taken in without the round trip since the last
    bool focus_asked_ = false;  // the last foreground answer came from the focus, not from a report
    std::vector<Window> clients_;
    std::map<Window, common::WindowNames> names_;  // of the clients, as far as read
};

}  // namespace

void wait_for_desktop_change(common::WakeSignal& wake, std::stop_token stop) {
    auto* desk = thread_desktop_windows();
    if (!desk || !desk->unchanged()) return;
    // Every event the server sent so far has been read (unchanged() looked): the next one makes
    // the connection readable.
    if (Display* d = x11::thread_display()) wake.wait_for_readable(ConnectionNumber(d), std::move(stop));
}

void wait_for_desktop_change(common::WakeSignal& wake, std::chrono::milliseconds limit, int also,
                             std::stop_token stop) {
    wait_for_desktop_change(wake, limit, std::span(&also, 1), std::move(stop));
}

void wait_for_desktop_change(common::WakeSignal& wake, std::chrono::milliseconds limit, std::span<const int> also,
                             std::stop_token stop) {
    also = also.first(std::min<std::size_t>(also.size(), 3));
    Display* d = x11::thread_display();
    if (!d || x11::connection_lost(d)) {
        wake.wait_for_readable(also, limit, std::move(stop));
        return;
    }
    // Events read already but not taken in make the connection no more readable: look at once.
    if (XPending(d)) return;
    int fds[4] = {ConnectionNumber(d), -1, -1, -1};
    std::copy(also.begin(), also.end(), fds + 1);
    wake.wait_for_readable(std::span(fds, 1 + also.size()), limit, std::move(stop));
}

namespace {

// The thread's queries. First reached once the thread's connection is open, so that they end
// before it when the thread ends; a plain flag tells whether they were ever made.
std::unique_ptr<X11DesktopWindows>& thread_desk() {
    thread_local std::unique_ptr<X11DesktopWindows> desk;
    return desk;
}
thread_local bool t_desk_made = false;
thread_local Display* t_desk_display = nullptr;

}  // namespace

DesktopWindows* thread_desktop_windows() {
    Display* d = x11::thread_display();
    if (!d) return nullptr;
    auto& desk = thread_desk();
    t_desk_made = true;
    if (!desk || t_desk_display != d) {
        desk = std::make_unique<X11DesktopWindows>(d);
        t_desk_display = d;
    }
    return desk.get();
}

void release_thread_desktop_windows() {
    if (!t_desk_made) return;
    auto& desk = thread_desk();
    if (desk) desk->let_go();
    desk.reset();
    t_desk_display = nullptr;
}

}  // namespace halvo::platform
