/*
 * Shows a real X11 window and keeps a test in step with the server and the window manager. The
 * constructor sets the properties before mapping, then waits until the window is where it was
 * asked to be. Changes go out over one connection, and most are followed by a wait that handles
 * events and checks a condition again. The test's painting goes into a pixmap that is also the
 * window's background, so the server can restore it after the window was covered. A moving or
 * noisy picture is drawn straight to the window by a second thread, which destroy joins before the
 * window goes.
 */
#include "tests/kit/fake_game_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace halvo::testkit {

namespace {

using Clock = std::chrono::steady_clock;

// A busy machine may take seconds to place a window: the deadline only ends a failing wait.
constexpr auto kPlacementDeadline = std::chrono::seconds(30);
// A change may also come without an event this connection selected: look again this often.
constexpr int kLookAgainMs = 50;

// Checks `done` whenever the server sends this connection something, until the deadline.
template <class Handle, class F>
bool follow_events(Display* d, Handle handle, F done, std::chrono::milliseconds limit = kPlacementDeadline) {
    // The steady clock keeps the deadline right when the system time changes.
    const auto end = Clock::now() + limit;
    for (;;) {
        // Xlib may already have read events into its own queue, where poll on the socket would not
        // see them. So the queue is emptied before each check and each sleep.
        while (XPending(d) > 0) {
            XEvent e{};
            XNextEvent(d, &e);
            handle(e);
        }
        // Checked after the queue is empty and before the deadline, so a limit of zero still
        // handles what has arrived and checks once.
        if (done()) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return false;
        // Sleeps until the server sends something, but at most 50 ms, or what is left when that is
        // less: with 20 ms left it sleeps 20.
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::min<long long>(left, kLookAgainMs)));
    }
}

// Gives 0 when the property is missing or has another form, which matches no real window.
unsigned long active_window(Display* d) {
    Atom actual = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom prop = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    unsigned long w = 0;
    if (XGetWindowProperty(d, DefaultRootWindow(d), prop, 0, 1, False, XA_WINDOW, &actual, &format, &n, &after,
                           &data) == Success &&
        data) {
        // Xlib hands over 32-bit property items as an array of C longs, 8 bytes each on 64-bit
        // Linux; reading them as 32-bit integers would give wrong ids.
        if (n == 1 && format == 32) w = *reinterpret_cast<unsigned long*>(data);
        XFree(data);
    }
    return w;
}

bool in_client_list(Display* d, unsigned long window) {
    Atom actual = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom prop = XInternAtom(d, "_NET_CLIENT_LIST", False);
    bool found = false;
    // The length is counted in 32-bit units, so this reads up to 4096 window ids. Without a window
    // manager the property is missing and the answer is false.
    if (XGetWindowProperty(d, DefaultRootWindow(d), prop, 0, 4096, False, XA_WINDOW, &actual, &format, &n, &after,
                           &data) == Success &&
        data) {
        const auto* ids = reinterpret_cast<unsigned long*>(data);
        for (unsigned long i = 0; format == 32 && i < n; ++i) found = found || ids[i] == window;
        XFree(data);
    }
    return found;
}

bool has_property(Display* d, unsigned long window, const char* name) {
    Atom actual = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    // Asks for zero bytes of content, since only the type matters. The call also succeeds for a
    // missing property, which then shows as type None.
    const bool ok = XGetWindowProperty(d, window, XInternAtom(d, name, False), 0, 0, False, AnyPropertyType, &actual,
                                       &format, &n, &after, &data) == Success;
    if (data) XFree(data);
    return ok && actual != None;
}

}  // namespace

struct FakeGameWindow::Impl {
    Display* d = nullptr;
    // The painted picture, kept at width by height. It outlives each repaint and is replaced when
    // the size changes.
    Pixmap picture = 0;
    GC gc = nullptr;
    int width = 0;
    int height = 0;
    // Guards both keys and clicks.
    std::mutex keys_mutex;
    std::vector<std::string> keys;
    std::vector<std::pair<int, int>> clicks;

    // Keeps key and button presses. Other events are dropped here, but their arrival has woken the
    // wait, which then checks its condition again.
    void handle(const XEvent& e) {
        if (e.type == ButtonPress) {
            std::lock_guard lock(keys_mutex);
            clicks.emplace_back(e.xbutton.x_root, e.xbutton.y_root);
            return;
        }
        if (e.type != KeyPress) return;
        XKeyEvent key = e.xkey;
        // Index 0 is the key without modifiers, so Shift with the A key is recorded as "a".
        const KeySym sym = XLookupKeysym(&key, 0);
        const char* name = XKeysymToString(sym);
        std::lock_guard lock(keys_mutex);
        keys.emplace_back(name ? name : "?");
    }
    template <class F>
    bool wait(F done, std::chrono::milliseconds limit = kPlacementDeadline) {
        // Events are handled during every wait, so a key typed while the test waits for a move is
        // still recorded.
        return follow_events(d, [this](const XEvent& e) { handle(e); }, done, limit);
    }
};

