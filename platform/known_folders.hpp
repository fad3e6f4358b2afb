#pragma once
// The user's folders the program needs: local application data, Videos, home.
#include <filesystem>
#include <optional>

namespace halvo::platform {

// Local (non-roaming) application data: XDG data home.
std::optional<std::filesystem::path> local_data_home();
// The user's Videos folder: XDG_VIDEOS_DIR from user-dirs.dirs, else ~/Videos.
std::optional<std::filesystem::path> videos_folder();
std::optional<std::filesystem::path> home_folder();

}  // namespace halvo::platform
