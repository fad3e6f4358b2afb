#pragma once
// A child program with its three standard streams piped to us (the recording sidecar). It gets no
// arguments, our environment and working folder, and no other descriptor of ours. It runs in a
// process group of its own, so a signal to our group (the end of the user's session) does not
// reach it: it then finishes its files when its input closes.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace halvo::platform {

// Owns one file descriptor; closes it when dropped.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release();
    void reset();

private:
    int fd_ = -1;
};

// Writes all of bytes; nothing or the system's error number.
std::optional<int> write_all(int fd, std::string_view bytes);

// Where the child stands, as far as a poll can tell.
struct StillRunning {};
struct Exited {
    int code;  // exit code, or 128 + the signal number that ended it
};
struct QueryFailed {
    int error_number;
};
using ChildState = std::variant<StillRunning, Exited, QueryFailed>;

class PipedChild {
public:
    PipedChild() = default;
    PipedChild(PipedChild&& other) noexcept;
    PipedChild& operator=(PipedChild&& other) noexcept;
    PipedChild(const PipedChild&) = delete;
    PipedChild& operator=(const PipedChild&) = delete;
    // A child that was never collected is collected in the background once it ends (its input
    // closes with us, which ends the sidecar); it is never signalled from here.
    ~PipedChild();

    // Starts program. Fails with the system's error number.
    static std::variant<PipedChild, int> start(const std::filesystem::path& program);

    int pid() const { return pid_; }
    // The pipes; each may be taken out once (the readers own the output ends).
    UniqueFd take_stdin() { return std::move(stdin_); }
    UniqueFd take_stdout() { return std::move(stdout_); }
    UniqueFd take_stderr() { return std::move(stderr_); }

    // Does not block. Once an exit was collected it is remembered: the pid may already belong to
    // another process, so it is never waited for or signalled again.
    ChildState poll();
    // Kills the child with the processes of its group and waits for it. Errors are ignored; does nothing after a collected exit.
    void terminate();
    // The collected exit code, if any.
    std::optional<int> exit_code() const { return exit_code_; }

private:
    void abandon();

    int pid_ = -1;
    std::optional<int> exit_code_;
    UniqueFd stdin_, stdout_, stderr_;
};

}  // namespace halvo::platform
