#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include "platform/cursor.hpp"
#include "platform/linux/x11_connection.hpp"

namespace halvo::platform {

std::optional<ScreenPoint> cursor_position() {
    Display* d = x11::thread_display();
    if (!d) return std::nullopt;
    Window root_ret = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    // No error trap: the root window cannot be gone, and the trap's own wait for the server would
    // double the cost of every look at the pointer.
    // False: the pointer is on another screen of this display.
    if (!XQueryPointer(d, DefaultRootWindow(d), &root_ret, &child, &rx, &ry, &wx, &wy, &mask)) return std::nullopt;
    if (x11::connection_lost(d)) return std::nullopt;
    return ScreenPoint{rx, ry};
}

namespace {

// Follows the raw motion events (see x11::select_raw_events): a mouse's moves, not a warp.
class X11PointerWatch : public PointerWatch {
public:
    explicit X11PointerWatch(Display* d) : d_(d), opcode_(x11::select_raw_events(d, {XI_RawMotion})) {}

    ~X11PointerWatch() override {
        // A broken connection is left as it is: closing it would make requests on it.
        if (!x11::connection_lost(d_)) XCloseDisplay(d_);
        x11::forget_connection(d_);
    }

    bool reported() const { return opcode_ >= 0; }

    std::optional<bool> take() override {
        bool moved = false;
        while (!x11::connection_lost(d_) && XPending(d_)) {
            XEvent e;
            XNextEvent(d_, &e);
            if (e.xcookie.type == GenericEvent && e.xcookie.extension == opcode_) moved = true;
        }
        if (x11::connection_lost(d_)) return std::nullopt;
        return moved;
    }

    int descriptor() const override { return ConnectionNumber(d_); }

private:
    Display* d_;
    int opcode_;
};

}  // namespace

std::unique_ptr<PointerWatch> watch_pointer() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return nullptr;
    x11::survive_connection_loss(d);
    auto watch = std::make_unique<X11PointerWatch>(d);
    if (!watch->reported()) return nullptr;
    return watch;
}

}  // namespace halvo::platform
