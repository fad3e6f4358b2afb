/*
 * Turns the player's settings and a found game window into a running recording. The small
 * functions settle one question each: capture size, bit rate, clip margins, a free identifier,
 * which sidecar program to run. start_recording calls them in a fixed order: claim an identifier,
 * measure the window, check the disk, try the sidecar, then fall back to the built-in engine. The
 * size and bit rate are computed once and handed to whichever engine runs, so both record alike.
 * Failures go through one report to the log and the status, and the status says "recording" only
 * after an engine has started.
 */
#include "record/recording_start.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>

#include <fmt/format.h>

#include "core/log.hpp"
#include "record/builtin/capture_engine.hpp"
#include "record/clips/live_events.hpp"
#include "record/continued_game.hpp"
#include "record/disk_watch.hpp"
#include "record/library/library.hpp"
#include "record/library/video_id.hpp"
#include "record/state/library_files.hpp"
#include "record/state/record_status.hpp"

namespace halvo::record {

using namespace state;
using namespace builtin;
using namespace clips;
using namespace library;
using namespace sidecar;

namespace fs = std::filesystem;

namespace {

// A window can report a zero or negative size. Raising it to 2 before even() matters, since
// even(1) would give 0 while even(3) gives 2.
std::uint32_t at_least_2(std::int64_t v) { return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 2, 0xffffffffLL)); }
std::uint32_t even(std::uint32_t v) { return v & ~1u; }

// Megabits per second for a 1920x1080 picture at 60 images per second; recording_bitrate scales it
// to the real size and rate.
double quality_factor(std::string_view quality) {
    if (quality == "performance") return 5;
    if (quality == "quality") return 14;
    if (quality == "ultra") return 24;
    return 8;  // "balanced", and anything unknown
}

// Position and size are each compared, so a window of the monitor's size that is shifted by 3
// pixels does not count. The differences are taken in 64 bits, where extreme coordinates cannot
// overflow.
bool covers_monitor(const platform::ScreenRect& client, const platform::ScreenRect& monitor) {
    auto near = [](std::int64_t a, std::int64_t b) { return std::llabs(a - b) <= kMonitorSlack; };
    return near(client.x, monitor.x) && near(client.y, monitor.y) && near(client.width, monitor.width) &&
           near(client.height, monitor.height);
}

// Guards g_resource_override, which is set and read through separate functions.
std::mutex g_resource_mutex;
// Two levels on purpose: an empty outer value means no override, while a set outer value holding
// an empty one means "there is no resource folder".
std::optional<std::optional<fs::path>> g_resource_override;

// Leaves the status's state field alone and sets the note to "error", which stays until a later
// start succeeds and clears it.
void report_failure(shell::App& app, RecordControl& control, const std::string& text,
                    DetailCode code = DetailCode::other, const fs::path& full_folder = {}) {
    core::write_log("WARN", fmt::format(fmt::runtime(start_text::kWarn), text));
    write_record_status(app, control, [&](RecordStatus& s) {
        s.note = "error";
        set_detail(s, text, code, full_folder);
    });
}

// The game's own sound needs its process number: with 0, or with an unknown setting, the whole
// system is recorded rather than nothing.
std::optional<platform::SoundSource> capture_audio(std::string_view setting, std::uint32_t pid) {
    if (setting == "none") return std::nullopt;
    if (setting == "game" && pid != 0) return platform::SoundSource{platform::SoundSource::Kind::game_process, pid};
    return platform::SoundSource{platform::SoundSource::Kind::whole_system, 0};
}

// The same choice as capture_audio in the sidecar's own type. The two must change together, or a
// fall-back to the built-in engine would record other sound.
SidecarAudio sidecar_audio(std::string_view setting, std::uint32_t pid) {
    if (setting == "none") return SidecarAudio::none;
    if (setting == "game" && pid != 0) return SidecarAudio::game_process;
    return SidecarAudio::whole_system;
}

}  // namespace

