#include "core/log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>

#include <fmt/format.h>

namespace halvo::core {

namespace {

struct LogState {
    std::filesystem::path log_dir;
    int folder_error = 0;  // why the folder could not be made, when it could not
    std::mutex recent_mutex;
    std::deque<std::string> recent_errors;
};

std::atomic<LogState*> g_state{nullptr};
std::mutex g_init_mutex;
std::mutex g_clock_mutex;
std::function<std::string()> g_test_clock;
std::atomic<bool> g_unwritable_said{false};

// A log that cannot be written (a read-only or full data folder, a folder gone) is said once on
// standard error, with its folder: the program goes on without it, but not in silence.
void say_unwritable(const std::filesystem::path& log_dir, int error) {
    if (g_unwritable_said.exchange(true)) return;
    const std::string text =
        fmt::format("journal : impossible d'écrire dans {} ({}) : HALVO continue sans journal\n", log_dir.string(),
                    std::strerror(error));
    [[maybe_unused]] const auto n = ::write(2, text.data(), text.size());
}

// Decodes one UTF-8 scalar at s[i]; invalid bytes count as one U+FFFD each.
char32_t next_scalar(std::string_view s, std::size_t& i, std::size_t& len) {
    const auto b = static_cast<unsigned char>(s[i]);
    auto cont = [&](std::size_t k) {
        return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    };
    if (b < 0x80) {
        len = 1;
        return b;
    }
    if ((b & 0xE0) == 0xC0 && b >= 0xC2 && cont(1)) {
        len = 2;
        return ((b & 0x1F) << 6) | (s[i + 1] & 0x3F);
    }
    if ((b & 0xF0) == 0xE0 && cont(1) && cont(2)) {
        len = 3;
        char32_t c = ((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
        if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) return c;
    }
    if ((b & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
        len = 4;
        char32_t c = ((b & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
        if (c >= 0x10000 && c <= 0x10FFFF) return c;
    }
    len = 1;
    return 0xFFFD;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

std::string clean_log_message(std::string_view message) {
    std::string out;
    out.reserve(std::min(message.size(), kLogMessageChars * 4));
    std::size_t kept = 0;
    for (std::size_t i = 0; i < message.size() && kept < kLogMessageChars;) {
        std::size_t len = 1;
        const char32_t c = next_scalar(message, i, len);
        i += len;
        if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) continue;
        append_utf8(out, c);
        ++kept;
    }
    return out;
}

std::string format_log_line(std::string_view timestamp, std::string_view level, std::string_view message) {
    return fmt::format("{} [{}] {}", timestamp, level, message);
}

std::string log_timestamp() {
    {
        std::lock_guard lock(g_clock_mutex);
        if (g_test_clock) return g_test_clock();
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour, local.tm_min, local.tm_sec);
}

void init_log(const std::filesystem::path& log_dir) {
    std::lock_guard lock(g_init_mutex);
    if (g_state.load()) return;
    std::error_code ec;
    std::filesystem::create_directories(log_dir, ec);
    const int folder_error = ec.value();
    const auto file = log_dir / "halvo.log";
    const auto size = std::filesystem::file_size(file, ec);
    if (!ec && size > kLogRotateAbove) {
        std::filesystem::rename(file, log_dir / "halvo.1.log", ec);
    }
    auto* state = new LogState();  // lives as long as the process
    state->log_dir = log_dir;
    state->folder_error = folder_error;
    g_state.store(state);
}

void write_log(std::string_view level, std::string_view message) {
    LogState* state = g_state.load();
    if (!state) return;
    const std::string line = format_log_line(log_timestamp(), level, clean_log_message(message));
    const std::string with_newline = line + "\n";
    // One append per line, file opened and closed each time: lines of concurrent writers never
    // interleave and nothing is lost when the process ends abruptly.
    const int fd = ::open((state->log_dir / "halvo.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        // A folder that could not be made says why (a read-only disk), not merely that it is not there.
        say_unwritable(state->log_dir, errno == ENOENT && state->folder_error ? state->folder_error : errno);
    } else {
        const auto written = ::write(fd, with_newline.data(), with_newline.size());
        if (written != ssize_t(with_newline.size())) say_unwritable(state->log_dir, written < 0 ? errno : ENOSPC);
        ::close(fd);
    }
    if (level == "INFO") return;
    std::lock_guard lock(state->recent_mutex);
    if (state->recent_errors.size() >= kRecentErrorLines) state->recent_errors.pop_front();
    state->recent_errors.push_back(line);
}

std::vector<std::string> recent_error_lines() {
    LogState* state = g_state.load();
    if (!state) return {};
    std::lock_guard lock(state->recent_mutex);
    return {state->recent_errors.begin(), state->recent_errors.end()};
}

std::optional<std::filesystem::path> log_folder() {
    LogState* state = g_state.load();
    if (!state) return std::nullopt;
    return state->log_dir;
}

void set_log_clock_for_tests(std::function<std::string()> clock) {
    std::lock_guard lock(g_clock_mutex);
    g_test_clock = std::move(clock);
}

void reset_log_for_tests() {
    std::lock_guard lock(g_init_mutex);
    g_state.store(nullptr);  // the old state is leaked on purpose: other threads may still hold it
    g_unwritable_said.store(false);
}

}  // namespace halvo::core
