#include "sidecar/sidecar_main.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/sidecar_protocol.hpp"
#include "common/signal_stack.hpp"
#include "sidecar/child_processes.hpp"
#include "sidecar/command_channel.hpp"
#include "sidecar/disk_room.hpp"
#include "sidecar/display_loss.hpp"
#include "sidecar/events.hpp"
#include "sidecar/obs_api.hpp"
#include "sidecar/quit_signals.hpp"
#include "sidecar/recorded_file.hpp"
#include "sidecar/recording.hpp"
#include "sidecar/stream_guard.hpp"
#include "sidecar/x11_targets.hpp"

namespace halvo::sidecar {

namespace fs = std::filesystem;
namespace txt = common::sidecar_text;

namespace {

// Allowed modules, in loading order. Only these: loading every module of the system would pull
// in modules that need a graphical toolkit. Missing files are skipped silently.
const std::vector<std::string> kModules = {"linux-capture", "linux-pulseaudio", "obs-ffmpeg", "obs-x264",
                                           "obs-nvenc",     "obs-qsv11",        "obs-outputs"};

// Between two looks at a black picture, whatever commands come meanwhile.
constexpr auto kBlackCheckPeriod = std::chrono::milliseconds(500);

fs::path own_folder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path()) return ".";
    return exe.parent_path();
}

fs::path config_folder() {
    const char* tmp = std::getenv("TMPDIR");
    return fs::path(tmp && *tmp ? tmp : "/tmp") / "halvo-obs";
}

// Loads the allowed modules found beside libobs: `<libdir>/obs-plugins/<name>.so`, data in
// `<libdir>/../../share/obs/obs-plugins/<name>` (the Debian layout).
std::vector<std::string> load_modules() {
    const ObsApi& obs = obs_api();
    const fs::path libdir = libobs_folder();
    std::vector<std::string> loaded;
    for (const auto& name : kModules) {
        const fs::path file = libdir / "obs-plugins" / (name + ".so");
        const fs::path data = libdir / ".." / ".." / "share" / "obs" / "obs-plugins" / name;
        struct stat info {};
        if (::stat(file.c_str(), &info) != 0) continue;
        obs_module_t* module = nullptr;
        int code = obs.obs_open_module(&module, file.c_str(), data.c_str());
        if (code == MODULE_SUCCESS && obs.obs_init_module(module)) {
            loaded.push_back(name);
        } else {
            relay_stderr_line(fmt::format("module {} non chargé (code {})\n", name, code));
        }
    }
    obs.obs_post_load_modules();
    return loaded;
}

// Ends the processes libobs left running, after their grace, and says so on standard error.
void end_leftover_children(std::chrono::milliseconds grace) {
    if (std::size_t ended = end_children(grace))
        relay_stderr_line(fmt::format("{} processus de libobs arrêté(s) : pas fini(s) à temps\n", ended));
}

// On the way out, a muxer that hangs at its end would also hold libobs's own wait for it (the stop
// or the shut-down): past the longest orderly stop it is ended from here.
std::shared_ptr<std::promise<void>> watch_way_out() {
    auto done = std::make_shared<std::promise<void>>();
    try {
        common::start_thread([finished = done->get_future()] {
            if (finished.wait_for(kOutputStopWait + kMuxerGrace) == std::future_status::timeout)
                end_leftover_children(std::chrono::milliseconds(0));
        }).detach();
    } catch (const std::system_error&) {
        // Without the watch the way out still ends what is left once libobs returns.
    }
    return done;
}

// After the display server went away libobs's threads may be stuck inside Xlib for good, holding
// locks that any release of an output or source and the shut-down wait for. The command loop ends
// the process itself when it sees the loss (the outputs' forced stops, 10 s each, then the muxer's
// grace); when the loss comes while the loop does not look (a stop under way, or the way out once
// the desktop program is gone) nothing else would: past this the process is ended from the thread
// that was told of the loss.
constexpr auto kEndAfterDisplayLoss = std::chrono::seconds(30);

// Taken by the first way out after the loss and never given back: the other one waits until the
// process ends.
std::mutex& display_loss_end() {
    static auto* m = new std::mutex;  // never destroyed: held while the process ends
    return *m;
}

[[noreturn]] void end_without_display(std::chrono::milliseconds grace) {
    end_leftover_children(grace);
    emit_event(common::bye_event());
    drain_stderr(1000);
    std::_Exit(kExitDisplayLost);
}

void end_later_without_display() {
    try {
        common::start_thread([] {
            std::this_thread::sleep_for(kEndAfterDisplayLoss);
            display_loss_end().lock();
            emit_error(kDisplayLost);
            end_without_display(std::chrono::milliseconds(0));
        }).detach();
    } catch (const std::system_error&) {
        // Without it the command loop's own end is all there is.
    }
}

int fail(std::string_view message, int code) {
    emit_error(message);
    drain_stderr(1000);
    return code;
}

}  // namespace

