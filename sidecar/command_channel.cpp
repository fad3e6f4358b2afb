/*
 * Cuts a byte stream into command lines and hands them to a waiting thread through one queue. The
 * reading loop gathers bytes until a line feed, checks the line and queues it; the receiver takes
 * lines in arrival order. One mutex guards the queue and the flags, and every change wakes the
 * waiters. The flags are never cleared, so an end, once reported, stays so.
 */
#include "sidecar/command_channel.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "sidecar/obs_api.hpp"

namespace halvo::sidecar {

void CommandChannel::send(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
    changed_.notify_all();
}

void CommandChannel::send_too_long() {
    std::lock_guard lock(mutex_);
    // An empty optional keeps the refused line's place among the others, so refusals come out in
    // order.
    lines_.emplace_back();
    changed_.notify_all();
}

void CommandChannel::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

void CommandChannel::interrupt() {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
    changed_.notify_all();
}

void CommandChannel::lose_display() {
    std::lock_guard lock(mutex_);
    display_lost_ = true;
    changed_.notify_all();
}

CommandChannel::Wait CommandChannel::receive(std::string& line, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [&] { return !lines_.empty() || closed_ || interrupted_ || display_lost_; }))
        return Wait::timeout;
    // The order of these tests is the priority: a lost display or an interrupt passes over queued
    // lines, while a closed channel still gives out what it holds first.
    if (display_lost_) return Wait::display_lost;
    if (interrupted_) return Wait::interrupted;
    if (lines_.empty()) return Wait::closed;
    auto front = std::move(lines_.front());
    lines_.pop_front();
    if (!front) return Wait::too_long;
    line = std::move(*front);
    return Wait::line;
}

bool valid_utf8(std::string_view bytes) { return utf8_lossy(bytes) == bytes; }

namespace {
// False when the line ends the reading (not UTF-8).
bool send_line(std::string line, bool had_line_feed, CommandChannel& channel) {
    if (!valid_utf8(line)) return false;
    // Removes one carriage return at most: "a\r\r\n" arrives as "a\r".
    if (had_line_feed && !line.empty() && line.back() == '\r') line.pop_back();
    channel.send(std::move(line));
    return true;
}
}  // namespace

void read_command_lines(int fd, CommandChannel& channel) {
    std::string pending;
    bool too_long = false;  // the current line passed the limit: its bytes are dropped
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Only the new bytes are searched, so a long line costs its length once.
        for (const char *from = buffer, *end = buffer + n; from < end;) {
            const char* feed = static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
            const char* stop = feed ? feed : end;
            const auto length = static_cast<std::size_t>(stop - from);
            // Tested before appending, so pending never passes the limit: 1048570 bytes held and 7
            // more make 1048577, one too many.
            if (!too_long && pending.size() + length > kLongestCommandLine) {
                too_long = true;
                // Swapping with a temporary frees the memory, which clear() may keep.
                std::string().swap(pending);
            }
            if (!too_long) pending.append(from, length);
            if (!feed) break;
            from = feed + 1;
            if (too_long) {
                channel.send_too_long();
                too_long = false;
            } else if (!send_line(std::exchange(pending, std::string()), true, channel)) {
                channel.close();
                return;
            }
        }
    }
    // A last line without a line feed is still a command.
    if (too_long) channel.send_too_long();
    else if (!pending.empty()) send_line(std::move(pending), false, channel);
    channel.close();
}

}  // namespace halvo::sidecar
