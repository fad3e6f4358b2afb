#include "app/quit.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/signal_stack.hpp"
#include "core/log.hpp"
#include "core/main_window.hpp"
#include "overlay/overlay_control.hpp"
#include "platform/display_loss.hpp"
#include "record/library/library.hpp"
#include "record/recording_start.hpp"
#include "record/state/record_control.hpp"
#include "shell/single_instance.hpp"

namespace halvo::app {

namespace {

constexpr auto kQuitPoll = std::chrono::milliseconds(50);

// A start while this program quits waits for its end: longer than the longest quit, with room for
// the process's own ending on a busy machine.
static_assert(shell::kQuittingInstanceWait >=
              quit_wait_limit(record::kLongestReplaySeconds, true) + std::chrono::seconds(30));

int g_signal_pipe[2] = {-1, -1};

std::mutex g_limit_mutex;
std::optional<std::chrono::milliseconds> g_limit_for_tests;

void on_quit_signal(int sig) {
    const int saved = errno;
    // Nothing else is safe in a signal handler: the watcher thread does the work, and the byte
    // tells it which signal came.
    const char byte = static_cast<char>(sig);
    [[maybe_unused]] const auto written = ::write(g_signal_pipe[1], &byte, 1);
    errno = saved;
}

std::string_view signal_name(int sig) {
    switch (sig) {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        default: return "?";
    }
}

bool recording(record::state::RecordControl& control) {
    return control.builtin_recording.load() || record::library::current_recording(control).has_value();
}

// The recording has ended in order and the finishing work of every game (clips, trim,
// description) is done: a game stays busy until its last clip is written.
bool finished_writing(record::state::RecordControl& control) {
    return !recording(control) && control.busy.sessions().empty();
}

std::chrono::milliseconds wait_limit(record::state::RecordControl& control) {
    {
        std::lock_guard lock(g_limit_mutex);
        if (g_limit_for_tests) return *g_limit_for_tests;
    }
    return quit_wait_limit(control.replay_seconds.load(), recording(control));
}

// What is still under way, for the log: the recording, and the games whose clips or description
// are not written yet.
std::string unfinished(record::state::RecordControl& control) {
    const auto current = record::library::current_recording(control);
    std::vector<std::string> parts;
    if (recording(control)) parts.push_back(fmt::format(fmt::runtime(quit_text::kRecordingCut), current.value_or("")));
    for (const auto& session : control.busy.sessions()) {
        if (session != current) parts.push_back(fmt::format(fmt::runtime(quit_text::kFinishingCut), session));
    }
    return fmt::format("{}", fmt::join(parts, ", "));
}

// What the run had lost when the quit began: the last line tells only what was lost since.
struct Losses {
    std::uint32_t clips = 0;
    std::uint32_t files = 0;
};
Losses losses_so_far(record::state::RecordControl& control) {
    return {control.clips_lost.load(), control.files_lost.load()};
}

// Blocks until the recording and its finishing work are done, at most the quit's limit, and says
// in the log how it went.
void wait_for_writing(record::state::RecordControl& control, Losses before) {
    const auto began = std::chrono::steady_clock::now();
    const auto deadline = began + wait_limit(control);
    while (!finished_writing(control) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kQuitPoll);
    }
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (finished_writing(control)) {
        std::vector<std::string> lost;
        if (const auto clips = control.clips_lost.load() - before.clips)
            lost.push_back(fmt::format(fmt::runtime(quit_text::kClipsLost), clips));
        if (const auto files = control.files_lost.load() - before.files)
            lost.push_back(fmt::format(fmt::runtime(quit_text::kFilesLost), files));
        if (lost.empty()) core::write_log("INFO", fmt::format(fmt::runtime(quit_text::kFinished), waited));
        else core::write_log("WARN", fmt::format(fmt::runtime(quit_text::kFinishedWithLosses), waited, fmt::join(lost, ", ")));
    } else {
        core::write_log("WARN", fmt::format(fmt::runtime(quit_text::kCutShort), waited, unfinished(control)));
    }
}

// The program may take a while yet to finish the recording: it must not look as if it still ran.
// The overlay's control thread, once told the overlay is off, keeps it hidden. Without the
// display (it went) the windows show nowhere, and the toolkit is asked nothing: its connection is
// broken.
void hide_windows(shell::App& app, bool display) {
    if (const auto overlay = app.states().get<overlay::OverlayControl>()) {
        overlay->enabled = false;
        {
            std::lock_guard lock(overlay->preview_mutex);
            overlay->preview.reset();
        }
        overlay->wake.notify();
    }
    if (!display) return;
    app.run_on_main([&app] {
        for (const char* label : {"main", "overlay", "sheet"}) {
            if (const auto window = app.window(label)) window->hide();
        }
    });
}

// What every ending does at once, whatever asked for it: later starts declined (one handed to a
// program about to end would be lost with it: it waits for the end instead), the windows hidden,
// the recorder woken to end its recording. False when a quit had begun already.
bool begin_quit(shell::App& app, record::state::RecordControl& control, bool display) {
    const bool first = !control.quitting.exchange(true);
    if (auto* instance = app.instance()) instance->decline_later_starts();
    if (!first) return false;
    hide_windows(app, display);
    control.wake.notify();  // the recorder sleeps between its duties: it ends the recording now
    return true;
}

}  // namespace

