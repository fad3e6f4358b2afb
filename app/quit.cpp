#include "app/quit.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

#include "common/signal_stack.hpp"
#include "core/log.hpp"
#include "platform/display_loss.hpp"
#include "record/library.hpp"
#include "record/record_control.hpp"

namespace halvo::app {

namespace {

constexpr auto kQuitPoll = std::chrono::milliseconds(50);

int g_signal_pipe[2] = {-1, -1};

void on_quit_signal(int) {
    const int saved = errno;
    const char byte = 'q';
    // Nothing else is safe in a signal handler: the watcher thread does the work.
    [[maybe_unused]] const auto written = ::write(g_signal_pipe[1], &byte, 1);
    errno = saved;
}

bool recording(record::RecordControl& control) {
    return control.builtin_recording.load() || record::current_recording(control).has_value();
}

// The recording has ended in order and its finishing work (clips, trim, description) is done.
bool finished_writing(record::RecordControl& control) {
    return !recording(control) && control.busy.sessions().empty();
}

// Blocks until the built-in recording and its finishing work are done, at most kQuitWaitLimit.
void wait_for_writing(record::RecordControl& control) {
    const auto deadline = std::chrono::steady_clock::now() + kQuitWaitLimit;
    while (!finished_writing(control) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kQuitPoll);
    }
}

}  // namespace

void request_quit(shell::App& app) {
    auto& control = app.states().expect<record::RecordControl>();
    if (control.quitting.exchange(true)) return;
    control.wake.notify();  // the recorder sleeps between its duties: it ends the recording now
    if (!recording(control)) {
        app.exit(0);
        return;
    }
    try {
        common::start_thread([&app, &control] {
            wait_for_writing(control);
            app.exit(0);
        }).detach();
    } catch (const std::system_error&) {
        app.exit(0);
    }
}

void catch_quit_signals(shell::App& app) {
    // The session's display server ending (a logout) ends the recording in order too:
    // the recorder's own connection keeps working meanwhile (failing), so it sees the game gone,
    // stops the engine and finishes the file while the toolkit's thread waits here.
    platform::on_display_lost([&app] {
        // Written first: the process ends right after the recording, whatever else it was doing.
        core::write_log("ERREUR", std::string(kDisplayLostLine));
        auto& control = app.states().expect<record::RecordControl>();
        control.quitting = true;
        control.wake.notify();
        wait_for_writing(control);
    });
    if (g_signal_pipe[0] >= 0) return;
    if (::pipe2(g_signal_pipe, O_CLOEXEC) != 0) return;
    try {
        common::start_thread([&app] {
            char byte = 0;
            for (;;) {
                const auto n = ::read(g_signal_pipe[0], &byte, 1);
                if (n == 1) {
                    request_quit(app);
                } else if (n < 0 && errno == EINTR) {
                    continue;
                } else {
                    return;
                }
            }
        }).detach();
    } catch (const std::system_error&) {
        return;  // the signals keep their default action
    }
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

}  // namespace halvo::app
