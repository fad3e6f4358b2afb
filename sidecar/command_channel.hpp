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

class CommandChannel {
public:
    enum class Wait { line, timeout, closed };

    void send(std::string line);
    void close();
    // A line, or why there is none: the wait ran out, or the channel is closed and empty.
    Wait receive(std::string& line, std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> lines_;
    bool closed_ = false;
};

// True when the bytes are valid UTF-8.
bool valid_utf8(std::string_view bytes);

// Reads file descriptor `fd` until its end or a line that is not UTF-8, sending each line without
// its line feed (and without a carriage return before it); then closes the channel.
void read_command_lines(int fd, CommandChannel& channel);

}  // namespace halvo::sidecar
