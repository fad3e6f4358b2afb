#pragma once
// A highlight saved while the game goes on: the sidecar writes its replay buffer to a file, and a
// clip thread cuts the clip window out of it. Runs on the recorder thread, which asks for the save
// and takes its answer at a later pass: the recorder keeps watching the keys and the live data
// meanwhile. Failures are logged, never returned.
#include <chrono>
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

// Asks the sidecar of the recording for a replay save of window, without waiting for its answer.
// Does nothing with the built-in engine or before the first picture.
void save_highlight(ActiveRecording& recording, shell::App& app, ClipWindow window);

// Takes the answers that came, without waiting: each saved file goes to a new clip thread, each
// failure and each wait that ran out is logged. A save answered after its wait was reported lost
// has its file deleted.
void take_highlight_answers(ActiveRecording& recording, shell::App& app);

// Waits until every save is answered or its wait has run out (before the recording stops).
void settle_highlight_saves(ActiveRecording& recording, shell::App& app);

inline constexpr std::string_view kReplayFilePrefix = "HALVO_replay_";

// What a `saved` event's file is checked against.
struct ReplayFileRules {
    std::filesystem::path replay_folder;
    std::chrono::system_clock::time_point requested;  // when the save was asked for
    std::filesystem::path recording;                  // the whole file being recorded, if any
};

// The file a `saved` event names, when it is one the clip thread may read and then delete: a
// plain file (not a link) named "HALVO_replay_….mp4" directly inside the replay folder, written
// since the save was asked for, and not the recording in progress.
std::optional<std::filesystem::path> usable_replay_file(const std::string& saved_path, const ReplayFileRules& rules);

// "<recording>_clipNN", at least two digits.
std::string clip_id(const std::string& recording_id, std::uint32_t number);

}  // namespace halvo::record
