#include "platform/linux/x11_connection.hpp"

#include <X11/extensions/XInput2.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace halvo::platform::x11 {

namespace {

// Error handlers are process-wide while connections are per thread: errors of our connections
// are recorded per connection; everything else goes to whoever handled errors before us.
std::mutex g_mutex;
std::unordered_map<Display*, int> g_errors;  // our connections with a trap, last error code
XErrorHandler g_previous = nullptr;

std::mutex g_surviving_mutex;
std::unordered_set<Display*> g_surviving;
std::unordered_set<Display*> g_lost;

// Called by Xlib after the connection broke; returning keeps the process.
void keep_process(Display* display, void*) {
    std::lock_guard lock(g_surviving_mutex);
    g_lost.insert(display);
}

int on_x_error(Display* display, XErrorEvent* event) {
    XErrorHandler previous;
    {
        std::lock_guard lock(g_mutex);
        const auto it = g_errors.find(display);
        if (it != g_errors.end()) {
            it->second = event->error_code;
            return 0;
        }
        previous = g_previous;
    }
    return previous ? previous(display, event) : 0;
}

// Re-installed before every trap: a toolkit may have set its own handler since.
void ensure_handler() {
    const XErrorHandler current = XSetErrorHandler(on_x_error);
    if (current != on_x_error) {
        std::lock_guard lock(g_mutex);
        g_previous = current;
    }
}

struct ThreadConnection {
    std::optional<OwnConnection> own;  // nullopt, or one whose get() is nullptr, until one opened
    std::chrono::steady_clock::time_point last_attempt{};
    bool attempted = false;
};

}  // namespace

Display* thread_display() {
    thread_local ThreadConnection connection;
    if (connection.own && connection.own->get()) {
        // Lost for good: Xlib's state for it is gone, and a server that comes later under the
        // same name is another session's, not this program's.
        if (connection.own->lost()) return nullptr;
        return connection.own->get();
    }
    const auto now = std::chrono::steady_clock::now();
    if (connection.attempted && now - connection.last_attempt < std::chrono::seconds(2)) return nullptr;
    connection.attempted = true;
    connection.last_attempt = now;
    connection.own.reset();
    connection.own.emplace();
    return connection.own->get();
}

OwnConnection::OwnConnection() : display_(XOpenDisplay(nullptr)) {
    if (display_) survive_connection_loss(display_);
}

OwnConnection::~OwnConnection() {
    if (!display_) return;
    // A broken connection is left as it is: closing it would make requests on it. The close may
    // still find it broken: it is forgotten only after.
    if (!connection_lost(display_)) XCloseDisplay(display_);
    forget_connection(display_);
}

void survive_connection_loss(Display* display) {
    XSetIOErrorExitHandler(display, keep_process, nullptr);
    std::lock_guard lock(g_surviving_mutex);
    g_surviving.insert(display);
}

void forget_connection(Display* display) {
    std::lock_guard lock(g_surviving_mutex);
    g_surviving.erase(display);
    g_lost.erase(display);
}

bool connection_lost(Display* display) {
    std::lock_guard lock(g_surviving_mutex);
    return g_lost.count(display) > 0;
}

bool survives_connection_loss(Display* display) {
    std::lock_guard lock(g_surviving_mutex);
    return g_surviving.count(display) > 0;
}

ErrorTrap::ErrorTrap(Display* display) : display_(display) {
    ensure_handler();
    bool nested = false;
    {
        std::lock_guard lock(g_mutex);
        nested = g_errors.count(display_) > 0;
        if (!nested) g_errors[display_] = 0;
    }
    if (nested) {
        // A trap inside another: the outer trap keeps what its earlier requests caused, and gets
        // this one's errors too when it ends.
        if (!connection_lost(display_)) XSync(display_, False);
        std::lock_guard lock(g_mutex);
        outer_code_ = g_errors[display_];
        g_errors[display_] = 0;
    }
}

ErrorTrap::~ErrorTrap() {
    if (!connection_lost(display_)) XSync(display_, False);
    std::lock_guard lock(g_mutex);
    if (outer_code_ < 0) {
        g_errors.erase(display_);
    } else if (outer_code_ != 0) {
        g_errors[display_] = outer_code_;
    }
}

bool ErrorTrap::failed() { return error_code() != 0; }

int ErrorTrap::error_code() {
    // A broken connection answers nothing: it counts as failed.
    if (connection_lost(display_)) return BadImplementation;
    XSync(display_, False);
    std::lock_guard lock(g_mutex);
    const auto it = g_errors.find(display_);
    return it != g_errors.end() ? it->second : 0;
}

int select_raw_events(Display* display, std::initializer_list<int> types) {
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error)) return -1;
    int major = 2, minor = 2;
    if (XIQueryVersion(display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1)) return -1;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    for (const int type : types) XISetMask(bits, type);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    ErrorTrap trap(display);
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    return trap.failed() ? -1 : opcode;
}

}  // namespace halvo::platform::x11
