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
    X11PointerWatch() : opcode_(own_.get() ? x11::select_raw_events(own_.get(), {XI_RawMotion}) : -1) {}

    bool reported() const { return opcode_ >= 0; }

    std::optional<bool> take() override {
        bool moved = false;
        if (!own_.take_events([&](const XEvent& e) {
                if (e.xcookie.type == GenericEvent && e.xcookie.extension == opcode_) moved = true;
            }))
            return std::nullopt;
        return moved;
    }

    int descriptor() const override { return ConnectionNumber(own_.get()); }

private:
    x11::OwnConnection own_;
    int opcode_;
};

}  // namespace

std::unique_ptr<PointerWatch> watch_pointer() {
    auto watch = std::make_unique<X11PointerWatch>();
    if (!watch->reported()) return nullptr;
    return watch;
}

}  // namespace halvo::platform
