#pragma once
// The replay-buffer files the sidecar writes beside the library's videos: never library videos
// themselves; a clip thread reads the one a save names and deletes it once its clips are cut.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace halvo::record::library {

inline constexpr std::string_view kReplayFilePrefix = "HALVO_replay_";

// The name the sidecar gives a replay save, "HALVO_replay_<date>_<time>.mp4": nothing that leads
// out of the folder, and not a copy the player made of one ("HALVO_replay_… (copie).mp4").
bool replay_file_name(std::string_view name);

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

}  // namespace halvo::record::library
