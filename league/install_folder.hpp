#pragma once
// Where League of Legends may be installed: the launcher's recorded folder, then the two default
// folders. Windows drive paths are mapped into the Wine prefix.
#include <filesystem>
#include <optional>
#include <vector>

namespace halvo::league {

// Every candidate in order, existing or not (not de-duplicated).
std::vector<std::filesystem::path> install_folder_candidates();
// The first candidate that exists as a folder.
std::optional<std::filesystem::path> league_install_folder();

}  // namespace halvo::league