CaptureGeometry capture_geometry(std::string_view method, const platform::GameWindow& game,
                                 const platform::WindowDetails& details,
                                 const std::optional<platform::MonitorInfo>& monitor) {
    CaptureGeometry g;
    // A missing client area, an unknown monitor or a game that does not fill its monitor falls
    // through to window capture, even with the "screen" method.
    if (method == "screen" && details.client && monitor && covers_monitor(*details.client, monitor->area)) {
        g.captures_window = false;
        g.monitor = monitor;
        g.base_width = at_least_2(monitor->area.width);
        g.base_height = at_least_2(monitor->area.height);
        g.width = even(g.base_width);
        g.height = even(g.base_height);
        return g;
    }
    // The output size follows the window's outer rectangle when known, the base size the game's
    // own measure, so the two can differ by more than the rounding to even.
    const auto outer_w = details.outer ? details.outer->width : game.width;
    const auto outer_h = details.outer ? details.outer->height : game.height;
    g.width = even(at_least_2(outer_w));
    g.height = even(at_least_2(outer_h));
    g.base_width = at_least_2(game.width);
    g.base_height = at_least_2(game.height);
    return g;
}

std::uint32_t recording_fps(std::uint32_t fps_setting) { return fps_setting < 60 ? 30 : 60; }

