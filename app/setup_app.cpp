#include "app/setup_app.hpp"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <exception>

#include <fmt/format.h>

#include "app/diagnostic.hpp"
#include "app/quit.hpp"
#include "app/tray.hpp"
#include "app/updates.hpp"
#include "common/signal_stack.hpp"
#include "core/app_context.hpp"
#include "core/log.hpp"
#include "core/main_window.hpp"
#include "league/lcu_watcher.hpp"
#include "overlay/control_step.hpp"
#include "overlay/overlay_control.hpp"
#include "overlay/overlay_windows.hpp"
#include "platform/known_folders.hpp"
#include "platform/os_version.hpp"
#include "record/recorder.hpp"
#include "record/state/record_control.hpp"
#include "shell/single_instance.hpp"

namespace halvo::app {

namespace {

constexpr const char* kSuccessorStart = "HALVO {} prend la suite de la version {} (mise à jour)";
// Only the first failure is written: a crash inside the writer must not loop.
std::atomic<bool> g_crashing{false};

void log_crash(std::string_view description) {
    if (g_crashing.exchange(true)) return;
    core::write_log("ERREUR", fmt::format("plantage : {}", description));
}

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

// What the fatal-signal handler needs, prepared at start-up: the handler may run while the
// faulting thread holds the allocator's lock, so it must not allocate, take locks or read the
// time zone files. It formats into a buffer on its stack and writes with write(2).
struct CrashLog {
    char path[4096] = {};
    long utc_offset = 0;  // seconds east of UTC when the hook was installed
    bool ready = false;
};
CrashLog g_crash_log;

constexpr std::pair<int, const char*> kFatalSignals[] = {
    {SIGSEGV, "SEGV"}, {SIGBUS, "BUS"}, {SIGFPE, "FPE"}, {SIGILL, "ILL"}, {SIGABRT, "ABRT"},
};

class LineBuffer {
public:
    void text(const char* s) {
        while (*s && size_ < sizeof data_) data_[size_++] = *s++;
    }
    void number(long long value, int width = 0) {
        char digits[24];
        int n = 0;
        const bool negative = value < 0;
        unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v && n < 20);
        while (n < width && n < 20) digits[n++] = '0';
        if (negative) digits[n++] = '-';
        while (n > 0 && size_ < sizeof data_) data_[size_++] = digits[--n];
    }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    char data_[256];
    std::size_t size_ = 0;
};

// The log's time stamp ("2026-03-01 21:05:09") from seconds since the epoch, local by the offset.
void put_timestamp(LineBuffer& line, long long seconds) {
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil date from a day count (proleptic Gregorian calendar, eras of 400 years).
    const long long z = days + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yoe + era * 400 + (month <= 2);
    line.number(year, 4);
    line.text("-");
    line.number(month, 2);
    line.text("-");
    line.number(day, 2);
    line.text(" ");
    line.number(rest / 3600, 2);
    line.text(":");
    line.number(rest / 60 % 60, 2);
    line.text(":");
    line.number(rest % 60, 2);
}

void write_crash_line(int sig) {
    if (!g_crash_log.ready) return;
    const char* name = "?";
    for (const auto& [number, abbreviation] : kFatalSignals)
        if (number == sig) name = abbreviation;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    LineBuffer line;
    put_timestamp(line, static_cast<long long>(now.tv_sec) + g_crash_log.utc_offset);
    line.text(" [ERREUR] plantage : signal ");
    line.number(sig);
    line.text(" (SIG");
    line.text(name);
    line.text(")\n");
    const int fd = ::open(g_crash_log.path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    [[maybe_unused]] const auto written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

void on_fatal_signal(int sig) {
    if (!g_crashing.exchange(true)) write_crash_line(sig);
    // Libraries loaded after start-up (the web engine's JavaScript library) put their own handler
    // in front of ours and call ours from it, so the reset on entry is not ours to rely on:
    // raising again would come back through their handler for ever. The default action, with the
    // signal let through, ends the process right here.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(sig, &fallback, nullptr);
    ::raise(sig);
    sigset_t only {};
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::_exit(128 + sig);
}

void prepare_crash_log() {
    const auto folder = core::log_folder();
    if (!folder) return;
    const std::string path = (*folder / "halvo.log").string();
    if (path.size() >= sizeof g_crash_log.path) return;
    std::copy(path.begin(), path.end(), g_crash_log.path);
    g_crash_log.path[path.size()] = '\0';
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    g_crash_log.utc_offset = local.tm_gmtoff;
    g_crash_log.ready = true;
}

}  // namespace

void install_panic_hook() {
    std::set_terminate(on_terminate);
    prepare_crash_log();
    // A stack overflow leaves no stack for the handler: every thread we start gets one of its own.
    common::ensure_signal_stack();
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const auto& [sig, name] : kFatalSignals) ::sigaction(sig, &action, nullptr);
}

bool started_minimized(const std::vector<std::string>& args) {
    return std::find(args.begin(), args.end(), "--minimized") != args.end();
}

std::optional<std::string> setup_app(shell::App& app, const SetupSteps& steps) {
    if (const auto dir = app.log_dir()) {
        core::init_log(*dir);
        install_panic_hook();
    }
    core::write_log("INFO", fmt::format("HALVO {} lancé · {}", core::app_version(), system_version_text()));
    if (const auto* guard = app.instance(); guard && !guard->predecessor_version().empty()) {
        core::write_log("INFO", fmt::format(kSuccessorStart, core::app_version(), guard->predecessor_version()));
    }

    if (steps.start_overlay) steps.start_overlay(app);

    if (auto error = create_tray(app)) {
        // The framework stops the program on this failure; the log keeps why.
        log_crash(*error);
        return error;
    }

    // A start during a game (slow beside a busy machine, or the new version after an update)
    // leaves the game in front: over it, the main window would hide it and its overlay.
    if (!started_minimized(app.args())) core::focus_main_window_unless_in_game(app);

    if (const auto videos = platform::videos_folder()) {
        auto& control = app.states().expect<record::state::RecordControl>();
        std::lock_guard lock(control.default_folder_mutex);
        control.default_folder = *videos / "HALVO";
    }

    if (steps.start_recorder) steps.start_recorder(app);
    if (steps.start_watcher) steps.start_watcher(app);
    // Only a program whose whole setup went through says it runs.
    announce_running(app);
    return std::nullopt;
}

std::optional<std::string> setup_app(shell::App& app) {
    return setup_app(app, SetupSteps{[](shell::App& a) { overlay::start_overlay(a); },
                                     [](shell::App& a) { league::start_lcu_watcher(a); },
                                     [](shell::App& a) {
                                         record::start_recorder(a);
                                         catch_quit_signals(a);
                                     }});
}

void on_window_event(shell::App& app, shell::Window& window, shell::WindowEvent& event) {
    if (event.kind == shell::WindowEventKind::PageGone && window.label() == "overlay") {
        if (const auto control = app.states().get<overlay::OverlayControl>()) overlay::end_page_holds(*control);
        return;
    }
    if (event.kind != shell::WindowEventKind::CloseRequested) return;
    event.prevent_close = true;
    if (window.label() != "main") return;
    // Hidden, the window comes back only through the tray: without a host showing the tray icon,
    // closing it is the way out.
    if (!app.tray_shown(kTrayId)) {
        core::write_log("INFO", kNoTrayCloseQuits);
        on_tray_menu_event(app, "quit");
        return;
    }
    window.hide();
}

}  // namespace halvo::app
