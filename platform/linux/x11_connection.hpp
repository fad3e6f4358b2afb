#pragma once
// The calling thread's own connection to the X server, and a way to survive X errors on it.
// Only platform/linux includes this header.
#include <X11/Xlib.h>

#include <initializer_list>

namespace halvo::platform::x11 {

// Opens the connection on first use (at most one attempt every two seconds while none can be
// opened); nullptr without a display, and for good once the connection broke. Closed when the
// thread ends. Never share it across threads.
Display* thread_display();

// A connection opened for one of our threads: when the server ends, its requests fail and the
// thread goes on, instead of Xlib ending the process (see platform/display_loss.hpp). Forgotten
// again before the connection is closed.
void survive_connection_loss(Display* display);
void forget_connection(Display* display);
bool survives_connection_loss(Display* display);
// Whether that connection broke: no request may be made on it any more (Xlib's state for it is
// gone, and some calls would never return).
bool connection_lost(Display* display);

// A connection of a watch's own, apart from the thread's, that follows some of the server's
// reports: opened surviving the server's end, closed with the watch (left as it is once broken:
// closing it would make requests on it). get() is nullptr without a display.
class OwnConnection {
public:
    OwnConnection();
    OwnConnection(const OwnConnection&) = delete;
    OwnConnection& operator=(const OwnConnection&) = delete;
    ~OwnConnection();
    Display* get() const { return display_; }
    bool lost() const { return connection_lost(display_); }
    // Hands `take` each event the server has sent already, asking it nothing; false once the
    // connection broke.
    template <class F>
    bool take_events(F take) {
        while (!lost() && XPending(display_)) {
            XEvent e;
            XNextEvent(display_, &e);
            take(e);
        }
        return !lost();
    }

private:
    Display* display_;
};

// Selects these raw events of the XInput extension (XI_RawKeyPress, XI_RawMotion, ...) on the root
// window: sent whichever window has the focus or the pointer, and since version 2.1 also while
// another client (the game) holds a grab. The extension's opcode, which the events carry; -1 where
// the server cannot send them.
int select_raw_events(Display* display, std::initializer_list<int> types);

// Catches the X errors that the requests made on `display` while it lives cause, instead of the
// default handler's process exit. Errors of other connections go to the handler that was there.
// Traps may nest on one connection.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    ~ErrorTrap();
    // Waits for the server to have handled every request, then tells whether one failed (a
    // connection that broke meanwhile counts as failed).
    bool failed();
    // The same wait; the code of the last error caught (BadWindow, BadMatch, ...), 0 for none.
    int error_code();

private:
    Display* display_;
    int outer_code_ = -1;  // nested in another trap: that trap's error code so far
};

}  // namespace halvo::platform::x11