// 2,073,600 is 1920 x 1080. "balanced" at that size gives 8 Mbit/s at 60 images per second and 8 x
// 0.65 = 5.2 below 60. The range is 1.5 to 60 Mbit/s: 3840x2160 in "ultra" works out at 96 and is
// held to 60.
std::uint32_t recording_bitrate(std::uint32_t width, std::uint32_t height, std::string_view quality,
                                std::uint32_t fps_setting) {
    const double f = fps_setting < 60 ? 0.65 : 1.0;
    const double mbits = double(width) * double(height) / 2'073'600.0 * quality_factor(quality) * f;
    const double bits = std::clamp(mbits, 1.5, 60.0) * 1'000'000.0;
    return static_cast<std::uint32_t>(std::clamp(bits, 0.0, 4'294'967'295.0));
}

// Takes the fps and quality from the settings as the start itself does, so the margin matches the
// bit rate the engine will get. No replay length is counted, as the engine is not known yet.
std::uint64_t start_disk_margin(std::uint32_t width, std::uint32_t height, const Settings& settings) {
    return disk_margin_bytes(recording_bitrate(width, height, settings.quality, settings.fps));
}

// Half as much again as the bit rate predicts, plus 64. At 8,000,000 bits per second for 41 s:
// 41,000,000 bytes, times 3/2 is 61,500,000, so 61 + 64 = 125. The product is taken in 64 bits, as
// a high rate over two minutes nears the 32-bit limit.
std::uint32_t replay_max_mb(std::uint32_t bitrate, std::uint32_t seconds) {
    const std::uint64_t bytes = std::uint64_t(bitrate / 8) * seconds;
    return static_cast<std::uint32_t>(bytes * 3 / 2 / 1'000'000 + 64);
}

// An "after" of 0 still leaves one second past the mark, and 45 is cut to 30.
ClipMargins clamped_margins(const Settings& s) {
    return ClipMargins{double(std::clamp<std::uint32_t>(s.before, 2, 60)),
                       s.after == 0 ? 1.0 : double(std::min<std::uint32_t>(s.after, 30)),
                       double(std::clamp<std::uint32_t>(s.hotkeySeconds, 5, 120))};
}

// The result becomes a file name, so separators and dots must not pass: "21:05:09.123" ends as
// "21-05-09123". The letter ranges are spelled out to keep the result free of the locale.
std::string recording_id(std::string_view timestamp) {
    std::string id(kIdPrefix);
    for (char c : timestamp) {
        if (c == ' ') {
            id += '_';
        } else if (c == ':') {
            id += '-';
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
            id += c;
        }
    }
    return id;
}

// The stem is shortened to make room for the suffix, never the suffix itself: with an 80-byte base
// the second candidate is its first 78 bytes and "-2". Cutting the end instead would make every
// candidate the same name.
std::string unique_recording_id(const std::string& base, const std::function<bool(const std::string&)>& taken) {
    const auto fit = [](std::string stem, const std::string& suffix) {
        stem.resize(std::min(stem.size(), kMaxVideoIdBytes - suffix.size()));
        return stem + suffix;
    };
    std::string id = fit(base, "");
    for (unsigned n = 2; taken(id) && n < 100'000; ++n) id = fit(base, fmt::format("-{}", n));
    return id;
}

// The busy list comes first, as a session at work may hold an identifier whose files are not in
// the folder yet.
bool recording_id_taken(const fs::path& folder, const std::string& id, const BusyGames& busy) {
    if (busy.busy(id)) return true;
    std::error_code ec;
    for (const char* suffix : {".mp4", ".json", ".partie.json"}) {
        // Links are not followed, so a dangling link still occupies its name. A check that fails
        // for another reason also counts as taken, the cautious answer.
        if (fs::symlink_status(folder / (id + suffix), ec).type() != fs::file_type::not_found) return true;
    }
    const std::string clip_prefix = id + "_clip";
    // A clip can outlast its whole file; reusing the identifier would then mix a new game's clips
    // with the old ones. A folder that cannot be listed ends the loop without a match.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().rfind(clip_prefix, 0) == 0) return true;
    }
    return false;
}

std::optional<fs::path> find_sidecar_program(const std::optional<std::string>& obs_dir,
                                             const std::optional<fs::path>& resource_dir) {
    std::error_code ec;
    // An empty variable counts as unset. A folder without the program is no error either: the
    // search goes on to the resource folder.
    if (obs_dir && !obs_dir->empty()) {
        const auto program = fs::path(*obs_dir) / "bin" / "64bit" / "halvo-obs";
        if (fs::is_regular_file(program, ec)) return program;
    }
    if (resource_dir) {
        const auto program = *resource_dir / "obs" / "bin" / "64bit" / "halvo-obs";
        if (fs::is_regular_file(program, ec)) return program;
    }
    return std::nullopt;
}

std::string engine_text(std::string_view reason, std::string_view label) {
    if (reason.empty()) return std::string(label);
    return fmt::format("{} ({})", reason, label);
}

std::string game_window_spec(const common::WindowNames& names, std::string_view executable) {
    std::string exe(executable);
    // The executable's name may be missing from the window's details; for the game's known window
    // class it is filled in, so the selector still names it.
    if (exe.empty() && names.wm_class == common::kGameWindowClass) exe = common::kGameExecutable;
    return common::window_selector_text({names.title, names.wm_class, exe});
}

// The lock covers just the override's copy and is released before the file system is read.
std::optional<fs::path> resource_folder() {
    {
        std::lock_guard lock(g_resource_mutex);
        if (g_resource_override) return *g_resource_override;
    }
    std::error_code ec;
    // The kernel's link to the running program, which does not depend on the working directory or
    // on how the program was launched.
    const auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path()) return std::nullopt;
    return exe.parent_path();
}

// Passing an empty outer value removes the override and brings back the real folder.
void set_resource_folder_for_tests(std::optional<std::optional<fs::path>> folder) {
    std::lock_guard lock(g_resource_mutex);
    g_resource_override = std::move(folder);
}

// Each return without a recording first sets builtin_recording back to false; a new early exit
// must do the same, or a quit would wait for a recording that does not exist.
std::optional<ActiveRecording> start_recording(shell::App& app, const platform::GameWindow& game,
                                               const Settings& settings, bool manual, const LiveDocument* document,
                                               const ContinuedGame* continued) {
    auto& control = app.states().expect<RecordControl>();
    // Until the engine is known a quit waits, as it would for the built-in engine. Marked before the
    // quit is looked at, as the quit marks itself before it looks whether a recording is under way:
    // a quit that began since the recorder's pass looked is seen here, and one that begins from now
    // on waits for this recording instead of ending the process under it.
    control.builtin_recording = true;
    if (control.quitting.load()) {
        control.builtin_recording = false;
        return std::nullopt;
    }
    const auto folder = recordings_folder(control);
    if (!folder) {
        control.builtin_recording = false;
        report_failure(app, control, std::string(start_text::kNoFolder));
        return std::nullopt;
    }
    const auto taken = [&](const std::string& candidate) { return recording_id_taken(*folder, candidate, control.busy); };
    const auto id = continued ? continued->id : unique_recording_id(recording_id(core::log_timestamp()), taken);
    // Claimed before the engine starts and handed to the recording at the end; an early return
    // drops it and frees the identifier.
    auto busy = std::make_shared<BusyGame>(control.busy, id);
    // A game started again keeps its summary and its clips' names; its new whole file takes a name
    // of its own beside the one the last recording left.
    const auto file_path = video_path(*folder, continued ? unique_recording_id(id, taken) : id);

    // Unreadable details are no failure: without a client area no monitor is looked up and the
    // geometry falls back to window capture.
    const auto details = platform::window_details(game.window).value_or(platform::WindowDetails{});
    std::optional<platform::MonitorInfo> monitor;
    if (details.client) {
        if (const auto monitors = platform::list_monitors()) monitor = platform::nearest_monitor(*monitors, *details.client);
    }
    const auto geometry = capture_geometry(settings.method, game, details, monitor);
    const auto fps = recording_fps(settings.fps);
    const auto bitrate = recording_bitrate(geometry.width, geometry.height, settings.quality, settings.fps);
    // A recording started by hand keeps its whole file whatever the capture setting; a continued
    // game keeps the choice made at its first start.
    const bool keep_full = continued ? continued->keep_full : settings.capture == "full" || manual;

    // Either engine would start and leave an empty file behind, the built-in one refusing only
    // at its first write: the margin of the recording's first seconds must be free before.
    if (disk_short(free_bytes(*folder), start_disk_margin(geometry.width, geometry.height, settings))) {
        control.builtin_recording = false;
        report_failure(app, control, disk_full_text(*folder), DetailCode::disk_full, *folder);
        return std::nullopt;
    }

    ActiveRecording rec;
    std::string engine;
    std::string reason;
    const char* obs_dir = std::getenv("HALVO_OBS_DIR");
    const bool builtin_after = continued && restart_uses_builtin(*continued);
    // Empty when the built-in engine is chosen, when restarts force it, or when no program is
    // found. The last two leave a reason for the engine text; a plain choice leaves none, so the
    // label stands alone.
    const auto program = settings.engine == "obs" && !builtin_after
                             ? find_sidecar_program(obs_dir ? std::optional<std::string>(obs_dir) : std::nullopt,
                                                    resource_folder())
                             : std::nullopt;
    if (builtin_after) reason = fmt::format(fmt::runtime(continued_text::kBuiltinAfter), continued->restarts);
    else if (settings.engine == "obs" && !program) reason = start_text::kNoSidecar;
    if (program) {
        SidecarStartPlan plan;
        plan.output_path = file_path;
        plan.replay_dir = *folder;
        plan.keep_full = keep_full;
        plan.window_spec = game_window_spec(details.names, details.executable);
        if (!geometry.captures_window && geometry.monitor) plan.monitor = geometry.monitor->name;
        plan.base_width = geometry.base_width;
        plan.base_height = geometry.base_height;
        plan.width = geometry.width;
        plan.height = geometry.height;
        plan.fps = fps;
        plan.bitrate = bitrate;
        plan.audio = sidecar_audio(settings.audio, details.process_id);
        plan.replay_seconds = replay_seconds(settings.hotkeySeconds);
        // Shared through the control so that other threads know the length this buffer was really
        // started with, even if the settings change during the game.
        control.replay_seconds = plan.replay_seconds;
        plan.replay_max_mb = replay_max_mb(bitrate, plan.replay_seconds);
        auto started = start_sidecar(*program, plan);
        if (auto* session = std::get_if<SidecarSession>(&started)) {
            rec.engine = EngineKind::sidecar;
            rec.sidecar = std::make_shared<SidecarSession>(std::move(*session));
            // The clock starts at the engine's own start, not at the moment this call returned, so
            // marks and clips line up with the file.
            rec.start = rec.sidecar->status->started_at;
            rec.has_file = rec.sidecar->has_file;
            rec.has_replay = rec.sidecar->has_replay;
            engine = rec.sidecar->label;
            control.builtin_recording = false;
        } else {
            const auto& error = std::get<std::string>(started);
            core::write_log("WARN", fmt::format(fmt::runtime(start_text::kWarn), error));
            reason = fmt::format(fmt::runtime(start_text::kSidecarFailed), error);
            // A sidecar that failed may have begun the whole file at this fresh name: the built-in
            // engine, which never writes over what stands at its name, takes the name anew.
            state::remove_plain_file(file_path);
        }
    }
    // Nothing but a sidecar that started changes rec.engine above, so this runs both when no
    // sidecar was found and when one failed. It relies on a fresh ActiveRecording naming the
    // built-in engine.
    if (rec.engine == EngineKind::builtin) {
        CaptureRequest request;
        request.game_window = game.window;
        if (!geometry.captures_window && geometry.monitor) request.monitor = geometry.monitor->name;
        request.width = geometry.width;
        request.height = geometry.height;
        request.fps = fps;
        request.bitrate = bitrate;
        request.audio = capture_audio(settings.audio, details.process_id);
        request.path = file_path;
        auto started = start_builtin_capture(request);
        if (auto* error = std::get_if<std::string>(&started)) {
            control.builtin_recording = false;
            report_failure(app, control, *error);
            return std::nullopt;
        }
        auto& capture = std::get<StartedCapture>(started);
        rec.capture = std::make_shared<BuiltinCapture>(std::move(capture.capture));
        // On this path builtin_recording stays true past the return, unlike the sidecar's, which
        // cleared it as soon as its session began.
        rec.has_file = true;
        rec.start = rec.capture->shared->first_frame;
        engine = engine_text(reason, capture.label);
    }

    write_record_status(app, control, [&](RecordStatus& s) { s.engine = engine; });
    if (continued)
        core::write_log("INFO", fmt::format(fmt::runtime(continued_text::kRestarted), continued->restarts,
                                            kSidecarRestarts + 1));
    core::write_log("INFO", fmt::format(fmt::runtime(start_text::kStarted), manual ? start_text::kManual : start_text::kAutomatic,
                                        engine, geometry.width, geometry.height, fps));

    const auto margins = clamped_margins(settings);
    rec.id = id;
    rec.folder = *folder;
    rec.file = file_path;
    rec.before = margins.before;
    rec.after = margins.after;
    rec.manual_before = margins.manual_before;
    rec.recorded_window = game.window;
    rec.started_at = now_ms();
    rec.captures_window = geometry.captures_window;
    rec.keep_full = keep_full;
    rec.summary_dirty = true;
    // Worked out again now that the engine is known: a replay buffer's saves need room of their
    // own, which the check before the start left out.
    rec.disk_margin = disk_margin_bytes(bitrate, rec.has_replay ? replay_seconds(settings.hotkeySeconds) : 0);
    rec.busy = std::move(busy);
    if (continued) take_over_game(rec, *continued);
    // Fetched before the engine started: read at its own instant, before the first picture, its
    // events are known to lie outside the recording.
    if (document) read_live_document(rec, *document, settings.events);
    set_current_recording(control, id);
    // Written last, once the recording is complete; clearing the note and the detail removes what
    // an earlier failed start reported.
    write_record_status(app, control, [&](RecordStatus& s) {
        s.state = "recording";
        s.startedAt = rec.started_at;
        s.manual = manual;
        s.note.clear();
        set_detail(s, {});
    });
    return rec;
}

}  // namespace halvo::record
