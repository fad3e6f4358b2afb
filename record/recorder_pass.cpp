#include "record/recorder_pass.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "platform/game_window.hpp"
#include "record/clips/clip_windows.hpp"
#include "record/disk_watch.hpp"
#include "record/state/game_mode.hpp"

namespace halvo::record {

using namespace state;
using namespace clips;

namespace {

std::string game_mode_of(const common::json& document) {
    const auto data = document.find("gameData");
    if (!document.is_object() || data == document.end() || !data->is_object()) return {};
    const auto mode = data->find("gameMode");
    return mode != data->end() && mode->is_string() ? mode->get<std::string>() : std::string();
}

void start(RecorderState& state, RecorderPorts& ports, const platform::GameWindow& game, const Settings& settings,
           bool manual, const LiveDocument* document, const ContinuedGame* continued = nullptr) {
    state.active = ports.start(game, settings, manual, document, continued);
    state.handled_window = game.window;
    state.started_manually = manual;
}

// A game whose engine ended on its own is recorded again while its window stays, unless the
// player asked for a start or a stop meanwhile, or automatic recording was turned off.
bool restart(RecorderState& state, RecorderPorts& ports, const std::optional<platform::GameWindow>& game,
             const Settings& settings, bool request) {
    if (!state.restart) return false;
    auto planned = std::move(*state.restart);
    state.restart.reset();
    if (request || !game || game->window != planned.window) return false;
    if (!planned.game.manual && settings.capture == "off") return false;
    start(state, ports, *game, settings, planned.game.manual, nullptr, &planned.game);
    return true;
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

// Nothing starts on values the player did not set: a game seen before the pages told the
// settings, and a start asked for it, wait for them (the game is still followed meanwhile).
void hold_for_settings(RecorderState& state, RecorderPorts& ports, const std::optional<platform::GameWindow>& game,
                       bool request) {
    if (!game) {
        if (request) ports.note_no_game();
        state.handled_window = 0;
        return;
    }
    state.held_request = state.held_request || request;
    if (!std::exchange(state.said_settings_awaited, true))
        ports.log_info(fmt::format(fmt::runtime(recorder_text::kSettingsAwaited), kSettingsWaitLimit.count()));
}

void idle_pass(RecorderState& state, RecorderPorts& ports, const std::optional<platform::GameWindow>& game,
               const Settings& settings, bool request, SettingsUse use) {
    if (may_tend_library(use)) ports.clean_stale_files();
    if (ports.quitting()) {
        state.restart.reset();
        return;
    }
    if (!may_record(use)) return hold_for_settings(state, ports, game, request);
    if (use == SettingsUse::initial_values && !std::exchange(state.said_initial_values, true))
        ports.log_info(fmt::format(fmt::runtime(recorder_text::kInitialValues), kSettingsWaitLimit.count()));
    if (restart(state, ports, game, settings, request)) return;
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

enum class PassEnd { goes_on, ended, engine_lost };

// Whether the recording goes on after this pass, or why not.
// `woke_at`: the recording's clock read as the pass began.
PassEnd recording_pass(RecorderState& state, RecorderPorts& ports, const std::optional<platform::GameWindow>& game,
                    const Settings& settings, const ShortcutKeys& shortcuts, bool request,
                    std::optional<double> woke_at) {
    auto& rec = *state.active;
    // Before anything else is written: the summary, the file's end and its description need the room left.
    if (rec.disk_margin && (!state.last_space_check || ports.now() - *state.last_space_check >= kSpaceCheckPeriod)) {
        state.last_space_check = ports.now();
        if (disk_running_out(rec, ports.free_space(rec.folder))) return PassEnd::ended;
    }
    if (shortcuts.h_press && add_manual_mark(rec, ports.clock(rec))) ports.log_info(recorder_text::kManualMark);

    const auto now = ports.now();
    if (live_poll_due(state.last_poll, now)) {
        state.last_poll = now;
        if (const auto document = fetch_live_document(ports)) ports.read_live(rec, *document, settings.events);
    }
    // Windows cut from the whole file at the end are written down from the start on and whenever a
    // mark changes them: a run killed mid-game leaves the next start the clips to cut.
    if (!grows_live_windows(rec) && rec.has_file && state.marks_written_down != rec.marks.size()) {
        ports.write_down_windows(rec);
        state.marks_written_down = rec.marks.size();
    }
    if (rec.summary_dirty) ports.write_summary(rec);

    if (grows_live_windows(rec)) {
        ports.take_highlight_answers(rec);
        if (const auto t = ports.clock(rec)) {
            for (auto& window : take_ready_windows(rec, *t)) ports.save_highlight(rec, std::move(window));
        }
    }

    // The server reports a game window going or hiding as it happens, and the report wakes the
    // thread: a game seen at the last pass was seen until moments before this one, however long
    // the thread slept in between.
    const auto seen_until_woken = [&] {
        if (state.game_seen && woke_at) rec.last_seen = *woke_at;
        state.game_seen = false;
    };
    if (!game || game->window != rec.recorded_window) {
        seen_until_woken();
        return PassEnd::ended;
    }
    const bool seen = rec.captures_window ? game->visible : game->on_screen;
    if (seen) {
        if (const auto t = ports.clock(rec)) rec.last_seen = *t;
        state.game_seen = true;
    } else {
        seen_until_woken();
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
    if (request || ports.quitting()) return PassEnd::ended;
    return ports.engine_ended(rec) ? PassEnd::engine_lost : PassEnd::goes_on;
}

struct TakenKeys {
    std::optional<platform::KeyStates> keys;  // none unless the game is in front
    bool short_pace = false;                  // the keys need another look soon
    int descriptor = -1;                      // reports the keys; -1 for none
};

// A watch the server reports to is read at every pass while a game window exists, in front or
// not: a press made over another window is not counted once the game comes in front.
TakenKeys take_keys(RecorderPorts& ports, bool game, bool in_front) {
    TakenKeys out;
    if (!game) {
        ports.close_key_watch();
        return out;
    }
    auto* watch = ports.key_watch();
    if (watch && watch->descriptor() >= 0) {
        if (auto keys = watch->take()) {
            out.descriptor = watch->descriptor();
            // A tap seen pressed must be seen let go before it comes again, or the next is lost.
            out.short_pace = !watch->settled();
            if (in_front) out.keys = std::move(keys);
            return out;
        }
        ports.close_key_watch();
        watch = nullptr;
    }
    if (!in_front) return out;
    // Nothing reports the keys: they are asked for at the short pace.
    out.keys = watch ? watch->take() : ports.keys();
    out.short_pace = true;
    return out;
}

// Shortens the wait to `left` (none left: at once).
void due_in(RecorderWait& wait, std::chrono::steady_clock::duration left) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(left, std::chrono::steady_clock::duration::zero()));
    wait.limit = std::min(wait.limit.value_or(ms), ms);
}

// The duties of a recording under way that fall due at a time of their own.
void recording_due(RecorderWait& wait, const RecorderState& state, RecorderPorts& ports, RecorderInstant now) {
    const auto& rec = *state.active;
    due_in(wait, kRecorderLongestPause);
    if (rec.disk_margin && state.last_space_check) due_in(wait, *state.last_space_check + kSpaceCheckPeriod - now);
    // A recording started on request has its first live data at once.
    due_in(wait, state.last_poll ? *state.last_poll + kLivePollPeriod - now : RecorderInstant::duration::zero());
    if (!grows_live_windows(rec)) return;
    // The answer of a save and the sidecar's statistics while it waits for one are looked at closely.
    if (!rec.saves_in_flight.empty() || !rec.unsaved_windows.empty()) {
        due_in(wait, kRecorderPassPause);
    } else if (!rec.windows.empty()) {
        // The open windows are saved in order: the first is the next.
        if (const auto t = ports.clock(rec))
            due_in(wait, std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(rec.windows.front().end + kSaveDelay - *t)));
    }
}

// Gives the recording to the end's thread; the next one starts with its own space checks and sightings.
void hand_over_recording(RecorderState& state, RecorderPorts& ports, const Settings& settings) {
    auto ending = std::move(*state.active);
    state.active.reset();
    state.last_space_check.reset();
    state.marks_written_down.reset();
    state.game_seen = false;
    ports.end(std::move(ending), settings);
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
    const bool says_full = status.note == "error" && status.detail_code != DetailCode::other;
    if (full_folder) {
        if (says_full && status.full_folder == *full_folder) return false;
        status.note = "error";
        set_detail(status, no_room_to_record_text(*full_folder), DetailCode::no_room_to_record, *full_folder);
        return true;
    }
    // Whatever the folder named: the setting may have moved to another disk since.
    if (!says_full) return false;
    status.note.clear();
    set_detail(status, {});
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
    return !last_poll || now - *last_poll >= kLivePollPeriod;
}

RecorderWait recorder_pass(RecorderState& state, RecorderPorts& ports) {
    const bool told = ports.settings_told();
    const auto settings = ports.settings();
    if (!state.first_pass) state.first_pass = ports.now();
    const auto use = settings_use(told, ports.now() - *state.first_pass);
    const auto woke_at = state.active ? ports.clock(*state.active) : std::nullopt;
    const auto game = ports.probe();
    // The keys matter only while the game is in front: the server is not asked for them otherwise.
    const std::uint64_t foreground = game ? ports.foreground() : 0;
    const bool game_in_front = game && foreground != 0 && foreground == game->window;
    const auto taken = take_keys(ports, game.has_value(), game_in_front);
    const auto shortcuts = read_shortcuts(state, game, foreground, taken.keys);
    // Taken on every pass, so that a request is seen exactly once.
    const bool request = ports.take_toggle() || shortcuts.r_press;

    RecorderWait wait;
    wait.key_descriptor = taken.descriptor;
    if (taken.short_pace) due_in(wait, kRecorderPassPause);
    if (!state.active) {
        if (ports.ending()) {
            // The stop may wait long for a silent sidecar: a start asked meanwhile is kept. The
            // end's own thread wakes this one when it is done.
            state.held_request = state.held_request || request;
            // A window gone meanwhile is forgotten as it is while idle: the server gives the ids of
            // a client that went to the next one, and the next game's window may take the id of
            // the game just recorded.
            if (!game) state.handled_window = state.held_window_said = 0;
            // A game that waits is said once: an end that never came would otherwise hold it silently.
            const bool would_start = state.held_request || (settings.capture != "off" && game &&
                                                            game->window != state.handled_window);
            if (game && would_start && state.held_window_said != game->window) {
                state.held_window_said = game->window;
                ports.log_info(recorder_text::kHeldByTheEnd);
            }
            due_in(wait, kRecorderLongestPause);
        } else {
            idle_pass(state, ports, game, settings, request || std::exchange(state.held_request, false), use);
            if (!game && !state.active) {
                RecorderWait idle{kRecorderIdlePause, true, -1};
                // While the status says the disk is full, the look that takes it back comes unasked.
                if (state.disk_said_full) idle.idle_look = kIdleSpaceCheckPeriod;
                if (ports.left_work_waits()) idle.idle_look = std::min(idle.idle_look.value_or(kLeftWorkLookPeriod),
                                                                      std::chrono::milliseconds(kLeftWorkLookPeriod));
                return idle;
            }
        }
    } else if (const auto end = recording_pass(state, ports, game, settings, shortcuts, request, woke_at);
               end != PassEnd::goes_on) {
        if (end == PassEnd::engine_lost) {
            const auto& rec = *state.active;
            if (auto continued = continued_game(rec, state.started_manually))
                state.restart = RecorderState::Restart{rec.recorded_window, std::move(*continued)};
            else if (rec.engine_restarts > 0)
                ports.log_info(fmt::format(fmt::runtime(continued_text::kNoMoreRestart), rec.engine_restarts));
        }
        hand_over_recording(state, ports, settings);
        due_in(wait, kRecorderLongestPause);
    }

    const auto now = ports.now();
    if (state.active) {
        recording_due(wait, state, ports, now);
    } else if (game && !may_record(use)) {
        // The pages' push wakes the thread; without it, the wait for them ends at its bound.
        due_in(wait, kSettingsWaitLimit - (now - *state.first_pass));
    } else if (game && settings.capture != "off" && game->window != state.handled_window && state.last_poll &&
               !ports.quitting()) {
        // A game not started yet for want of live data: asked again for them.
        due_in(wait, *state.last_poll + kLivePollPeriod - now);
    }
    // While the status says the disk is full, the look that takes it back comes unasked.
    if (!state.active && state.disk_said_full && state.last_idle_space_check)
        due_in(wait, *state.last_idle_space_check + kIdleSpaceCheckPeriod - now);
    if (!state.active && ports.left_work_waits()) due_in(wait, kLeftWorkLookPeriod);
    if (!ports.desktop_reported()) due_in(wait, kRecorderIdlePause);
    return wait;
}

void run_recorder_passes(RecorderState& state, RecorderPorts& ports, common::WakeSignal& wake,
                         std::stop_token stop) {
    RecorderWait wait{kRecorderPassPause};
    auto last_pass = std::chrono::steady_clock::now();
    while (!stop.stop_requested()) {
        if (wait.idle) {
            // With nothing to do, the next pass waits for a request, a new setting or a change of
            // the desktop (its looks stay the idle pause apart).
            if (!wake.wait_for(kRecorderIdlePause, stop)) {
                if (wait.idle_look)
                    platform::wait_for_desktop_change(wake, *wait.idle_look, -1, stop);
                else
                    platform::wait_for_desktop_change(wake, stop);
            }
        } else {
            platform::wait_for_desktop_change(wake, wait.limit.value_or(std::chrono::milliseconds::max()),
                                              wait.key_descriptor, stop);
            // Reports that come in a flood (a window changing a property again and again) make no
            // more passes than the short pace.
            const auto since = std::chrono::steady_clock::now() - last_pass;
            if (since < kRecorderPassPause)
                wake.wait_for(std::chrono::ceil<std::chrono::milliseconds>(kRecorderPassPause - since), stop);
        }
        if (stop.stop_requested()) break;
        last_pass = std::chrono::steady_clock::now();
        wait = recorder_pass(state, ports);
    }
    // A stop while recording: the file is still finished in order.
    if (state.active) hand_over_recording(state, ports, ports.settings());
}

}  // namespace halvo::record
