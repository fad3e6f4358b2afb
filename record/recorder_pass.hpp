#pragma once
// One pass of the recorder thread, over the few services it needs: the game-window probe, the
// keyboard, the foreground window, a clock, the live data and the engines. The thread's body is a
// loop around it; tests drive it with stand-ins.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/wake_signal.hpp"
#include "platform/game_window.hpp"
#include "platform/keyboard.hpp"
#include "record/clips/live_events.hpp"
#include "record/continued_game.hpp"
#include "record/state/active_recording.hpp"
#include "record/state/record_control.hpp"

namespace halvo::record {

using RecorderInstant = std::chrono::steady_clock::time_point;

inline constexpr std::uint32_t kVkR = 0x52;  // start or stop (with Ctrl+Shift)
inline constexpr std::uint32_t kVkH = 0x48;  // highlight (with Ctrl+Shift)
// The short pace: keys asked for where the server does not report them, a tap seen pressed that
// must be seen let go, a highlight save under way. Passes never come closer than this.
inline constexpr auto kRecorderPassPause = std::chrono::milliseconds(50);
// Between two passes while there is no game window and nothing under way: a game takes seconds to
// open its window, and a request from the pages ends the wait at once. Also the pace over a desktop
// whose changes the server does not report (no window manager's client list).
inline constexpr auto kRecorderIdlePause = std::chrono::milliseconds(250);
// The longest wait while a recording runs or is put away: the engine's end and the program's
// quitting are not reported to the thread; they are looked at this often.
inline constexpr auto kRecorderLongestPause = std::chrono::seconds(1);

namespace recorder_text {
inline constexpr std::string_view kModeRefused = "enregistrement : mode {} non enregistré";
inline constexpr std::string_view kManualMark = "temps fort demandé par le joueur";
inline constexpr std::string_view kSettingsAwaited =
    "partie vue avant les réglages d'enregistrement du joueur : rien ne démarre avant qu'ils soient connus (au plus {} s)";
inline constexpr std::string_view kInitialValues =
    "réglages d'enregistrement du joueur toujours inconnus après {} s : l'enregistrement suit les valeurs initiales, "
    "la bibliothèque n'est ni finie ni réduite";
inline constexpr std::string_view kHeldByTheEnd =
    "enregistrement : partie en attente, la précédente n'est pas encore rangée";
}  // namespace recorder_text

struct StartSpace {
    std::filesystem::path folder;
    std::uint64_t margin = 0;
};

struct RecorderPorts {
    virtual ~RecorderPorts() = default;
    virtual state::Settings settings() = 0;
    // The pages have told the player's settings in this run. Asked before `settings`, so that
    // settings told in between are never taken for the initial values.
    virtual bool settings_told() = 0;
    virtual std::optional<platform::GameWindow> probe() = 0;
    virtual std::uint64_t foreground() = 0;  // 0: none
    // The keys asked for over the thread's own connection, where no watch follows them.
    virtual std::optional<platform::KeyStates> keys() = 0;
    // The keyboard as the server reports it, followed while a game window exists: opened at the
    // first call after a close, nullptr where it cannot be opened.
    virtual platform::KeyWatch* key_watch() = 0;
    // Without a game window the keyboard is not followed (a watch left unread keeps every key the
    // server reports); a watch whose connection broke is closed too (it would wake the thread at
    // once for ever).
    virtual void close_key_watch() = 0;
    // Whether the server tells the thread of every change of the desktop that the probe and the
    // foreground window answer from (a window manager keeping a client list and the active
    // window): the thread may then sleep until one.
    virtual bool desktop_reported() = 0;
    virtual RecorderInstant now() = 0;
    // The pages' start/stop request, taken once.
    virtual bool take_toggle() = 0;
    // The program is quitting: the recording in progress ends and none starts.
    virtual bool quitting() = 0;
    virtual void note_no_game() = 0;
    virtual std::optional<common::json> fetch_live() = 0;
    virtual void log_info(std::string_view message) = 0;
    // Tidies what earlier runs left (temporaries, replay-buffer files, games left "live"); offered
    // at every idle pass once the pages have told the settings (the folder and the library's limit
    // are the player's then), it looks through each recordings folder once.
    virtual void clean_stale_files() = 0;
    // What an earlier run left waits for its files to be still (a whole file written in its last
    // seconds, or by a sidecar that outlived it): the idle passes must come unasked to finish it.
    virtual bool left_work_waits() = 0;
    // None after the failure was reported. With `continued`, the game's last recording ended with
    // its engine: this one takes the game over.
    virtual std::optional<state::ActiveRecording> start(const platform::GameWindow& game,
                                                        const state::Settings& settings, bool manual,
                                                        const clips::LiveDocument* document,
                                                        const ContinuedGame* continued) = 0;
    // Hands the recording over to be put away (its last saves, the engine's stop in order, the
    // finishing work); the passes go on meanwhile.
    virtual void end(state::ActiveRecording recording, const state::Settings& settings) = 0;
    // The recording last handed to `end` is still being put away: none starts before it is.
    virtual bool ending() = 0;

