#pragma once
// The recording state shared by the recording commands and the recorder thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "common/wake_signal.hpp"
#include "record/state/library_busy.hpp"

namespace halvo::record::state {

struct Modes {
    bool rift = true;
    bool aram = true;
    bool arena = true;
    bool other = false;
    bool operator==(const Modes&) const = default;
};

struct Wanted {
    bool kills = true;
    bool deaths = true;
    bool assists = true;
    bool objectives = true;
    bool operator==(const Wanted&) const = default;
};

// Stored as the pages send them: nothing is clamped here.
struct Settings {
    std::string capture = "highlights";  // "highlights", "full", "off"
    Modes modes;
    Wanted events;
    std::uint32_t before = 8;
    std::uint32_t after = 3;
    std::uint32_t hotkeySeconds = 30;
    std::string folder;
    double limitGb = 5.0;
    std::uint32_t fps = 30;
    std::string quality = "balanced";  // "performance", "balanced", "quality", "ultra"
    std::string audio = "game";        // "game", "all", "none"
    std::string method = "screen";     // "screen", "window"
    std::string engine = "obs";        // "windows", "obs"
    bool operator==(const Settings&) const = default;
};

// What a status's detail says, kept beside its text: the program decides from this, never from the
// wording, which is the pages' to read.
enum class DetailCode : std::uint8_t {
    other,              // no detail, or one nothing is decided from
    disk_full,          // a recording refused or stopped for want of room on full_folder's disk
    no_room_to_record,  // full_folder's disk too full to start on, seen while nothing records
};

struct RecordStatus {
    std::string state = "idle";  // "idle", "recording", "saving"
    std::optional<std::uint64_t> startedAt;
    bool manual = false;
    std::string note;  // "", "saved", "error", "no-game"
    std::uint32_t clips = 0;
    bool keptFull = false;
    std::string detail;
    std::string engine;
    // Not sent to the pages. Written with the detail through set_detail only.
    DetailCode detail_code = DetailCode::other;
    std::filesystem::path full_folder;  // with the two disk codes only
    bool operator==(const RecordStatus&) const = default;
};

// Writes the detail's text and what it says together, so that no code outlives the text it was
// given with.
void set_detail(RecordStatus& status, std::string text, DetailCode code = DetailCode::other,
                std::filesystem::path full_folder = {});

struct RecordControl {
    std::mutex status_mutex;
    RecordStatus status;
    std::mutex current_mutex;
    std::optional<std::string> current;
    BusyGames busy;  // games whose recording or finishing work is not done; its own lock
    std::mutex settings_mutex;
    Settings settings;
    // The pages have told the player's settings in this run (under settings_mutex): until then
    // `settings` holds this side's initial values, which the player never chose.
    bool settings_told = false;
    std::mutex default_folder_mutex;
    std::optional<std::filesystem::path> default_folder;
    std::atomic<bool> toggle{false};
    // Wakes the recorder out of its wait between passes: a request is answered at once, a new
    // recordings folder looked through, a start held while the last recording was put away made.
    common::WakeSignal wake;
    // The program is quitting: the recorder ends its recording and starts none.
    std::atomic<bool> quitting{false};
    // A built-in engine recording is starting, running or ending: its file is not finished yet.
    std::atomic<bool> builtin_recording{false};
    // The replay buffer's length of the last recording started with the sidecar: the saves its
    // end waits for take up to that long, and a quit waits for them.
    std::atomic<std::uint32_t> replay_seconds{0};
    // What this run lost, each told in the log as it happened: clips not saved, and whole files a
    // recording wrote that were neither kept nor cut (the engine's file torn or gone). The quit's
    // last line says what was lost while it waited.
    std::atomic<std::uint32_t> clips_lost{0};
    std::atomic<std::uint32_t> files_lost{0};
};

// A copy of the settings, taken under their lock.
Settings settings_snapshot(RecordControl& control);
// Replaces the stored settings whole: they are the player's from then on.
void store_settings(RecordControl& control, Settings settings);
// Whether the pages have told the player's settings in this run.
bool settings_told(RecordControl& control);
// The player's settings as the pages told them; none before they did.
std::optional<Settings> told_settings(RecordControl& control);

// How long the recorder waits for the pages to tell the player's settings before a recording
// starts on the initial values all the same: the main window's pages load in seconds, even on a
// busy machine at login; past this their web process is taken as failing.
inline constexpr std::chrono::seconds kSettingsWaitLimit{60};

// What the recorder may do with the settings it holds.
enum class SettingsUse : std::uint8_t {
    held,            // not told yet, within the wait: no start, no look at the recordings folder
    initial_values,  // never told within the wait: a start uses the initial values; the library is left alone
    players,         // told: everything runs on them
};
// `waited`: since the recorder's first pass.
SettingsUse settings_use(bool told, std::chrono::steady_clock::duration waited);
// A recording may start (and the disk it would go to be looked at).
constexpr bool may_record(SettingsUse use) { return use != SettingsUse::held; }
// What earlier runs left may be finished, and the library pruned or tidied: only on the player's
// own folder and limit.
constexpr bool may_tend_library(SettingsUse use) { return use == SettingsUse::players; }
// A copy of the status, taken under its lock.
RecordStatus status_snapshot(RecordControl& control);
// A start/stop request from the pages; several before the recorder's next pass make one.
void request_toggle(RecordControl& control);
// The recorder's side: takes the pending request, if any, exactly once.
bool take_toggle_request(RecordControl& control);

}  // namespace halvo::record::state
