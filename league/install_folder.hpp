#pragma once
// Where League of Legends may be installed: the launcher's recorded folder, then the two default
// folders. Windows drive paths are mapped into the Wine prefix.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace halvo::league {

// Every candidate in order, existing or not (not de-duplicated).
std::vector<std::filesystem::path> install_folder_candidates();
// The first candidate that exists as a folder.
std::optional<std::filesystem::path> league_install_folder();

// A Windows path as the game under Wine sees it: "C:\" is the prefix's drive_c, other drive
// letters its dosdevices entries; backslashes become slashes. Other paths only get the slashes.
std::filesystem::path wine_path(std::string_view windows_path);
// $WINEPREFIX, or ~/.wine when it is unset or empty.
std::filesystem::path wine_prefix();

}  // namespace halvo::league
