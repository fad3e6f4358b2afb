#pragma once
// The recorder's record of the recording in progress. Owned by the recorder thread, which hands
// it to the mark, window, live-event and description functions it calls; no lock guards it.
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "record/state/clip_thread.hpp"
#include "record/state/clip_window.hpp"
#include "record/state/event_marks.hpp"
#include "record/state/library_busy.hpp"

// The engines and the record the recording in progress holds, made and used by the rooms above.
namespace halvo::record::builtin {
struct BuiltinCapture;
}
namespace halvo::record::library {
class CutsRecord;
}
namespace halvo::record::sidecar {
struct SidecarSession;
}

namespace halvo::record::state {

enum class EngineKind { builtin, sidecar };

struct Kda {
    std::uint32_t kills = 0;
    std::uint32_t deaths = 0;
    std::uint32_t assists = 0;
    bool operator==(const Kda&) const = default;
};

// A replay save asked of the sidecar and not answered yet, with the windows it was asked for.
// Several may be under way: the sidecar numbers the `save` lines it reads, asks libobs for one at
// a time, and names in each `saved` the last line its file answers, so each answer is bound to its
// saves whatever came late.
struct ReplaySave {
    // Its `save` line's rank among those sent to the sidecar (from 1): a sidecar that numbers its
    // answers says which saves each file answers.
    std::uint64_t number = 0;
    double save_clock = 0.0;                          // recording clock when asked: where its file ends
    std::chrono::system_clock::time_point requested;  // checked against the saved file's age
    std::chrono::steady_clock::time_point asked;
    // The wait goes on while the sidecar's statistics show its recording advancing.
    std::chrono::steady_clock::time_point advanced;   // the last sign of it
    std::chrono::steady_clock::time_point stats_asked;
    std::chrono::steady_clock::time_point stats_answered;  // the last statistics read (at first: the ask)
    std::uint64_t stats_read = 0;     // statistics read from the sidecar when last looked
    std::uint64_t frames_encoded = 0;
    // The windows its file is to hold: they ended by the time it was asked.
    std::vector<ClipWindow> windows;
};

// A save whose wait ran out, with the windows it was to hold (reported lost unless the whole file
// is recorded): an answer that comes for it later still makes their clips.
struct GivenUpSave {
    ReplaySave save;
    std::vector<ClipWindow> windows;
    std::chrono::steady_clock::time_point forgotten;  // no answer is taken for it past this
    // Given up past the bound the sidecar gives it up at too: only a file under its own number
    // answers it, never a later save's. Given up earlier (the sidecar silent, the recording not
    // advancing), the sidecar may still ask it together with later saves.
    bool own_answer_only = false;
};

// A window the replay buffer no longer held when its save could be asked.
struct WholeFileClip {
    ClipWindow window;
    std::filesystem::path path;  // the clip's file
};

struct ActiveRecording {
    std::optional<double> last_seen;         // recording clock when the game was last seen
    std::optional<double> game_time_offset;  // game clock minus recording clock, at the last reading
    // The same at the first reading: the game's clock need not keep pace with the recording's, and
    // this one holds nearest the recording's start.
    std::optional<double> first_game_time_offset;
    EngineKind engine = EngineKind::builtin;
    std::shared_ptr<RecordingStart> start = std::make_shared<RecordingStart>();
    bool has_file = false;    // writes a whole file: always the built-in engine, the sidecar by its mode
    bool has_replay = false;  // sidecar: keeps a replay buffer
    std::string id;
    std::vector<RecordedMark> marks;  // every mark of the game, in arrival order
    std::string mode;
    std::filesystem::path folder;
    // The whole file the engine writes (a replay-only sidecar's recording is named after it too):
    // <id>.mp4, or a name of its own for a game recorded again after its engine stopped.
    std::filesystem::path file;
    std::vector<ClipWindow> windows;         // open clip windows (sidecar with replay buffer)
    std::optional<ClipWindow> reopenable;    // the last window handed to the highlight save
    double before = 8.0;
    double after = 3.0;
    double manual_before = 30.0;
    std::optional<std::string> champion;
    std::optional<Kda> kda;
    std::optional<std::chrono::steady_clock::time_point> masked_since;
    std::uint32_t mask_count = 0;
    double masked_seconds = 0.0;
    std::unordered_set<std::int64_t> seen_events;  // live events already examined for marking
    std::uint64_t recorded_window = 0;
    std::uint64_t started_at = 0;  // milliseconds since 1970-01-01 UTC
    double max_game_time = 0.0;
    std::uint32_t clips_saved = 0;
    std::uint32_t clips_replaced = 0;
    // Clips told lost ("clip non sauvé") so far; counted in the run's tally at the recording's end.
    std::uint32_t clips_lost = 0;
    // Clip numbers of the game taken by its recordings before this one (its engine ended on its
    // own while the game went on): this one's clips are numbered after them.
    std::uint32_t clips_before = 0;
    // How many times the engine was started again during the game before this recording.
    std::uint32_t engine_restarts = 0;
    // The engine when it is the sidecar (engine == sidecar); its `status->started_at` is `start`.
    std::shared_ptr<record::sidecar::SidecarSession> sidecar;
    // The engine when it is the built-in one (engine == windows).
    std::shared_ptr<builtin::BuiltinCapture> capture;
    // Keeps the game busy in the library from the start until the end of the recording.
    std::shared_ptr<BusyGame> busy;
    // What is still to cut, written down for a next start should this run end first.
    std::shared_ptr<library::CutsRecord> cuts_record;
    // The clip of the last window whose clip was started from a replay file, and that window's
    // number among those handed over: a window reopened from it makes its clip anew.
    std::optional<ClipInMaking> last_clip;
    std::uint64_t last_clip_window = 0;
    // Windows handed to the highlight save, oldest first, until a save is asked for them.
    std::deque<ClipWindow> unsaved_windows;
    // The saves asked and not answered, oldest (lowest number) first.
    std::deque<ReplaySave> saves_in_flight;
    // The saves given up, each with its own number and windows, lowest number first: an answer
    // settles only the saves it names.
    std::deque<GivenUpSave> given_up;
    // Windows whose save came too late for the replay buffer to hold them, while the recording
    // also writes a whole file: their clips are cut from it once it is finished, under the
    // numbers given here.
    std::vector<WholeFileClip> whole_file_clips;
    // The windows handed to the highlight save so far: each is numbered in that order.
    std::uint64_t windows_handed = 0;
    bool captures_window = false;
    bool keep_full = false;
    bool summary_dirty = true;
    // Bytes that must stay free in the folder while recording (0: not watched).
    std::uint64_t disk_margin = 0;
    // Why the recorder ended the recording early, told in the status and the log.
    std::optional<std::string> stop_reason;
};

// The recording's clock now, in seconds since its first picture; none before it.
inline std::optional<double> recording_clock(const ActiveRecording& recording) {
    if (!recording.start) return std::nullopt;
    return clock_seconds(recording.start->get(), std::chrono::steady_clock::now());
}

// True when marks grow clip windows as they come: a sidecar with a replay buffer.
inline bool grows_live_windows(const ActiveRecording& r) { return r.engine == EngineKind::sidecar && r.has_replay; }

}  // namespace halvo::record::state
