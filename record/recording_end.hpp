#pragma once
// The end of a recording: the last sidecar highlights, the final game summary, the engine's stop
// in order, the clips to cut out of the whole file, the finishing thread, the closing line and
// the final status. Runs on the recorder thread and returns once the status is final.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record/clips/clip_windows.hpp"
#include "record/library/clip_finishing.hpp"
#include "record/state/active_recording.hpp"
#include "record/state/record_control.hpp"

namespace halvo::shell {
class App;
}

namespace halvo::record {

namespace end_text {
inline constexpr std::string_view kClosing =
    "enregistrement rangé : {:.0f} s de jeu, {} clip(s){}, fichier entier {}, image masquée {} fois ({:.0f} s, jeu plus à l'écran)";
inline constexpr std::string_view kSavedDuringGame = " sauvés pendant la partie";
inline constexpr std::string_view kKept = "gardé";
inline constexpr std::string_view kNotKept = "non gardé";
inline constexpr std::string_view kWarn = "enregistrement : {}";
// The engine stopped badly but its file reads: it is kept as a recording ended early.
inline constexpr std::string_view kKeptEarly = "{} : fichier gardé ({:.1f} s)";
}  // namespace end_text

// The library size limit of the settings: 1 to 500 GiB.
std::uint64_t prune_limit_bytes(double limit_gb);
// The limit the library in `folder` is pruned to now: the player's, as the pages told it, for the
// recordings folder they told; kNoLimitKnown before they did, and for any other folder (one a
// recording started on the initial values went to, which the player may never have chosen).
std::uint64_t library_limit(state::RecordControl& control, const std::filesystem::path& folder);

// The length the clips are planned against: up to where the game was last seen, when that cuts a
// worthwhile tail off the file; else the whole file.
double effective_length(std::optional<double> last_seen, double duration);

// The clips to cut out of a whole file of length `duration`, numbered from 1.
std::vector<library::ClipJob> plan_clip_jobs(const state::ActiveRecording& recording, double duration,
                                             const clips::ClipMargins& margins);

// The clips of the windows the replay buffer could no longer give, cut from the whole file at
// their place on the recording clock.
std::vector<library::ClipJob> whole_file_clip_jobs(const state::ActiveRecording& recording);

// Writes down the windows a recording cutting its clips from its whole file (the built-in
// engine's) has so far, each planned against its own end (its last mark and the time after it),
// not against the clock of the pass that saw the mark.
void write_down_whole_file_windows(state::RecordControl& control, state::ActiveRecording& recording);

// The INFO line of a recording put away.
std::string closing_line(const state::ActiveRecording& recording, std::uint32_t clips, double masked_seconds);

// Seconds the picture was hidden, the stretch still open included.
double masked_total(const state::ActiveRecording& recording, std::chrono::steady_clock::time_point now);

void end_recording(shell::App& app, state::ActiveRecording recording, const state::Settings& settings);

}  // namespace halvo::record
