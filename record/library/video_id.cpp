/*
 * Tests names against a fixed ASCII set and joins ids into paths and clip names; the two builders
 * do not test what they are given.
 */
#include "record/library/video_id.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

namespace halvo::record::library {

bool valid_video_id(std::string_view id) {
    if (id.empty() || id.size() > kMaxVideoIdBytes) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

std::filesystem::path video_path(const std::filesystem::path& folder, std::string_view id) {
    return folder / (std::string(id) + ".mp4");
}

std::string clip_id(const std::string& recording_id, std::uint32_t number) {
    // Two digits are a minimum: 3 gives _clip03, 120 gives _clip120.
    return fmt::format("{}_clip{:02}", recording_id, number);
}

}  // namespace halvo::record::library
