#include "sidecar/command_channel.hpp"

#include <unistd.h>

#include <cerrno>

#include "sidecar/obs_api.hpp"

namespace halvo::sidecar {

void CommandChannel::send(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
    changed_.notify_all();
}

void CommandChannel::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

CommandChannel::Wait CommandChannel::receive(std::string& line, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [&] { return !lines_.empty() || closed_; })) return Wait::timeout;
    if (lines_.empty()) return Wait::closed;
    line = std::move(lines_.front());
    lines_.pop_front();
    return Wait::line;
}

bool valid_utf8(std::string_view bytes) { return utf8_lossy(bytes) == bytes; }

namespace {
// False when the line ends the reading (not UTF-8).
bool send_line(std::string line, bool had_line_feed, CommandChannel& channel) {
    if (!valid_utf8(line)) return false;
    if (had_line_feed && !line.empty() && line.back() == '\r') line.pop_back();
    channel.send(std::move(line));
    return true;
}
}  // namespace

void read_command_lines(int fd, CommandChannel& channel) {
    std::string pending;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t at; (at = pending.find('\n', start)) != std::string::npos; start = at + 1) {
            if (!send_line(pending.substr(start, at - start), true, channel)) {
                channel.close();
                return;
            }
        }
        pending.erase(0, start);
    }
    // A last line without a line feed is still a command.
    if (!pending.empty()) send_line(std::move(pending), false, channel);
    channel.close();
}

}  // namespace halvo::sidecar