bool quitting(shell::App& app) {
    const auto control = app.states().get<record::state::RecordControl>();
    return control && control->quitting;
}

void on_later_start(shell::App& app) {
    // Runs on the main loop, as the quit's hiding of the windows does: a start taken just before the
    // quit began comes either before that hiding or after the quit's mark.
    if (!quitting(app)) core::focus_main_window(app);
}

void set_quit_wait_limit_for_tests(std::optional<std::chrono::milliseconds> limit) {
    std::lock_guard lock(g_limit_mutex);
    g_limit_for_tests = limit;
}

void request_quit(shell::App& app, std::string_view why) {
    auto& control = app.states().expect<record::state::RecordControl>();
    if (!begin_quit(app, control, true)) return;
    core::write_log("INFO", fmt::format(fmt::runtime(quit_text::kAsked), why));
    if (finished_writing(control)) {
        app.exit(0);
        return;
    }
    try {
        common::start_thread([&app, &control, before = losses_so_far(control)] {
            wait_for_writing(control, before);
            app.exit(0);
        }).detach();
    } catch (const std::system_error&) {
        core::write_log("WARN", fmt::format(fmt::runtime(quit_text::kCutShort), 0.0, unfinished(control)));
        app.exit(0);
    }
}

void catch_quit_signals(shell::App& app) {
    // The session's display server ending (a logout) is the same quit, on the toolkit's thread,
    // which cannot go on: the threads' own connections see the loss and ask no more of the server,
    // so the recorder sees the game gone, stops the engine and finishes the file while the toolkit's
    // thread waits here. The next login's start waits for this process to end, then runs.
    platform::on_display_lost([&app] {
        auto& control = app.states().expect<record::state::RecordControl>();
        begin_quit(app, control, false);
        const auto before = losses_so_far(control);
        // Written before the wait: the process ends right after the recording, whatever else it
        // was doing.
        core::write_log("ERREUR", std::string(kDisplayLostLine));
        wait_for_writing(control, before);
    });
    if (g_signal_pipe[0] >= 0) return;
    if (::pipe2(g_signal_pipe, O_CLOEXEC) != 0) return;
    try {
        common::start_thread([&app] {
            char byte = 0;
            for (;;) {
                const auto n = ::read(g_signal_pipe[0], &byte, 1);
                if (n == 1) {
                    request_quit(app, fmt::format(fmt::runtime(quit_text::kSignal), signal_name(byte)));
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
