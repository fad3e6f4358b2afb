// Frames for the built-in engine from X11: the game's client area read from its own pixels (the
// top-level window that holds it, under Composite's automatic redirection, so the server keeps
// showing it and covering windows stay out; the window manager's frame around it is left out), or
// a RandR monitor read from the screen with the game's own pixels pasted at its place.
// Shared-memory images (MIT-SHM) where the server offers them, plain GetImage otherwise.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/frame_source.hpp"
#include "platform/linux/x11_connection.hpp"
#include "platform/linux/x11_image.hpp"
#include "platform/monitors.hpp"

namespace halvo::platform {

namespace {

struct Drawn {
    Drawable drawable = 0;
    int depth = 0;
    Visual* visual = nullptr;
};

// Grabs rectangles of a drawable into BGRA pixels: one shared-memory image reused while the size
// and depth stay, else a plain GetImage copied out.
class Grabber {
public:
    Grabber(Display* d, bool shm) : d_(d), shm_(shm) {}
    ~Grabber() { release(); }
    Grabber(const Grabber&) = delete;
    Grabber& operator=(const Grabber&) = delete;

    // X errors are left to the caller's trap; nullopt when the request could not be made.
    std::optional<BgraView> grab(const Drawn& from, int x, int y, int w, int h) {
        if (shm_ && ensure_shm(from, w, h)) {
            if (!XShmGetImage(d_, from.drawable, image_, x, y, AllPlanes)) return std::nullopt;
            take_visual_masks(image_, from);
            if (x11::is_plain_bgra(image_)) return BgraView{reinterpret_cast<const std::uint8_t*>(image_->data), w, h,
                                                    image_->bytes_per_line};
            x11::copy_to_bgra(image_, copy_);
            return BgraView{copy_.data(), w, h, w * 4};
        }
        XImage* image = XGetImage(d_, from.drawable, x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        if (!image) return std::nullopt;
        take_visual_masks(image, from);
        x11::copy_to_bgra(image, copy_);
        XDestroyImage(image);
        return BgraView{copy_.data(), w, h, w * 4};
    }

private:
    // A pixmap has no visual: the server's answer leaves the image without colour masks, which
    // are the window's.
    static void take_visual_masks(XImage* image, const Drawn& from) {
        if (!from.visual || image->red_mask || image->green_mask || image->blue_mask) return;
        image->red_mask = from.visual->red_mask;
        image->green_mask = from.visual->green_mask;
        image->blue_mask = from.visual->blue_mask;
    }

    bool ensure_shm(const Drawn& from, int w, int h) {
        if (image_ && w == w_ && h == h_ && from.depth == depth_) return true;
        release();
        image_ = XShmCreateImage(d_, from.visual, unsigned(from.depth), ZPixmap, nullptr, &info_, unsigned(w),
                                 unsigned(h));
        if (!image_) return fail();
        info_.shmid = shmget(IPC_PRIVATE, std::size_t(image_->bytes_per_line) * h, IPC_CREAT | 0600);
        if (info_.shmid < 0) return fail();
        info_.shmaddr = image_->data = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
        if (info_.shmaddr == reinterpret_cast<char*>(-1)) {
            info_.shmaddr = image_->data = nullptr;
            return fail();
        }
        info_.readOnly = False;
        {
            x11::ErrorTrap trap(d_);
            const bool attached = XShmAttach(d_, &info_) && !trap.failed();
            // Marked for removal at once: it goes away with the last detach, even after a crash.
            shmctl(info_.shmid, IPC_RMID, nullptr);
            if (!attached) return fail();
        }
        attached_ = true;
        w_ = w, h_ = h, depth_ = from.depth;
        return true;
    }

    // Shared memory does not work here (remote server, no permission): plain grabs from now on.
    bool fail() {
        release();
        shm_ = false;
        return false;
    }

    void release() {
        if (!image_) return;
        if (attached_ && !x11::connection_lost(d_)) XShmDetach(d_, &info_);
        if (info_.shmaddr) shmdt(info_.shmaddr);
        if (info_.shmid >= 0 && !attached_) shmctl(info_.shmid, IPC_RMID, nullptr);
        image_->data = nullptr;
        XDestroyImage(image_);
        image_ = nullptr;
        info_ = {};
        info_.shmid = -1;
        attached_ = false;
    }

    Display* d_;
    bool shm_;
    XImage* image_ = nullptr;
    XShmSegmentInfo info_{0, -1, nullptr, False};
    bool attached_ = false;
    int w_ = 0, h_ = 0, depth_ = 0;
    std::vector<std::uint8_t> copy_;
};

// Where a window's top-level frame stands and whether it can be read, and the game's client area
// inside it.
struct TopLevel {
    Drawn drawn;
    int x = 0, y = 0, width = 0, height = 0;  // on the screen, inside the border
    bool viewable = false;
    Drawn client;
    int client_width = 0, client_height = 0;
    int client_in_top_x = 0, client_in_top_y = 0;  // in the top-level window's pixmap, which holds its border
    int client_x = 0, client_y = 0;                // on the screen
    int pixmap_width = 0, pixmap_height = 0;
};

class X11FrameSource final : public FrameSource {
public:
    X11FrameSource(Display* d, CaptureItem item) : d_(d), item_(std::move(item)) {
        int ignored = 0;
        shm_ = XShmQueryExtension(d_);
        int major = 0, minor = 2;
        composite_ = XCompositeQueryExtension(d_, &ignored, &ignored) && XCompositeQueryVersion(d_, &major, &minor) &&
                     (major > 0 || minor >= 2);
        main_ = std::make_unique<Grabber>(d_, shm_);
        game_ = std::make_unique<Grabber>(d_, shm_);
    }

