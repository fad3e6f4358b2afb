#pragma once
// Small text helpers for the files the League client and its launcher leave on disk.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace halvo::league {

// The whole file as text; nullopt when it cannot be read, is not valid UTF-8 or holds more than
// max_bytes (only that much is ever read).
std::optional<std::string> read_utf8_file(const std::filesystem::path& file, std::size_t max_bytes);
bool is_valid_utf8(std::string_view text);
// Removes Unicode white space (not only ASCII) from both ends of valid UTF-8 text.
std::string_view trim_white_space(std::string_view text);

}  // namespace halvo::league
