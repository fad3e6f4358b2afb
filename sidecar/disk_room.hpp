#pragma once
// The room a recording needs before its start. On a full disk libobs still starts its muxer, which
// gives up at its first write and leaves an empty file behind, and its replay buffer starts too,
// to write empty files at each save: the start is refused before anything is made instead.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/sidecar_protocol.hpp"

namespace halvo::sidecar {

// Bytes the file's start needs at `kilobits` per second.
std::uint64_t room_for_start(std::uint32_t kilobits);

// Bytes one replay save needs: the buffer's length at `kilobits` per second, no more than its
// size cap (0: none), and the headers.
std::uint64_t room_for_save(std::uint32_t kilobits, std::uint32_t seconds, std::uint32_t max_mb);

// The error of a start when a folder it writes into has less room than its mode needs there: the
// whole file's start, a replay save, or both (on one file system, both together). None when there
// is enough, or when the room cannot be read (the start then fails on its own terms).
std::optional<std::string> short_of_room(const common::StartCommand& start);

}  // namespace halvo::sidecar
