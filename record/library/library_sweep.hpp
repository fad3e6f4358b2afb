#pragma once
// Tidies a recordings folder after an earlier run that could not put its recording away (a crash,
// a kill, a session that ended under it): a game summary still "live" that no session holds is
// closed, its whole video is described when it reads, and the replay-buffer files the sidecar left
// are deleted. A video that does not read is kept: it may be the user's only copy.
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "record/state/library_busy.hpp"

namespace halvo::record::library {

namespace sweep_text {
inline constexpr std::string_view kReplaysRemoved = "{} fichier(s) de replay d'une session passée effacé(s) : {}";
inline constexpr std::string_view kWorkingFilesRemoved = "{} fichier(s) de travail laissé(s) par un arrêt effacé(s) : {}";
}  // namespace sweep_text

// Closes the live summaries of games no session holds, but leaves alone a game whose video a live
// process still writes (a lock on it, or a change within seconds): those sessions are returned,
// sorted, to be looked at again later. Errors are logged, never fatal.
std::vector<std::string> close_abandoned_games(const std::filesystem::path& folder, const state::BusyGames& busy);

// The same for one game, which the caller knows no session holds: false when its video is still
// being written (the summary then stays open).
bool close_abandoned_game(const std::filesystem::path& folder, const std::string& session);
// The same, `known_unwritten`: the caller looked before its own work touched the video (a length
// written into its header, a tail trimmed), which makes it look freshly written.
enum class WrittenCheck { look, known_unwritten };
bool close_abandoned_game(const std::filesystem::path& folder, const std::string& session, WrittenCheck check);

// Whether a live process still writes the video: the sidecar's lock on it, or a change within
// the last seconds (a muxer left writing without its sidecar).
bool still_written(const std::filesystem::path& video);

// Deletes the folder's replay files (the sidecar's exact names, "HALVO_replay_<date>_<time>.mp4")
// last changed before started_ms (milliseconds since 1970): no save of this run can be among them.
// Those named in kept stay: an earlier run's clips are still to be cut from them. The log says
// what went.
void remove_stale_replay_files(const std::filesystem::path& folder, std::uint64_t started_ms,
                               const std::set<std::string>& kept = {});

// Whether `name` is a working file an ending left of a game no session in busy_sessions holds:
// a clip's "<clip>.part", a whole file's "<recording>.fin.mp4", or a description, summary, record
// or deletion mark written under "<file>.<process>-<n>.tmp" by another run. Exact names only: a
// player's file named like them ("HALVO_… (copie).part") is not one.
bool stale_working_file(std::string_view name, const std::vector<std::string>& busy_sessions);
// Deletes the folder's stale working files (plain files only) and says in the log which.
void remove_stale_working_files(const std::filesystem::path& folder, const state::BusyGames& busy);

}  // namespace halvo::record::library
