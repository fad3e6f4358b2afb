#pragma once
// Video identifiers: the stem of every video of the library. Checked before any path is built
// from a name that came from a page or from a file.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace halvo::record::library {

inline constexpr std::size_t kMaxVideoIdBytes = 80;
// The answer to a name that is not a video the command may touch.
inline constexpr std::string_view kRefusedName = "nom refusé";

// 1 to 80 characters, each of A-Z, a-z, 0-9, "-" and "_": no dot, no separator.
bool valid_video_id(std::string_view id);

// <folder>/<id>.mp4
std::filesystem::path video_path(const std::filesystem::path& folder, std::string_view id);

// "<recording>_clipNN", at least two digits.
std::string clip_id(const std::string& recording_id, std::uint32_t number);

}  // namespace halvo::record::library
