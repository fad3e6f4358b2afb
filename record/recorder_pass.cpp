#include "record/recorder_pass.hpp"

#include <fmt/format.h>

#include <utility>

#include "record/clip_windows.hpp"
#include "record/disk_watch.hpp"
#include "record/game_mode.hpp"

namespace halvo::record {

namespace {

std::string game_mode_of(const common::json& document) {
    const auto data = document.find("gameData");
    if (!document.is_object() || data == document.end() || !data->is_object()) return {};
    const auto mode = data->find("gameMode");
    return mode != data->end() && mode->is_string() ? mode->get<std::string>() : std::string();
}

void start(RecorderState& state, RecorderPorts& ports, const platform::GameWindow& game, const Settings& settings,
           bool manual, const LiveDocument* document) {
    state.active = ports.start(game, settings, manual, document);
    state.handled_window = game.window;
}

void watch_idle_space(RecorderState& state, RecorderPorts& ports, const Settings& settings) {
    const auto now = ports.now();
    if (state.last_idle_space_check && now - *state.last_idle_space_check < kIdleSpaceCheckPeriod) return;
    state.last_idle_space_check = now;
    std::optional<std::filesystem::path> full_folder;
    if (const auto need = ports.start_space(settings); need && disk_short(ports.free_space(need->folder), need->margin))
        full_folder = need->folder;
    state.disk_said_full = full_folder.has_value();
    ports.say_disk_full(full_folder);
}

void idle_pass(RecorderState& state, RecorderPorts& ports, const std::optional<platform::GameWindow>& game,
               const Settings& settings, bool request) {
    ports.clean_stale_files();
    if (ports.quitting()) return;
    watch_idle_space(state, ports, settings);
    if (!game) {
        if (request) ports.note_no_game();
        state.handled_window = 0;
        return;
    }
    if (request) {
        start(state, ports, *game, settings, true, nullptr);
        return;
    }
    if (settings.capture == "off" || game->window == state.handled_window) return;
    const auto now = ports.now();
    if (!live_poll_due(state.last_poll, now)) return;
    state.last_poll = now;
    const auto document = fetch_live_document(ports);
    if (!document) return;
    const auto mode = game_mode_of(document->value);
    if (mode_wanted(settings.modes, mode)) {
        start(state, ports, *game, settings, false, &*document);
        return;
    }
    ports.log_info(fmt::format(fmt::runtime(recorder_text::kModeRefused), mode));
    state.handled_window = game->window;
}

// Whether the recording goes on after this pass.
bool recording_pass(RecorderState& state, RecorderPorts& ports, const std::optional<platform::GameWindow>& game,
                    const Settings& settings, const ShortcutKeys& shortcuts, bool request) {
    auto& rec = *state.active;
    // Before anything else is written: the summary, the file's end and its description need the room left.
    if (rec.disk_margin && (!state.last_space_check || ports.now() - *state.last_space_check >= kSpaceCheckPeriod)) {
        state.last_space_check = ports.now();
        if (disk_running_out(rec, ports.free_space(rec.folder))) return false;
    }
    if (shortcuts.h_press && add_manual_mark(rec, ports.clock(rec))) ports.log_info(recorder_text::kManualMark);

    const auto now = ports.now();
    if (live_poll_due(state.last_poll, now)) {
        state.last_poll = now;
        if (const auto document = fetch_live_document(ports)) ports.read_live(rec, *document, settings.events);
    }
    if (rec.summary_dirty) ports.write_summary(rec);

    if (grows_live_windows(rec)) {
        ports.take_highlight_answers(rec);
        if (const auto t = ports.clock(rec)) {
            for (auto& window : take_ready_windows(rec, *t)) ports.save_highlight(rec, std::move(window));
        }
    }

    if (!game || game->window != rec.recorded_window) return false;
    const bool seen = rec.captures_window ? game->visible : game->on_screen;
    if (seen) {
        if (const auto t = ports.clock(rec)) rec.last_seen = *t;
    }
    const bool hide = !rec.captures_window && !game->on_screen;
    if (hide != rec.masked_since.has_value()) {
        ports.set_hidden(rec, hide);
        const auto at = ports.now();
        if (hide) {
            rec.masked_since = at;
            ++rec.mask_count;
        } else {
            rec.masked_seconds += std::chrono::duration<double>(at - *rec.masked_since).count();
            rec.masked_since.reset();
        }
    }
    return !(request || ports.quitting() || ports.engine_ended(rec));
}

}  // namespace

ShortcutKeys read_shortcuts(RecorderState& state, const std::optional<platform::GameWindow>& game,
                            std::uint64_t foreground, const std::optional<platform::KeyStates>& keys) {
    ShortcutKeys out;
    out.examined = game && foreground != 0 && foreground == game->window && keys &&
                   keys->down(platform::kVkControl) && keys->down(platform::kVkShift) && !keys->down(platform::kVkMenu);
    if (!out.examined) {
        state.prev_r_down = false;
        state.prev_h_down = false;
        return out;
    }
    const bool r = keys->down(kVkR);
    const bool h = keys->down(kVkH);
    out.r_press = r && !state.prev_r_down;
    out.h_press = h && !state.prev_h_down;
    state.prev_r_down = r;
    state.prev_h_down = h;
    return out;
}

bool disk_running_out(ActiveRecording& recording, std::optional<std::uint64_t> free_bytes) {
    if (!recording.disk_margin || !disk_short(free_bytes, recording.disk_margin)) return false;
    recording.stop_reason = disk_full_text(recording.folder);
    return true;
}

bool show_disk_full(RecordStatus& status, const std::optional<std::filesystem::path>& full_folder) {
    if (full_folder) {
        const std::string text = no_room_to_record_text(*full_folder);
        if (status.note == "error" && (status.detail == text || status.detail == disk_full_text(*full_folder)))
            return false;
        status.note = "error";
        status.detail = text;
        return true;
    }
    // Whatever the folder named: the setting may have moved to another disk since.
    const auto said_full = [&](const std::string& prefix) { return status.detail.rfind(prefix, 0) == 0; };
    if (status.note != "error" || !(said_full(disk_full_text({})) || said_full(no_room_to_record_text({}))))
        return false;
    status.note.clear();
    status.detail.clear();
    return true;
}

std::optional<LiveDocument> fetch_live_document(RecorderPorts& ports) {
    const auto asked = ports.now();
    auto value = ports.fetch_live();
    if (!value) return std::nullopt;
    const auto answered = ports.now();
    return LiveDocument{std::move(*value), asked + (answered - asked) / 2};
}

bool live_poll_due(const std::optional<RecorderInstant>& last_poll, RecorderInstant now) {
    if (!last_poll) return true;
    return std::chrono::duration_cast<std::chrono::seconds>(now - *last_poll).count() > 1;
}

std::chrono::milliseconds recorder_pass(RecorderState& state, RecorderPorts& ports) {
    const auto settings = ports.settings();
    const auto game = ports.probe();
    // The keys matter only while the game is in front: they are not asked for otherwise.
    const std::uint64_t foreground = game ? ports.foreground() : 0;
    const bool game_in_front = game && foreground != 0 && foreground == game->window;
    const auto shortcuts = read_shortcuts(state, game, foreground, game_in_front ? ports.keys() : std::nullopt);
    // Taken on every pass, so that a request is seen exactly once.
    const bool request = ports.take_toggle() || shortcuts.r_press;

    if (!state.active) {
        if (ports.ending()) {
            // The stop may wait long for a silent sidecar: a start asked meanwhile is kept.
            state.held_request = state.held_request || request;
            return kRecorderPassPause;
        }
        idle_pass(state, ports, game, settings, request || std::exchange(state.held_request, false));
        return !game && !state.active ? kRecorderIdlePause : kRecorderPassPause;
    }
    if (recording_pass(state, ports, game, settings, shortcuts, request)) return kRecorderPassPause;
    auto ending = std::move(*state.active);
    state.active.reset();
    state.last_space_check.reset();
    ports.end(std::move(ending), settings);
    return kRecorderPassPause;
}

}  // namespace halvo::record
