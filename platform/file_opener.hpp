#pragma once
// Shows a folder, or a file selected in its folder, in the user's file manager.
#include <filesystem>
#include <optional>
#include <string>

namespace halvo::platform {

// Each returns the system's error text when the file manager cannot be started.
std::optional<std::string> open_folder(const std::filesystem::path& folder);
std::optional<std::string> reveal_file(const std::filesystem::path& file);

}  // namespace halvo::platform
