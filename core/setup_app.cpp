/*
 * Starts the program's parts in a fixed order and handles crashes and close requests. The log
 * comes first, since write_log does nothing before init_log, and the crash hook follows it; then
 * come the overlay, the tray, the main window, the recording folder and the watcher. A tray
 * failure ends the sequence with its error text. Both crash paths, uncaught exceptions and fatal
 * signals, meet in log_crash.
 */
#include "core/setup_app.hpp"

#include <signal.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>

#include <fmt/format.h>

#include "core/app_context.hpp"
#include "core/diagnostic.hpp"
#include "core/launch_app.hpp"
#include "core/log.hpp"
#include "core/tray.hpp"
#include "league/lcu_watcher.hpp"
#include "overlay/overlay_windows.hpp"
#include "platform/known_folders.hpp"
#include "platform/os_version.hpp"
#include "record/record_control.hpp"

namespace halvo::core {

namespace {

// Only the first failure is written: a crash inside the writer must not loop.
std::atomic<bool> g_crashing{false};

void log_crash(std::string_view description) {
    if (g_crashing.exchange(true)) return;
    write_log("ERREUR", fmt::format("plantage : {}", description));
}

// Rethrowing is the way to get at the text of the current exception; there is none when terminate
// was called directly. SIGABRT goes back to its default before the abort, so on_fatal_signal is
// not entered for it.
[[noreturn]] void on_terminate() {
    std::string description = "terminaison sans exception";
    if (const auto e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            description = x.what();
        } catch (...) {
            description = "exception inconnue";
        }
    }
    log_crash(description);
    ::signal(SIGABRT, SIG_DFL);
    std::abort();
}

void on_fatal_signal(int sig) {
    const char* name = ::sigabbrev_np(sig);
    log_crash(fmt::format("signal {} (SIG{})", sig, name ? name : "?"));
    // The handler was reset on entry: raising again ends the process the default way.
    ::raise(sig);
}

}  // namespace

void install_panic_hook() {
    std::set_terminate(on_terminate);
    // A stack overflow leaves no stack for the handler: give it one of its own.
    static char alternate[64 * 1024];
    stack_t ss{};
    // The kernel keeps this address after the function returns, hence a static buffer.
    ss.ss_sp = alternate;
    ss.ss_size = sizeof alternate;
    ::sigaltstack(&ss, nullptr);
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(sig, &action, nullptr);
}

bool started_minimized(const std::vector<std::string>& args) {
    return std::find(args.begin(), args.end(), "--minimized") != args.end();
}

// Null steps are skipped, so a caller can run the setup without the overlay or the watcher.
std::optional<std::string> setup_app(shell::App& app, const SetupSteps& steps) {
    if (const auto dir = app.log_dir()) {
        init_log(*dir);
        install_panic_hook();
    }
    write_log("INFO", fmt::format("HALVO {} lancé · {}", app_version(), windows_version_text()));

    if (steps.start_overlay) steps.start_overlay(app);

    // Logging through log_crash uses up the single crash entry: a later crash in this run is not
    // written.
    if (auto error = create_tray(app)) {
        // The framework stops the program on this failure; the log keeps why.
        log_crash(*error);
        return error;
    }

    if (!started_minimized(app.args())) focus_main_window(app);

    // Without a videos folder the default stays as it was. The lock is released before the watcher
    // starts.
    if (const auto videos = platform::videos_folder()) {
        auto& control = app.states().expect<record::RecordControl>();
        std::lock_guard lock(control.default_folder_mutex);
        control.default_folder = *videos / "HALVO";
    }

    if (steps.start_watcher) steps.start_watcher(app);
    return std::nullopt;
}

std::optional<std::string> setup_app(shell::App& app) {
    return setup_app(app, SetupSteps{[](shell::App& a) { overlay::start_overlay(a); },
                                     [](shell::App& a) { league::start_lcu_watcher(a); }});
}

void on_window_event(shell::App&, shell::Window& window, shell::WindowEvent& event) {
    if (event.kind != shell::WindowEventKind::CloseRequested) return;
    event.prevent_close = true;
    // Other windows only have their close cancelled and stay as they are.
    if (window.label() == "main") window.hide();
}

}  // namespace halvo::core