    ~X11FrameSource() override {
        const bool lost = x11::connection_lost(d_);
        main_.reset();
        game_.reset();
        // A broken connection is left as it is: closing it would make requests on it. The close
        // may still find it broken: it is forgotten only after.
        if (!lost) XCloseDisplay(d_);  // ends our redirections too
        x11::forget_connection(d_);
    }

    // Watches the game window; false when it does not exist.
    bool watch_game() {
        if (!item_.window) return true;
        x11::ErrorTrap trap(d_);
        XSelectInput(d_, item_.window, StructureNotifyMask);
        return !trap.failed() && find_top_level();
    }

    // The monitor's area; false when no monitor has that name.
    bool find_monitor(ScreenRect& area) {
        int ignored = 0, major = 0, minor = 0;
        if (XRRQueryExtension(d_, &ignored, &ignored) && XRRQueryVersion(d_, &major, &minor) &&
            (major > 1 || (major == 1 && minor >= 5))) {
            int count = 0;
            XRRMonitorInfo* monitors = XRRGetMonitors(d_, DefaultRootWindow(d_), True, &count);
            bool found = false;
            for (int i = 0; monitors && i < count && !found; ++i) {
                char* name = XGetAtomName(d_, monitors[i].name);
                if (name && item_.monitor == name) {
                    area = {monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height};
                    found = true;
                }
                if (name) XFree(name);
            }
            if (monitors) XRRFreeMonitors(monitors);
            if (count > 0) return found;
        }
        // No monitor list from the server: the whole screen is the one monitor, as list_monitors says.
        if (item_.monitor != "screen") return false;
        const int screen = DefaultScreen(d_);
        area = {0, 0, DisplayWidth(d_, screen), DisplayHeight(d_, screen)};
        return true;
    }

    GrabOutcome grab(CaptureFrame& frame) override {
        // The display server ended: nothing will be shown again, and the engine finishes its file.
        if (x11::connection_lost(d_)) return GrabOutcome::closed;
        if (item_.window && !game_gone_) read_events();
        if (item_.kind == CaptureItem::Kind::window) {
            if (game_gone_) return GrabOutcome::closed;
            return grab_window(frame);
        }
        return grab_monitor(frame);
    }

private:
    void read_events() {
        while (!x11::connection_lost(d_) && XPending(d_)) {
            XEvent e;
            XNextEvent(d_, &e);
            if (e.type == DestroyNotify && e.xdestroywindow.window == item_.window) game_gone_ = true;
            if (e.type == ReparentNotify && e.xreparent.window == item_.window) top_ = 0;
        }
    }

    // Walks up from the game window to the child of the root (the window manager's frame).
    bool find_top_level() {
        Window w = item_.window;
        const Window root = DefaultRootWindow(d_);
        for (int depth = 0; depth < 64; ++depth) {
            Window root_return = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(d_, w, &root_return, &parent, &children, &count)) return false;
            if (children) XFree(children);
            if (parent == root || parent == 0) break;
            w = parent;
        }
        if (w != top_) {
            top_ = w;
            if (composite_) XCompositeRedirectWindow(d_, top_, CompositeRedirectAutomatic);
        }
        return true;
    }

