#include "platform/display_loss.hpp"

#include <X11/Xlib.h>
#include <unistd.h>

#include <mutex>

#include "platform/linux/x11_connection.hpp"

namespace halvo::platform {

namespace {

std::once_flag g_installed;
std::function<void()> g_finish;  // written once, before the handler that reads it is installed
std::once_flag g_finishing;

int on_connection_lost(Display* display) {
    // One of our own threads' connections: Xlib returns to the request, which fails.
    if (x11::survives_connection_loss(display)) return 0;
    std::call_once(g_finishing, [] {
        if (g_finish) g_finish();
    });
    // Not exit(): its handlers would talk to the display that is gone.
    ::_exit(1);
}

}  // namespace

void on_display_lost(std::function<void()> finish) {
    std::call_once(g_installed, [&] {
        g_finish = std::move(finish);
        XSetIOErrorHandler(on_connection_lost);
    });
}

}  // namespace halvo::platform
