#pragma once
// The free-space watch on the recordings folder: a recording stops in order while the disk still
// has room to finish its file, its description and the game summary.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace halvo::record {

inline constexpr std::string_view kDiskFull = "espace disque insuffisant";
// Said while nothing records: no recording failed, the next one cannot start.
inline constexpr std::string_view kNoRoomToRecord = "espace disque insuffisant pour enregistrer";

// What must stay free while recording at video_bitrate (bits per second): 4 s of the file (the
// fragment being written, at most 2 s; the encoder's pictures still in flight, under 1 s; the
// second between two checks) plus 256 KiB for the file's closing index, its description and the
// game summary, which are written last and must not be the writes that fail. While highlight
// saves can be asked, a save writes the replay buffer's file (up to replay_seconds of the
// recording) and then its cut copy, both at once between two checks: they count too.
std::uint64_t disk_margin_bytes(std::uint32_t video_bitrate, std::uint32_t replay_seconds = 0);

// Bytes an unprivileged writer may still use on the folder's file system; none when it cannot be
// read (the folder vanished: the engine's own writes then fail and say so).
std::optional<std::uint64_t> free_bytes(const std::filesystem::path& folder);

// Whether free bytes, when they could be read, are down to margin.
bool disk_short(std::optional<std::uint64_t> free_bytes, std::uint64_t margin);

// "espace disque insuffisant : <folder>": a recording refused or stopped for want of room.
std::string disk_full_text(const std::filesystem::path& folder);
// "espace disque insuffisant pour enregistrer : <folder>": the same disk seen while idle.
std::string no_room_to_record_text(const std::filesystem::path& folder);

}  // namespace halvo::record
