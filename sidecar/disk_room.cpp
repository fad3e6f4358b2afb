#include "sidecar/disk_room.hpp"

#include <sys/statvfs.h>

#include <fmt/format.h>

#include "common/sidecar_protocol.hpp"

namespace halvo::sidecar {

namespace {

constexpr const char* kDiskFull = "disque plein ({} Kio libres) : {}";
// The file's first fragment lasts up to 2 s; its header and the fragment's own index are small.
constexpr std::uint64_t kFirstFragmentSeconds = 2;
constexpr std::uint64_t kHeaders = 64 * 1024;

}  // namespace

std::uint64_t room_for_start(std::uint32_t kilobits) {
    return std::uint64_t{kilobits} * 1000 / 8 * kFirstFragmentSeconds + kHeaders;
}

std::optional<std::string> short_of_room(const std::filesystem::path& file, std::uint32_t kilobits) {
    const auto folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
    const std::uint64_t free = std::uint64_t{info.f_bavail} * info.f_frsize;
    if (free >= room_for_start(kilobits)) return std::nullopt;
    return fmt::format(fmt::runtime(common::sidecar_text::kStartRefused),
                       fmt::format(fmt::runtime(kDiskFull), free / 1024, folder.string()));
}

}  // namespace halvo::sidecar
