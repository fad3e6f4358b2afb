#pragma once
// A highlight saved while the game goes on: the sidecar writes its replay buffer to a file, and a
// clip thread cuts the clip window out of it. Runs on the recorder thread, which it blocks while
// it waits for the sidecar's answer; failures are logged, never returned.
#include <filesystem>
#include <optional>
#include <string>

#include "record/active_recording.hpp"
#include "record/clip_windows.hpp"

namespace halvo::shell {
class App;
}

namespace halvo::record {

inline constexpr std::string_view kSavedWithoutFile = "replay sauvé sans fichier";

// Asks the sidecar of the recording for a replay save and hands window to a new clip thread.
// Does nothing with the built-in engine or before the first picture.
void save_highlight(ActiveRecording& recording, shell::App& app, ClipWindow window);

// The file a `saved` event names, when it is one the clip thread may read and then delete: a
// plain file (not a link) named "….mp4" directly inside the replay folder.
std::optional<std::filesystem::path> usable_replay_file(const std::string& saved_path,
                                                        const std::filesystem::path& replay_folder);

// "<recording>_clipNN", at least two digits.
std::string clip_id(const std::string& recording_id, std::uint32_t number);

}  // namespace halvo::record
