#pragma once
// Unpacks a .tar.gz into a fresh folder, refusing whatever could land outside it or be more than
// plain files, folders and links: absolute names, ".." steps, paths through links, links whose
// target leaves the folder, devices and pipes, unknown entry kinds, and archives past the limits.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace halvo::update {

struct UnpackLimits {
    std::uint64_t max_total_bytes = 2ull << 30;  // of file contents
    std::uint64_t max_entries = 100000;
};

// `into` must exist, be empty and belong to the caller alone. Returns the French reason of a refusal;
// what was written before the refusal stays for the caller to remove.
std::optional<std::string> unpack_tar_gz(const std::filesystem::path& archive, const std::filesystem::path& into,
                                         const UnpackLimits& limits = {});

}  // namespace halvo::update
