#pragma once
// The calling thread's own connection to the X server, and a way to survive X errors on it.
// Only platform/linux includes this header.
#include <X11/Xlib.h>

namespace halvo::platform::x11 {

// Opens the connection on first use (at most one attempt every two seconds while none can be
// opened); nullptr without a display. Closed when the thread ends. Never share it across threads.
Display* thread_display();

// Catches the X errors that the requests made on `display` while it lives cause, instead of the
// default handler's process exit. Errors of other connections go to the handler that was there.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    ~ErrorTrap();
    // Waits for the server to have handled every request, then tells whether one failed.
    bool failed();

private:
    Display* display_;
};

}  // namespace halvo::platform::x11
