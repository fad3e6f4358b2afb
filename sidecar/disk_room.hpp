#pragma once
// The room a recording's file needs before its start. On a full disk libobs still starts its
// muxer, which gives up at its first write and leaves an empty file behind: the start is refused
// before anything is made instead.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace halvo::sidecar {

// Bytes the file's start needs at `kilobits` per second.
std::uint64_t room_for_start(std::uint32_t kilobits);

// The error of a start into `file` when its folder's file system has less room than that; none
// when it has enough, or when the room cannot be read (the start then fails on its own terms).
std::optional<std::string> short_of_room(const std::filesystem::path& file, std::uint32_t kilobits);

}  // namespace halvo::sidecar
