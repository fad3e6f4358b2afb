// The screen watch over X11: RandR's reports of the screen, its outputs and CRTCs, the root
// window's configure events (the server sends them when the monitors a client defines change), and
// XFixes' reports of the compositing manager's selection changing hands.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include "platform/linux/x11_connection.hpp"
#include "platform/linux/x11_screen.hpp"
#include "platform/screen_watch.hpp"

namespace halvo::platform {

namespace {

class X11ScreenWatch : public ScreenWatch {
public:
    X11ScreenWatch() : d_(own_.get()) { reported_ = d_ && select_reports(); }

    bool reported() const { return reported_; }

    std::optional<std::vector<MonitorInfo>> monitors() override {
        take_reports();
        if (monitors_changed_ && !lost()) {
            monitors_ = x11::list_monitors(d_);
            // An answer that failed is asked for again at the next call, as without the watch.
            monitors_changed_ = !monitors_;
        }
        if (lost()) return std::nullopt;
        return monitors_;
    }

    bool compositor_running() override {
        take_reports();
        if (compositor_changed_ && !lost()) {
            compositor_ = x11::compositor_running(d_);
            compositor_changed_ = false;
        }
        return compositor_ && !lost();
    }

    bool lost() const override { return own_.lost(); }

private:
    // Asks for the reports; whether the server sends all of them. The answers are asked for after
    // this, on the same connection: a change the first answers miss is reported after them.
    bool select_reports() {
        int error_base = 0, randr_major = 0, randr_minor = 0, fixes_major = 0, fixes_minor = 0;
        if (!XRRQueryExtension(d_, &randr_events_, &error_base) || !XRRQueryVersion(d_, &randr_major, &randr_minor))
            return false;
        // The selection's reports came with XFixes 1.0, whose version is asked before any request.
        if (!XFixesQueryExtension(d_, &fixes_events_, &error_base) ||
            !XFixesQueryVersion(d_, &fixes_major, &fixes_minor) || fixes_major < 1)
            return false;
        const Window root = DefaultRootWindow(d_);
        x11::ErrorTrap trap(d_);
        int randr = RRScreenChangeNotifyMask;
        // Outputs and CRTCs have their own reports since 1.2.
        if (randr_major > 1 || randr_minor >= 2) randr |= RRCrtcChangeNotifyMask | RROutputChangeNotifyMask;
        XRRSelectInput(d_, root, randr);
        // A monitor defined by a client (RandR 1.5) added, changed or deleted, and the primary
        // output changing, are told by a configure event of the root window.
        XSelectInput(d_, root, StructureNotifyMask);
        XFixesSelectSelectionInput(d_, root, x11::compositor_selection(d_),
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
        return !trap.failed();
    }

    // Reads only what the server has sent already.
    void take_reports() {
        own_.take_events([&](XEvent& e) {
            if (e.type == randr_events_ + RRScreenChangeNotify || e.type == ConfigureNotify) {
                // Keeps the connection's idea of the screen's size, which the monitor list falls
                // back on, up to date.
                XRRUpdateConfiguration(&e);
                monitors_changed_ = true;
            } else if (e.type == randr_events_ + RRNotify) {
                monitors_changed_ = true;
            } else if (e.type == fixes_events_ + XFixesSelectionNotify) {
                compositor_changed_ = true;
            }
        });
    }

    x11::OwnConnection own_;
    Display* d_;
    bool reported_ = false;
    int randr_events_ = 0;
    int fixes_events_ = 0;
    bool monitors_changed_ = true;
    bool compositor_changed_ = true;
    std::optional<std::vector<MonitorInfo>> monitors_;
    bool compositor_ = false;
};

}  // namespace

std::unique_ptr<ScreenWatch> watch_screen() {
    auto watch = std::make_unique<X11ScreenWatch>();
    if (!watch->reported()) return nullptr;
    return watch;
}

}  // namespace halvo::platform