    // The game's top-level window now; game_gone_ is set when it no longer exists.
    TopLevel top_level() {
        TopLevel t;
        x11::ErrorTrap trap(d_);
        if (!top_ && !find_top_level()) {
            game_gone_ = trap.error_code() == BadWindow;
            return t;
        }
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d_, top_, &a) || trap.failed()) {
            top_ = 0;  // the frame went away: the window may have been reparented since
            return t;
        }
        t.drawn = {top_, a.depth, a.visual};
        t.x = a.x + a.border_width;
        t.y = a.y + a.border_width;
        t.width = a.width;
        t.height = a.height;
        t.viewable = a.map_state == IsViewable && a.width > 0 && a.height > 0;
        t.pixmap_width = a.width + 2 * a.border_width;
        t.pixmap_height = a.height + 2 * a.border_width;
        // The game window itself: a window manager that frames it puts a title bar and borders
        // around it, which are not the game's picture.
        XWindowAttributes c{};
        int dx = 0, dy = 0;
        Window child = 0;
        if (!XGetWindowAttributes(d_, item_.window, &c) ||
            !XTranslateCoordinates(d_, item_.window, top_, 0, 0, &dx, &dy, &child) || trap.failed()) {
            game_gone_ = trap.error_code() == BadWindow;
            t.viewable = false;
            return t;
        }
        t.viewable = t.viewable && c.map_state == IsViewable;
        t.client = {item_.window, c.depth, c.visual};
        t.client_width = c.width;
        t.client_height = c.height;
        t.client_in_top_x = a.border_width + dx;
        t.client_in_top_y = a.border_width + dy;
        t.client_x = t.x + dx;
        t.client_y = t.y + dy;
        return t;
    }

    GrabOutcome grab_window(CaptureFrame& frame) {
        const TopLevel t = top_level();
        if (game_gone_) return GrabOutcome::closed;
        if (!t.viewable || t.client_width <= 0 || t.client_height <= 0) return GrabOutcome::nothing;
        if (composite_) {
            if (const auto outcome = grab_window_pixmap(t, frame)) return *outcome;
        }
        // Without redirection the server gives only what lies on the screen: a window partly off
        // it is grabbed where it can be, and the rest of its picture is black.
        const int screen = DefaultScreen(d_);
        const int width = t.client_width, height = t.client_height;
        const int x0 = std::max(0, -t.client_x), y0 = std::max(0, -t.client_y);
        const int x1 = std::min(width, DisplayWidth(d_, screen) - t.client_x);
        const int y1 = std::min(height, DisplayHeight(d_, screen) - t.client_y);
        if (x1 <= x0 || y1 <= y0) return GrabOutcome::nothing;
        x11::ErrorTrap trap(d_);
        const auto picture = main_->grab(t.client, x0, y0, x1 - x0, y1 - y0);
        const int code = trap.error_code();
        if (code == BadWindow || code == BadDrawable) {
            top_ = 0;
            return GrabOutcome::nothing;  // the next grab tells whether the game window is gone
        }
        if (code || !picture) return GrabOutcome::nothing;
        if (x0 == 0 && y0 == 0 && x1 == width && y1 == height) {
            frame.picture = *picture;
        } else {
            frame.picture = place_on_black(*picture, width, height, x0, y0);
        }
        return GrabOutcome::frame;
    }

    // The redirected window's own pixmap holds its whole picture, the part off the screen
    // included; the game's client area is cut out of it. A new pixmap is named for each grab: the
    // server makes another whenever the window is resized or mapped again. Nothing when the pixmap
    // cannot be had, or the client area does not lie inside it (the window manager is moving it).
    std::optional<GrabOutcome> grab_window_pixmap(const TopLevel& t, CaptureFrame& frame) {
        if (t.client_in_top_x < 0 || t.client_in_top_y < 0 ||
            t.client_in_top_x + t.client_width > t.pixmap_width ||
            t.client_in_top_y + t.client_height > t.pixmap_height)
            return std::nullopt;
        x11::ErrorTrap trap(d_);
        const Pixmap pixmap = XCompositeNameWindowPixmap(d_, t.drawn.drawable);
        if (trap.failed()) return std::nullopt;
        const auto picture = main_->grab({pixmap, t.drawn.depth, t.drawn.visual}, t.client_in_top_x,
                                         t.client_in_top_y, t.client_width, t.client_height);
        const int code = trap.error_code();
        XFreePixmap(d_, pixmap);
        if (code == BadWindow || code == BadDrawable) {
            top_ = 0;
            return GrabOutcome::nothing;  // the next grab tells whether the game window is gone
        }
        if (code || !picture) return std::nullopt;
        frame.picture = *picture;
        return GrabOutcome::frame;
    }