    virtual std::optional<double> clock(const state::ActiveRecording& recording) = 0;
    virtual void read_live(state::ActiveRecording& recording, const clips::LiveDocument& document,
                           const state::Wanted& wanted) = 0;
    // The live game summary, then `record-library`.
    virtual void write_summary(state::ActiveRecording& recording) = 0;
    // Asks for a highlight save; its answer is taken at a later pass by take_highlight_answers.
    virtual void save_highlight(state::ActiveRecording& recording, state::ClipWindow window) = 0;
    virtual void take_highlight_answers(state::ActiveRecording& recording) = 0;
    // Writes down the windows of a recording that cuts its clips from its whole file, as its marks
    // make them now.
    virtual void write_down_windows(state::ActiveRecording& recording) = 0;
    // The built-in engine's `hidden` flag, or the sidecar's `mask` line.
    virtual void set_hidden(state::ActiveRecording& recording, bool hidden) = 0;
    virtual bool engine_ended(state::ActiveRecording& recording) = 0;
    // Free bytes in a folder; none when they cannot be read.
    virtual std::optional<std::uint64_t> free_space(const std::filesystem::path& folder) = 0;
    // The recordings folder and the free space a start with these settings would ask for there;
    // none without a folder.
    virtual std::optional<StartSpace> start_space(const state::Settings& settings) = 0;
    // Says in the status that the folder's disk is full, or with none takes that saying back (and
    // nothing else).
    virtual void say_disk_full(const std::optional<std::filesystem::path>& full_folder) = 0;
};

// Kept by the thread from one pass to the next.
struct RecorderState {
    bool prev_r_down = false;
    bool prev_h_down = false;
    std::uint64_t handled_window = 0;  // 0: none
    std::optional<RecorderInstant> last_poll;  // none: long ago
    std::optional<RecorderInstant> last_space_check;  // none: not yet during this recording
    // The marks of the recording under way when its windows were last written down; none: not yet.
    std::optional<std::size_t> marks_written_down;
    std::optional<state::ActiveRecording> active;
    // A start asked while the last recording was being put away, for when it is.
    bool held_request = false;
    // The game window whose start waits for the last recording to be put away, once said so.
    std::uint64_t held_window_said = 0;
    std::optional<RecorderInstant> last_idle_space_check;  // none: not yet
    // The status says the disk is full: the thread looks again without waiting for the desktop.
    bool disk_said_full = false;
    // The recorded game was seen at the last pass.
    bool game_seen = false;
    // The recording under way was started by the player.
    bool started_manually = false;
    // The engine of the last recording ended on its own while its game went on: a recording is
    // started again for that game window once the last one is put away.
    struct Restart {
        std::uint64_t window = 0;
        ContinuedGame game;
    };
    std::optional<Restart> restart;
    // The first pass: the wait for the player's settings counts from it.
    std::optional<RecorderInstant> first_pass;
    // The log has said that a game waits for the player's settings, or that they never came.
    bool said_settings_awaited = false;
    bool said_initial_values = false;
};

// What the thread waits for after a pass. A command (a request, new settings) ends every wait;
// while a game window exists, so do a report of a key and a change of the desktop.
struct RecorderWait {
    // None: nothing is due, the thread sleeps until one of those.
    std::optional<std::chrono::milliseconds> limit;
    // No game window and nothing under way: after the idle pause the wait goes on until the
    // desktop changes (and while the status says the disk is full, the idle look comes unasked).
    bool idle = false;
    // Readable when the server reports a key; -1 for none.
    int key_descriptor = -1;
    // Idle: the next look comes unasked after this (a full disk said, an earlier run's work
    // waiting for its files to be still); none: only a change of the desktop brings it.
    std::optional<std::chrono::milliseconds> idle_look;
};

// The shortcut keys of one pass.
struct ShortcutKeys {
    bool examined = false;  // the game is in front and Ctrl+Shift (without Alt) is held
    bool r_press = false;   // R went down
    bool h_press = false;   // H went down
};

// Reads the shortcut combination and updates the previous key states.
ShortcutKeys read_shortcuts(RecorderState& state, const std::optional<platform::GameWindow>& game,
                            std::uint64_t foreground, const std::optional<platform::KeyStates>& keys);

// Between two looks at the free space: what the disk margin allows for.
inline constexpr auto kSpaceCheckPeriod = std::chrono::seconds(1);

// Between two looks, while idle, at what an earlier run left for its files to be still: a file
// unchanged for ten seconds is still.
inline constexpr auto kLeftWorkLookPeriod = std::chrono::seconds(2);

// Between two looks at the free space while idle: a full disk is said before a start is refused,
// and taken back once room is made, without a look at every pass.
inline constexpr auto kIdleSpaceCheckPeriod = std::chrono::seconds(3);

// The folder whose disk is full while idle (none: the disk has room) applied to the status: said
// as its error, unless a recording refused or stopped for want of room there already says it; or,
// when the disk has room again, an earlier full-disk error taken back; any other error is left.
// Returns whether the status changed.
bool show_disk_full(state::RecordStatus& status, const std::optional<std::filesystem::path>& full_folder);

// Whether the disk has come down to the recording's margin; sets its stop reason then.
bool disk_running_out(state::ActiveRecording& recording, std::optional<std::uint64_t> free_bytes);

// Fetches the live data with the instant the game read its clock into them. That happens somewhere
// between the request and the answer: the middle of the fetch is at most half of it away, however
// long a loaded machine makes the fetch, where the moment the answer comes can be all of it later.
std::optional<clips::LiveDocument> fetch_live_document(RecorderPorts& ports);

inline constexpr auto kLivePollPeriod = std::chrono::seconds(2);
// Whether a live-data poll is due: at least two whole seconds since the last one.
bool live_poll_due(const std::optional<RecorderInstant>& last_poll, RecorderInstant now);

// One pass, without the wait before it; answers what the next one waits for: for the desktop when
// the pass found no game window, no recording and nothing held; else until the first duty falls
// due (the live-data poll, a look at the free space, a clip window's save, the short pace where
// the keys or a save need it, the longest pause while recording), or for nothing but a report.
RecorderWait recorder_pass(RecorderState& state, RecorderPorts& ports);

// The thread's passes until `stop`, each after the wait the last one asked for; `wake` is the
// commands' signal. A recording under way at the stop is handed to `end`.
void run_recorder_passes(RecorderState& state, RecorderPorts& ports, common::WakeSignal& wake,
                         std::stop_token stop);

}  // namespace halvo::record
