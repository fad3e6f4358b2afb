#pragma once
// The clip library: the recordings folder, its videos <id>.mp4 with their descriptions, the game
// summaries, the size limit, and the pages' right to play the videos.
//
// Only files this program wrote belong to the library: recordings and clips named "HALVO_…"
// (never the sidecar's "HALVO_replay_…" buffers). A folder the user chose may hold other videos;
// listing and pruning never touch them.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "record/library/description_files.hpp"
#include "record/state/record_control.hpp"
#include "shell/app.hpp"

namespace halvo::record::library {

struct LibraryEntry {
    Meta meta;
    std::string id;
    std::string path;
    std::uint64_t bytes = 0;
    bool described = false;  // its description was read
    bool damaged = false;    // undescribed and unreadable: listed, never offered as playable
};

// The `folder` setting, trimmed, when it is an absolute path (existing or not); else the default
// folder; else none.
std::optional<std::filesystem::path> recordings_folder(state::RecordControl& control);

// The recorder names the video it is writing, and clears it when the recording ends.
void set_current_recording(state::RecordControl& control, std::optional<std::string> id);
std::optional<std::string> current_recording(state::RecordControl& control);

// A video identifier this program gave: "HALVO_…", not a replay buffer's "HALVO_replay_…".
bool library_video_id(std::string_view id);

// One entry of the folder as a library video, or none when it is not one.
std::optional<LibraryEntry> library_entry(const std::filesystem::directory_entry& entry);
// The folder's videos, newest first (then by game time, a missing one first, then by id).
std::vector<LibraryEntry> scan_library(const std::filesystem::path& folder);

// Removes a library video: <id>.json (failures ignored), then <id>.mp4. A name that is not one of
// our videos, or that is no plain file of the folder, is refused ("nom refusé") and nothing is
// removed; a missing video or a failed removal gives "suppression : …".
std::optional<std::string> delete_video(const std::filesystem::path& folder, std::string_view id);

// The limit given when the player's own is not known (the pages never told it in this run): no
// library is pruned on a limit the player did not set. Far above any limit a player can set, and
// kept exactly where it is written down as a JSON number.
inline constexpr std::uint64_t kNoLimitKnown = std::uint64_t(1) << 50;

namespace library_text {
inline constexpr std::string_view kPruned =
    "bibliothèque au-delà de sa limite ({:.2f} Gio sur {:.2f} Gio) : {} vidéo(s) effacée(s), {:.2f} Gio ({}), "
    "reste {:.2f} Gio";
inline constexpr std::string_view kNotPruned = "vidéo {} non effacée pour la limite de la bibliothèque : {}";
}  // namespace library_text

// Deletes the oldest videos until the folder's videos take at most limit_bytes, and logs what it
// deleted and why. Favourites, the video being written and the videos of busy games are never
// deleted (they still count towards the total). Nothing is deleted under kNoLimitKnown.
void prune_library(const std::filesystem::path& folder, std::uint64_t limit_bytes, state::RecordControl& control);

// The `record_library` result for folder, leaving out the video being written; deletes the
// summaries of finished games that have no video left, unless the game is still busy. A video
// without its description is read, and marked `damaged` when it cannot be (a file torn by a crash).
common::json library_listing(const std::filesystem::path& folder, const std::optional<std::string>& current,
                             const std::vector<std::string>& busy_games);

// Creates the folder and lets the pages load the library videos directly inside it.
void allow_asset_folder(shell::App& app, const std::filesystem::path& folder);

// Tells every window to list the library again.
void emit_record_library(shell::App& app);

}  // namespace halvo::record::library