    BgraView place_on_black(const BgraView& part, int width, int height, int x, int y) {
        const std::size_t row = std::size_t(width) * 4;
        copy_.assign(row * height, 0);
        for (std::size_t i = 3; i < copy_.size(); i += 4) copy_[i] = 0xff;
        for (int r = 0; r < part.height; ++r)
            std::memcpy(copy_.data() + row * (y + r) + std::size_t(x) * 4, part.pixels + std::size_t(r) * part.stride,
                        std::size_t(part.width) * 4);
        return {copy_.data(), width, height, int(row)};
    }

    GrabOutcome grab_monitor(CaptureFrame& frame) {
        ScreenRect area;
        {
            x11::ErrorTrap trap(d_);
            if (!find_monitor(area) || trap.failed()) return GrabOutcome::closed;
        }
        TopLevel t;
        if (item_.window && !game_gone_) t = top_level();
        const bool game = t.viewable && !game_gone_;
        const int gx0 = std::max(area.x, t.x), gy0 = std::max(area.y, t.y);
        const int gx1 = std::min(area.x + area.width, t.x + t.width);
        const int gy1 = std::min(area.y + area.height, t.y + t.height);
        const bool covers = game && gx0 == area.x && gy0 == area.y && gx1 == area.x + area.width &&
                            gy1 == area.y + area.height;

        if (covers) {
            // The game fills the monitor: its own pixels are the whole picture.
            x11::ErrorTrap trap(d_);
            if (const auto own = main_->grab(t.drawn, area.x - t.x, area.y - t.y, area.width, area.height);
                own && !trap.failed()) {
                frame.picture = *own;
                return GrabOutcome::frame;
            }
        }
        x11::ErrorTrap trap(d_);
        const int screen = DefaultScreen(d_);
        const Drawn root{DefaultRootWindow(d_), DefaultDepth(d_, screen), DefaultVisual(d_, screen)};
        const auto shown = main_->grab(root, area.x, area.y, area.width, area.height);
        if (!shown || trap.failed()) return GrabOutcome::nothing;
        frame.picture = *shown;
        if (game && gx1 > gx0 && gy1 > gy0) paste_game(frame.picture, area, t, gx0, gy0, gx1 - gx0, gy1 - gy0);
        return GrabOutcome::frame;
    }

    // The game's own pixels over the screen grab; the screen's stay where they cannot be had.
    void paste_game(BgraView& picture, const ScreenRect& area, const TopLevel& t, int x, int y, int w, int h) {
        const BgraView screen = picture;
        if (screen.pixels != copy_.data()) {
            // The screen grab may sit in the shared image the next grab reuses: keep a copy.
            copy_.resize(std::size_t(screen.width) * screen.height * 4);
            for (int row = 0; row < screen.height; ++row)
                std::memcpy(copy_.data() + std::size_t(row) * screen.width * 4,
                            screen.pixels + std::size_t(row) * screen.stride, std::size_t(screen.width) * 4);
            picture = {copy_.data(), screen.width, screen.height, screen.width * 4};
        }
        x11::ErrorTrap trap(d_);
        const auto own = game_->grab(t.drawn, x - t.x, y - t.y, w, h);
        if (!own || trap.failed()) return;
        for (int row = 0; row < h; ++row)
            std::memcpy(copy_.data() + (std::size_t(y - area.y + row) * screen.width + (x - area.x)) * 4,
                        own->pixels + std::size_t(row) * own->stride, std::size_t(w) * 4);
    }

    Display* d_;
    CaptureItem item_;
    bool shm_ = false;
    bool composite_ = false;
    Window top_ = 0;
    bool game_gone_ = false;
    std::unique_ptr<Grabber> main_;
    std::unique_ptr<Grabber> game_;
    std::vector<std::uint8_t> copy_;
};

}  // namespace

std::variant<std::unique_ptr<FrameSource>, std::string> open_frame_source(const CaptureItem& item) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return std::string("pas d'affichage");
    x11::survive_connection_loss(d);
    auto source = std::make_unique<X11FrameSource>(d, item);
    if (item.kind == CaptureItem::Kind::window) {
        if (!item.window || !source->watch_game()) return std::string("fenêtre introuvable");
    } else {
        ScreenRect area;
        x11::ErrorTrap trap(d);
        if (!source->find_monitor(area) || trap.failed()) return std::string("écran introuvable");
        // A game window that is already gone only leaves the screen to capture.
        source->watch_game();
    }
    return std::unique_ptr<FrameSource>(std::move(source));
}

}  // namespace halvo::platform
