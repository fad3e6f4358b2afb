#pragma once
// The program's log: one line per call appended to halvo.log, plus the last 20 non-INFO lines in
// memory for the diagnostic report. Off (writes nothing) until init_log has run. A log that cannot
// be written is said once on standard error, with its folder.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::core {

inline constexpr std::uintmax_t kLogRotateAbove = 1'000'000;
inline constexpr std::size_t kLogMessageChars = 400;
inline constexpr std::size_t kRecentErrorLines = 20;

// Creates the folder, rotates halvo.log past kLogRotateAbove bytes, turns the logger on.
// Only the first call takes effect.
void init_log(const std::filesystem::path& log_dir);
void write_log(std::string_view level, std::string_view message);
std::string log_timestamp();
std::vector<std::string> recent_error_lines();
std::optional<std::filesystem::path> log_folder();

// Pure pieces, exposed for tests.
std::string clean_log_message(std::string_view message);
std::string format_log_line(std::string_view timestamp, std::string_view level, std::string_view message);

// Tests replace the clock; nullptr restores the real one.
void set_log_clock_for_tests(std::function<std::string()> clock);
// Tests start from a logger that is off again.
void reset_log_for_tests();

}  // namespace halvo::core
