#include "sidecar/disk_room.hpp"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace halvo::sidecar {

namespace {

constexpr const char* kDiskFull = "disque plein ({} Kio libres) : {}";
// The file's first fragment lasts up to 2 s; its header and the fragment's own index are small.
constexpr std::uint64_t kFirstFragmentSeconds = 2;
constexpr std::uint64_t kHeaders = 64 * 1024;
// The buffer keeps up to a key frame before its length: one second more at the bit rate.
constexpr std::uint64_t kBufferSlackSeconds = 1;

std::uint64_t bytes_per_second(std::uint32_t kilobits) { return std::uint64_t{kilobits} * 1000 / 8; }

std::uint64_t saturating_product(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
    return a * b;
}

// The folder a file or folder that may not exist yet would be made in: its nearest existing one.
std::filesystem::path existing_folder(std::filesystem::path folder) {
    std::error_code ec;
    while (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
        if (!folder.has_parent_path() || folder.parent_path() == folder) break;
        folder = folder.parent_path();
    }
    return folder.empty() ? std::filesystem::path(".") : folder;
}

struct Need {
    std::filesystem::path folder;  // as the start names it, for the error
    std::uint64_t bytes = 0;
    dev_t device = 0;
};

std::optional<std::string> short_of(const std::vector<Need>& needs) {
    // Needs on one file system add up.
    for (const auto& need : needs) {
        std::uint64_t total = 0;
        for (const auto& other : needs)
            if (other.device == need.device) total = std::min(total + other.bytes, std::numeric_limits<std::uint64_t>::max() / 2);
        struct statvfs info {};
        const auto where = existing_folder(need.folder);
        if (::statvfs(where.c_str(), &info) != 0) continue;
        const std::uint64_t free = std::uint64_t{info.f_bavail} * info.f_frsize;
        if (free >= total) continue;
        return fmt::format(fmt::runtime(common::sidecar_text::kStartRefused),
                           fmt::format(fmt::runtime(kDiskFull), free / 1024, need.folder.string()));
    }
    return std::nullopt;
}

Need need_in(std::filesystem::path folder, std::uint64_t bytes) {
    struct stat st {};
    const auto where = existing_folder(folder);
    const dev_t device = ::stat(where.c_str(), &st) == 0 ? st.st_dev : 0;
    return Need{std::move(folder), bytes, device};
}

std::filesystem::path folder_of(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

}  // namespace

std::uint64_t room_for_start(std::uint32_t kilobits) {
    return bytes_per_second(kilobits) * kFirstFragmentSeconds + kHeaders;
}

std::uint64_t room_for_save(std::uint32_t kilobits, std::uint32_t seconds, std::uint32_t max_mb) {
    std::uint64_t buffer = saturating_product(bytes_per_second(kilobits), std::uint64_t{seconds} + kBufferSlackSeconds);
    if (max_mb != 0) buffer = std::min(buffer, std::uint64_t{max_mb} * 1024 * 1024);
    return buffer + kHeaders;
}

std::optional<std::string> short_of_room(const common::StartCommand& start) {
    const auto save = room_for_save(start.bitrate, start.replay_seconds, start.replay_max_mb);
    std::vector<Need> needs;
    if (start.mode == "file" || start.mode == "both") needs.push_back(need_in(folder_of(start.path), room_for_start(start.bitrate)));
    // With no replay folder libobs saves nothing (the saves are refused): nothing to check there.
    if (start.mode == "replay" && !start.path.empty()) needs.push_back(need_in(start.path, save));
    if (start.mode == "both" && start.replay_dir && !start.replay_dir->empty()) needs.push_back(need_in(*start.replay_dir, save));
    return short_of(needs);
}

}  // namespace halvo::sidecar
