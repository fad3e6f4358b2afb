#include "sidecar/display_loss.hpp"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/sidecar_protocol.hpp"
#include "common/signal_stack.hpp"
#include "platform/linux/x11_connection.hpp"
#include "sidecar/events.hpp"
#include "sidecar/recorded_file.hpp"

namespace halvo::sidecar {

namespace {

// How long each output may take to report its forced stop (its muxer finishing the file).
constexpr auto kForcedStopWait = std::chrono::seconds(10);

std::once_flag g_installed;
std::function<void()> g_lost;  // written once, before the handler that reads it is installed
std::once_flag g_told;

int g_server_fd = -1;     // libobs's connection to the server
int g_fault_wake[2] = {-1, -1};

void tell_once() {
    std::call_once(g_told, [] {
        if (g_lost) g_lost();
    });
}

int on_connection_lost(Display* display) {
    // A capture thread's own connection: Xlib returns to the request, which fails.
    if (platform::x11::survives_connection_loss(display)) return 0;
    tell_once();
    // Returning would end the process from here, in the middle of libobs's work.
    for (;;) ::pause();
}

// How long a fault waits for libobs's connection to end too. A dying server closes its
// connections one by one, and on a busy machine it can be held between two of them: the
// connection a thread faulted on may be gone while libobs's own is not yet. A fault with the
// server still there after this is not the loss, and takes its default action then.
constexpr int kServerEndWaitMs = 10000;
constexpr int kServerEndPollMs = 100;

// Whether the server closed libobs's connection, waiting up to `wait_ms` for it. Asked of the
// socket's state, not of its bytes: what the server sent before it went may wait there unread,
// and a read would hand those bytes back instead of the end.
bool server_gone(int wait_ms) {
    for (int waited = 0;; waited += kServerEndPollMs) {
        pollfd p{g_server_fd, POLLRDHUP, 0};
        const int n = ::poll(&p, 1, kServerEndPollMs);
        if (n > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0) return true;
        if (n < 0 && errno != EINTR) return true;
        if (waited >= wait_ms) return false;
    }
}

// libobs's key-watching thread reads the server through its own protocol layer, which hands back
// nothing once the server is gone, and libobs then reads through that nothing. Such a fault, once
// the server is gone, stops only that thread; any other fault keeps its default action.
void on_fault(int sig, siginfo_t*, void*) {
    const int saved = errno;
    if (g_server_fd >= 0 && server_gone(kServerEndWaitMs)) {
        const char byte = 1;
        (void)!::write(g_fault_wake[1], &byte, 1);
        for (;;) ::pause();
    }
    ::signal(sig, SIG_DFL);  // the fault happens again on return, now with its default action
    errno = saved;
}

void watch_faults(Display* libobs_display) {
    if (!libobs_display || ::pipe2(g_fault_wake, O_CLOEXEC) != 0) return;
    try {
        common::start_thread([] {
            char byte = 0;
            while (::read(g_fault_wake[0], &byte, 1) < 0 && errno == EINTR) {
            }
            tell_once();
        }).detach();
    } catch (const std::system_error&) {
        return;
    }
    g_server_fd = ConnectionNumber(libobs_display);
    struct sigaction sa {};
    sa.sa_sigaction = on_fault;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGSEGV, &sa, nullptr);
    ::sigaction(SIGBUS, &sa, nullptr);
}

}  // namespace

void watch_display_loss(void* libobs_display, std::function<void()> lost) {
    std::call_once(g_installed, [&] {
        g_lost = std::move(lost);
        XSetIOErrorHandler(on_connection_lost);
        watch_faults(static_cast<Display*>(libobs_display));
    });
}

void stop_without_display(std::unique_ptr<RecordingSession> session) {
    const ObsApi& obs = obs_api();
    const common::json stats = stats_object(*session);
    for (auto& o : session->outputs) obs.obs_output_force_stop(o.output);
    for (auto& o : session->outputs) {
        std::unique_lock lock(o.channel->mutex);
        o.channel->arrived.wait_for(lock, kForcedStopWait, [&] { return !o.channel->results.empty(); });
    }
    std::optional<std::string> path;
    if (session->file_output) path = session->path;
    const std::string why(kDisplayLost);
    emit_event(common::finished_event(session->mode, path, OBS_OUTPUT_ERROR, why, stats, session->encoder_id));
    // Kept: releasing would wait for the threads that the loss stopped inside Xlib.
    (void)session.release();
}

}  // namespace halvo::sidecar