bool display_available() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    XCloseDisplay(d);
    return true;
}

FakeGameWindow::FakeGameWindow(FakeWindowOptions o) : impl_(new Impl) {
    Display* d = impl_->d = XOpenDisplay(nullptr);
    if (!d) {
        delete impl_;
        throw std::runtime_error("no X display");
    }
    const int screen = DefaultScreen(d);
    XSetWindowAttributes attrs{};
    // Applies at creation, before the window is mapped: that is when a window manager decides
    // whether to take charge of it.
    attrs.override_redirect = o.override_redirect;
    attrs.background_pixel = o.rgb;
    window_ = XCreateWindow(d, RootWindow(d, screen), o.x, o.y, o.width, o.height, 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWOverrideRedirect | CWBackPixel, &attrs);
    impl_->width = o.width;
    impl_->height = o.height;

    XStoreName(d, window_, o.title.c_str());
    // XStoreName writes the older WM_NAME; this one marks the same title as UTF-8, which window
    // managers prefer.
    XChangeProperty(d, window_, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(o.title.data()), int(o.title.size()));
    XClassHint hint{const_cast<char*>(o.wm_instance.c_str()), const_cast<char*>(o.wm_class.c_str())};
    XSetClassHint(d, window_, &hint);
    // Under Wine the window's process is the Wine loader, never the game: this test program stands in.
    const long pid = o.pid ? long(o.pid) : static_cast<long>(::getpid());
    // Format 32 takes its items as C longs, which is why pid is a long and not a 32-bit integer.
    XChangeProperty(d, window_, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XWMHints wm_hints{};
    wm_hints.flags = InputHint;
    wm_hints.input = True;
    XSetWMHints(d, window_, &wm_hints);
    // Structure events report mapping and moves; without the key and button masks no press would
    // reach handle.
    XSelectInput(d, window_, StructureNotifyMask | KeyPressMask | ButtonPressMask);
    // The window manager publishes its window list and the active window as root properties, so
    // their changes wake the waits.
    XSelectInput(d, RootWindow(d, screen), PropertyChangeMask);
    XSizeHints size{};
    // The position is marked as the user's choice so that the window manager keeps it. Gravity is
    // flagged only for a decorated window: static gravity leaves the client area at x, y and puts
    // the frame around it.
    size.flags = USPosition | USSize | PPosition | PSize | (o.decorated ? PWinGravity : 0);
    size.x = o.x;
    size.y = o.y;
    size.width = o.width;
    size.height = o.height;
    size.win_gravity = StaticGravity;
    XSetWMNormalHints(d, window_, &size);
    if (!o.decorated) {
        // No decorations, so the client area is where it was asked to be.
        const long motif[5] = {2, 0, 0, 0, 0};
        const Atom motif_atom = XInternAtom(d, "_MOTIF_WM_HINTS", False);
        XChangeProperty(d, window_, motif_atom, motif_atom, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(motif), 5);
    }

    if (o.fullscreen) {
        // The window manager reads this property when the window is mapped, so it has to be set
        // before that.
        const Atom state = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
        XChangeProperty(d, window_, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&state), 1);
    }
    impl_->gc = XCreateGC(d, window_, 0, nullptr);
    impl_->picture = XCreatePixmap(d, window_, o.width, o.height, DefaultDepth(d, screen));
    XSetForeground(d, impl_->gc, o.rgb);
    XFillRectangle(d, impl_->picture, impl_->gc, 0, 0, o.width, o.height);
    // As the background, the picture is painted by the server itself whenever part of the window
    // is uncovered; no expose handling is needed.
    XSetWindowBackgroundPixmap(d, window_, impl_->picture);
    // An input shape of no rectangles leaves no point that takes the pointer; presses go to what
    // lies beneath.
    if (o.click_through) XShapeCombineRectangles(d, window_, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    XMapRaised(d, window_);
    XSync(d, False);
    const Rect wanted{o.x, o.y, o.width, o.height};
    // A window manager maps the window before it lists it and marks it managed: the window is
    // ready when the others can find it.
    const bool managed = !o.override_redirect && has_property(d, DefaultRootWindow(d), "_NET_CLIENT_LIST");
    // The rectangle must match for a fullscreen window too, so its options have to name the place
    // the window manager will give it. Without a window manager, or with override_redirect, being
    // visible at the right place is enough.
    if (!impl_->wait([&] {
            XWindowAttributes a{};
            return XGetWindowAttributes(d, window_, &a) && a.map_state == IsViewable && screen_rect() == wanted &&
                   (!managed || (in_client_list(d, window_) && has_property(d, window_, "WM_STATE")));
        })) {
        const Rect got = screen_rect();
        throw std::runtime_error("fake game window shown at " + std::to_string(got.x) + "," + std::to_string(got.y) +
                                 " " + std::to_string(got.width) + "x" + std::to_string(got.height) + ", not where asked");
    }
    // Noise comes first: with both noisy and moving set, only the noise is drawn.
    if (o.noisy) {
        mover_ = std::thread([this, window = window_] {
            Display* md = XOpenDisplay(nullptr);
            if (!md) return;
            GC gc = XCreateGC(md, window, 0, nullptr);
            std::vector<std::uint32_t> pixels;
            // A fixed start gives the same noise in each run. It must not be zero, since the
            // shifts and xors below would then yield zero for ever.
            std::uint32_t state = 2463534242u;
            while (!stop_moving_.load()) {
                XWindowAttributes a{};
                // Size and depth are read for each frame, so a resized window is filled again to
                // its edges. Pixels are built as 32-bit values, so a screen of lower depth ends
                // the thread.
                if (!XGetWindowAttributes(md, window, &a) || a.depth < 24) break;
                pixels.resize(std::size_t(a.width) * std::size_t(a.height));
                for (auto& p : pixels) {
                    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
                    p = state & 0xffffff;
                }
                XImage* image = XCreateImage(md, a.visual, unsigned(a.depth), ZPixmap, 0,
                                             reinterpret_cast<char*>(pixels.data()), unsigned(a.width),
                                             unsigned(a.height), 32, 0);
                if (!image) break;
                XPutImage(md, window, gc, image, 0, 0, 0, 0, unsigned(a.width), unsigned(a.height));
                // XDestroyImage would otherwise free memory that the vector owns and uses again
                // for the next frame.
                image->data = nullptr;  // the vector's
                XDestroyImage(image);
                // Waits until the server has taken the frame, so frames cannot pile up in the
                // connection.
                XSync(md, False);
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
            XFreeGC(md, gc);
            XCloseDisplay(md);
        });
    } else if (o.moving) {
        mover_ = std::thread([this, window = window_, rgb = o.rgb] {
            Display* md = XOpenDisplay(nullptr);
            if (!md) return;
            GC gc = XCreateGC(md, window, 0, nullptr);
            for (unsigned n = 0; !stop_moving_.load(); ++n) {
                XWindowAttributes a{};
                if (!XGetWindowAttributes(md, window, &a)) break;
                // At a width of 1280 the bar is 80 wide and moves 7 pixels a frame: frame 182 has
                // it at 1274, and frame 183 wraps round to 1. The lower bounds of 1 keep the bar
                // visible and the modulo defined.
                const int bar = std::max(a.width / 16, 1);
                const int x = int(n * 7 % unsigned(std::max(a.width, 1)));
                XSetForeground(md, gc, rgb);
                XFillRectangle(md, window, gc, 0, 0, a.width, a.height);
                XSetForeground(md, gc, 0xe0e0e0);
                XFillRectangle(md, window, gc, x, 0, bar, a.height);
                XSync(md, False);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            XFreeGC(md, gc);
            XCloseDisplay(md);
        });
    }
}

// May be called again: a thread already joined, or never started, is not joinable.
void FakeGameWindow::stop_moving() {
    stop_moving_ = true;
    if (mover_.joinable()) mover_.join();
}

// The drawing thread and the window go first, while the connection is still open; closing the
// display comes after all that was made on it.
FakeGameWindow::~FakeGameWindow() {
    destroy();
    Display* d = impl_->d;
    XFreeGC(d, impl_->gc);
    XFreePixmap(d, impl_->picture);
    XCloseDisplay(d);
    delete impl_;
}

void FakeGameWindow::destroy() {
    stop_moving();
    // A window destroyed earlier by the test has id 0, so the destructor's call does nothing more.
    if (!window_) return;
    Display* d = impl_->d;
    XDestroyWindow(d, window_);
    XSync(d, False);
    // The server hands the same id to the next test's window: wait until the window manager has
    // forgotten this one, or it takes the new window for the old.
    impl_->wait([&] { return !in_client_list(d, window_); });
    // Cleared only after the wait, whose condition still needs the old id.
    window_ = 0;
}

void FakeGameWindow::repaint() {
    // A server may have copied the pixmap when it became the background, so later drawing need not
    // show. Setting it again and clearing the window brings the new picture up.
    XSetWindowBackgroundPixmap(impl_->d, window_, impl_->picture);
    XClearWindow(impl_->d, window_);
    XSync(impl_->d, False);
}

void FakeGameWindow::fill(std::uint32_t rgb) { fill_rect(0, 0, impl_->width, impl_->height, rgb); }

void FakeGameWindow::fill_rect(int x, int y, int width, int height, std::uint32_t rgb) {
    // Drawn into the picture and not the window, so it lasts when the window is covered and
    // uncovered.
    XSetForeground(impl_->d, impl_->gc, rgb);
    XFillRectangle(impl_->d, impl_->picture, impl_->gc, x, y, width, height);
    repaint();
}

void FakeGameWindow::move_resize(int x, int y, int width, int height) {
    Display* d = impl_->d;
    // A plain move keeps the picture. For a new size the old one is copied to the top left: from
    // 1280x720 to 1600x900, the 320 columns at the right and the 180 rows at the bottom get the
    // fill colour.
    if (width != impl_->width || height != impl_->height) {
        const Pixmap bigger = XCreatePixmap(d, window_, width, height, DefaultDepth(d, DefaultScreen(d)));
        XSetForeground(d, impl_->gc, 0x203040);
        XFillRectangle(d, bigger, impl_->gc, 0, 0, width, height);
        XCopyArea(d, impl_->picture, bigger, impl_->gc, 0, 0, std::min(width, impl_->width),
                  std::min(height, impl_->height), 0, 0);
        // The window may still have the old pixmap as its background; the server keeps the storage
        // until repaint replaces it.
        XFreePixmap(d, impl_->picture);
        impl_->picture = bigger;
        impl_->width = width;
        impl_->height = height;
    }
    XMoveResizeWindow(d, window_, x, y, width, height);
    repaint();
    const Rect wanted{x, y, width, height};
    // Compares root coordinates, so a window manager that puts the window elsewhere ends in the
    // exception after the deadline.
    if (!impl_->wait([&] { return screen_rect() == wanted; })) throw std::runtime_error("fake game window did not move");
}

void FakeGameWindow::activate() {
    Display* d = impl_->d;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window_;
    e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;  // from a pager: obeyed at once
    e.xclient.data.l[1] = CurrentTime;
    // Sent to the root window with these masks, which is how a request reaches the window manager.
    // Without one nobody sets the active window, and the wait below ends in the exception.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(d, False);
    if (!impl_->wait([&] { return active_window(d) == window_; })) throw std::runtime_error("fake game window not activated");
}

void FakeGameWindow::iconify() {
    Display* d = impl_->d;
    XIconifyWindow(d, window_, DefaultScreen(d));
    XSync(d, False);
    // Unlike activate, this does not throw when the deadline passes; the method simply returns.
    impl_->wait([&] {
        XWindowAttributes a{};
        return XGetWindowAttributes(d, window_, &a) && a.map_state != IsViewable;
    });
}

void FakeGameWindow::make_click_through() {
    XShapeCombineRectangles(impl_->d, window_, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    XSync(impl_->d, False);
}

std::vector<std::string> FakeGameWindow::keys() {
    // The condition holds at once, so this only takes in the events that have already arrived,
    // without sleeping.
    impl_->wait([] { return true; }, std::chrono::milliseconds(0));
    std::lock_guard lock(impl_->keys_mutex);
    return impl_->keys;
}

// The count runs from the window's creation, not from this call: after two keys, waiting for one
// more means asking for 3. A timeout leaves the recorded keys in place.
bool FakeGameWindow::wait_keys(std::size_t count) {
    return impl_->wait([&] {
        std::lock_guard lock(impl_->keys_mutex);
        return impl_->keys.size() >= count;
    });
}

std::vector<std::pair<int, int>> FakeGameWindow::clicks() {
    impl_->wait([] { return true; }, std::chrono::milliseconds(0));
    std::lock_guard lock(impl_->keys_mutex);
    return impl_->clicks;
}

// Counts from the window's creation too, as wait_keys does.
bool FakeGameWindow::wait_clicks(std::size_t count) {
    return impl_->wait([&] {
        std::lock_guard lock(impl_->keys_mutex);
        return impl_->clicks.size() >= count;
    });
}

FakeGameWindow::Rect FakeGameWindow::screen_rect() {
    XWindowAttributes a{};
    int x = 0, y = 0;
    Window child = 0;
    XGetWindowAttributes(impl_->d, window_, &a);
    // The attributes give a position relative to the parent, which is the frame once a window
    // manager has put one round the window. Translating the client's own 0, 0 to the root gives
    // the place on the screen.
    XTranslateCoordinates(impl_->d, window_, DefaultRootWindow(impl_->d), 0, 0, &x, &y, &child);
    return {x, y, a.width, a.height};
}

}  // namespace halvo::testkit
