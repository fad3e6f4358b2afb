#pragma once
// Standard input, turned into command lines by a reader thread: an unbounded first-in first-out
// channel that the command loop waits on with a time-out.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace halvo::sidecar {

// Longest command line kept; a longer one is skipped to its line feed and reported instead.
inline constexpr std::size_t kLongestCommandLine = std::size_t(1) << 20;

class CommandChannel {
public:
    enum class Wait { line, too_long, timeout, closed, interrupted, display_lost };

    void send(std::string line);
    void send_too_long();
    void close();
    // The process was asked to end (a signal): every later wait says so at once, before any line.
    void interrupt();
    // The display server went away: every later wait says so at once, before anything else.
    void lose_display();
    // A line, or why there is none: the process was asked to end, the line was too long, the wait
    // ran out, or the channel is closed and empty.
    Wait receive(std::string& line, std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::optional<std::string>> lines_;  // none: a line past kLongestCommandLine
    bool closed_ = false;
    bool interrupted_ = false;
    bool display_lost_ = false;
};

// True when the bytes are valid UTF-8.
bool valid_utf8(std::string_view bytes);

// Reads file descriptor `fd` until its end or a line that is not UTF-8, sending each line without
// its line feed (and without a carriage return before it); then closes the channel. A line past
// kLongestCommandLine is dropped as it arrives and only its refusal is sent.
void read_command_lines(int fd, CommandChannel& channel);

}  // namespace halvo::sidecar