int sidecar_main() {
    ::signal(SIGPIPE, SIG_IGN);
    block_quit_signals();
    guard_standard_streams();
    watch_quit_signals();

    std::error_code ec;
    fs::current_path(own_folder(), ec);  // a failure leaves the folder as it was

    if (std::string why = load_libobs(libobs_path()); !why.empty())
        return fail(fmt::format(fmt::runtime(txt::kLibraryMissing), why), common::kSidecarExitNoLibrary);
    const ObsApi& obs = obs_api();
    obs.base_set_log_handler(obs_log_handler, nullptr);

    const fs::path config = config_folder();
    fs::create_directories(config, ec);

    // libobs draws with OpenGL over EGL on the X display.
    obs.obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
    obs.obs_set_nix_platform_display(open_libobs_display());
    if (!obs.obs_startup("fr-FR", config.c_str(), nullptr)) return fail(txt::kStartupRefused, common::kSidecarExitStartupRefused);

    obs_audio_info audio{};
    audio.samples_per_sec = 48000;
    audio.speakers = SPEAKERS_STEREO;
    if (!obs.obs_reset_audio(&audio)) return fail(txt::kAudioRefused, common::kSidecarExitStartupRefused);

    VideoSize startup_size;
    startup_size.fps = 60;
    startup_size.base_width = startup_size.width = 1920;
    startup_size.base_height = startup_size.height = 1080;
    obs_video_info video = video_info(startup_size);
    if (int code = obs.obs_reset_video(&video); code != 0)
        return fail(fmt::format(fmt::runtime(txt::kGraphicsRefused), code), common::kSidecarExitStartupRefused);

    std::vector<std::string> modules = load_modules();
    auto* channel = new CommandChannel;  // the detached reader may outlive this function
    // Handed over before `ready`: from then on a signal is answered with `bye`.
    hand_quit_signals_to(*channel);
    watch_display_loss(open_libobs_display(), [channel] {
        channel->lose_display();
        end_later_without_display();
    });
    emit_event(common::ready_event(c_string_to_string(obs.obs_get_version_string()), modules, list_encoder_types()));

    common::start_thread([channel] { read_command_lines(STDIN_FILENO, *channel); }).detach();

    std::unique_ptr<RecordingSession> session;
    std::optional<WriterLock> file_lock;
    auto next_black_check = std::chrono::steady_clock::now() + kBlackCheckPeriod;
    for (bool running = true; running;) {
        // On its own schedule: a client that asks for the stats more often than the period would
        // otherwise hold the fall-back back for as long as it asks.
        if (const auto now = std::chrono::steady_clock::now(); now >= next_black_check) {
            check_black_fallback(session.get());
            watch_replay_saves(session.get());
            next_black_check = now + kBlackCheckPeriod;
        }
        const auto until_check = std::chrono::duration_cast<std::chrono::milliseconds>(
            next_black_check - std::chrono::steady_clock::now());
        std::string line;
        switch (channel->receive(line, std::max(until_check, std::chrono::milliseconds(0)))) {
            case CommandChannel::Wait::timeout: continue;
            case CommandChannel::Wait::closed:
            case CommandChannel::Wait::interrupted: running = false; continue;
            case CommandChannel::Wait::display_lost:
                // libobs cannot be shut down now: its threads may be stuck in Xlib for good.
                display_loss_end().lock();
                emit_error(kDisplayLost);
                if (session) stop_without_display(std::move(session));
                file_lock.reset();
                end_without_display(kMuxerGrace);
            case CommandChannel::Wait::too_long:
                emit_error(fmt::format(fmt::runtime(txt::kUnreadableCommand),
                                       fmt::format(fmt::runtime(txt::kLineTooLong), kLongestCommandLine)));
                continue;
            case CommandChannel::Wait::line: break;
        }
        if (common::is_blank_command_line(line)) continue;
        auto reading = common::read_command(line);
        if (auto* fault = std::get_if<std::string>(&reading)) {
            emit_error(fmt::format(fmt::runtime(txt::kUnreadableCommand), *fault));
            continue;
        }
        std::visit(
            [&](const auto& c) {
                using T = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<T, common::StartCommand>) {
                    std::optional<std::string> no_room;
                    if (!session) no_room = short_of_room(c);
                    if (session) {
                        emit_error(txt::kAlreadyRecording);
                    } else if (no_room) {
                        emit_error(*no_room);
                    } else {
                        if (c.mode != "replay") file_lock.emplace(c.path);
                        session = start_recording(c);
                        if (!session && file_lock) file_lock->abandon();
                        if (!session) file_lock.reset();
                    }
                } else if constexpr (std::is_same_v<T, common::MaskCommand>) {
                    if (session) mask_capture(*session, c.hidden);
                    else emit_error(txt::kNotRecording);
                } else if constexpr (std::is_same_v<T, common::SaveCommand>) {
                    if (session) save_replay(*session);
                    else emit_error(txt::kNoReplayBuffer);
                } else if constexpr (std::is_same_v<T, common::StopCommand>) {
                    if (session) stop_recording(std::move(session));
                    else emit_error(txt::kNotRecording);
                    file_lock.reset();
                } else if constexpr (std::is_same_v<T, common::StatsCommand>) {
                    if (session) emit_event(stats_object(*session));
                    else emit_error(txt::kNotRecording);
                } else {
                    running = false;
                }
            },
            std::get<common::Command>(reading));
    }

    auto way_out = watch_way_out();
    if (session) stop_recording(std::move(session));
    file_lock.reset();
    obs.obs_shutdown();
    way_out->set_value();
    end_leftover_children(kMuxerGrace);
    emit_event(common::bye_event());
    drain_stderr(1000);
    return common::kSidecarExitOk;
}

}  // namespace halvo::sidecar
