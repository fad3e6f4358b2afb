/*
 * Works out how much room a recording needs, reads what the folder's file system has left and
 * compares the two; the texts name the folder concerned.
 */
#include "record/disk_watch.hpp"

#include <sys/statvfs.h>

#include <fmt/format.h>

#include "record/builtin/video_encoder.hpp"

namespace halvo::record {

using namespace builtin;

namespace {
constexpr std::uint64_t kSecondsKept = 4;
constexpr std::uint64_t kClosingWrites = 256 * 1024;
}  // namespace

std::uint64_t disk_margin_bytes(std::uint32_t video_bitrate, std::uint32_t replay_seconds) {
    const std::uint64_t bytes_per_second = (std::uint64_t(video_bitrate) + std::uint64_t(kAudioBitrate)) / 8;
    // With replay_seconds at 30 this counts 4 + 2 * 30 = 64 seconds of stream, plus the closing
    // writes; at 0 only the 4 seconds remain.
    return bytes_per_second * (kSecondsKept + 2 * std::uint64_t(replay_seconds)) + kClosingWrites;
}

std::optional<std::uint64_t> free_bytes(const std::filesystem::path& folder) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
    return std::uint64_t(info.f_bavail) * std::uint64_t(info.f_frsize);
}

bool disk_short(std::optional<std::uint64_t> free_bytes, std::uint64_t margin) {
    // An unreadable amount counts as not short, while exactly margin bytes left already counts as
    // short.
    return free_bytes && *free_bytes <= margin;
}

std::string disk_full_text(const std::filesystem::path& folder) {
    return fmt::format("{} : {}", kDiskFull, folder.string());
}

std::string no_room_to_record_text(const std::filesystem::path& folder) {
    return fmt::format("{} : {}", kNoRoomToRecord, folder.string());
}

}  // namespace halvo::record
