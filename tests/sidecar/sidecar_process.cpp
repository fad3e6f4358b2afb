/*
 * Starts a program with its three standard streams on pipes and lets a test talk to it line by
 * line. The constructor spawns the child and hands its output pipes to reader threads, which run
 * read_loop and fill lines_ and err_ under mutex_. next_event takes lines from that queue, and
 * wait_event and wait_exit build deadlines on top. in_, pid_ and exit_code_ are used without the
 * lock, since the reader threads never touch them.
 */
#include "tests/sidecar/sidecar_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

extern char** environ;

namespace halvo::testkit {

std::string sidecar_program() { return std::string(HALVO_BINARY_DIR) + "/obs/bin/64bit/halvo-obs"; }

// SIGPIPE is ignored for the whole test process, so writing to a child that has ended makes
// send_raw throw instead of killing the test.
SidecarProcess::SidecarProcess(const std::string& program, const std::vector<std::string>& env, bool read_stderr) {
    ::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    // Close-on-exec keeps the parent's pipe ends out of the child; the dup2 copies on 0, 1 and 2
    // lose the flag. A child holding its own input's write end would never see end of input.
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC))
        throw std::runtime_error("pipe");
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) vars.emplace_back(*e);
    for (const auto& change : env) {
        std::string name = change.substr(0, change.find('='));
        // The '=' is part of the comparison: a change to "FOO" removes "FOO=1" but leaves
        // "FOOBAR=1".
        std::erase_if(vars, [&](const std::string& v) { return v.compare(0, name.size() + 1, name + "=") == 0; });
        if (change.find('=') != std::string::npos) vars.push_back(change);
    }
    std::vector<char*> envp;
    // These pointers lead into the strings of vars, so vars must not change from here until the
    // spawn.
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    // A group of its own, as the desktop program starts it: the kill that ends a test ends the
    // processes libobs started with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group 0 means the child's own pid becomes its group id, which is what lets kill(-pid_) reach
    // the whole group.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    int rc = posix_spawn(&pid_, path.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (rc != 0) throw std::runtime_error(std::string("spawn: ") + std::strerror(rc));
    in_ = in[1];
    out_thread_ = std::thread([this, fd = out[0]] { read_loop(fd, true); });
    if (read_stderr) err_thread_ = std::thread([this, fd = err[0]] { read_loop(fd, false); });
    else unread_err_ = err[0];
}

SidecarProcess::~SidecarProcess() {
    close_input();
    // Once exit_code_ is set the child has been collected and its pid may belong to another
    // process. Killing comes before the joins because read_loop ends only when every write end is
    // closed.
    if (!exit_code_ && pid_ > 0) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_thread_.joinable()) out_thread_.join();
    if (err_thread_.joinable()) err_thread_.join();
    if (unread_err_ >= 0) ::close(unread_err_);
}

void SidecarProcess::read_loop(int fd, bool is_stdout) {
    std::string pending;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::lock_guard lock(mutex_);
        if (!is_stdout) {
            err_.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        // A read can end mid-line: "a\nb" queues "a" and keeps "b", and a following "c\n"
        // completes "bc".
        for (std::size_t at; (at = pending.find('\n')) != std::string::npos;) {
            lines_.push_back(pending.substr(0, at));
            pending.erase(0, at + 1);
        }
        changed_.notify_all();
    }
    ::close(fd);
    std::lock_guard lock(mutex_);
    if (is_stdout) {
        // A last line without a line feed still counts as a line.
        if (!pending.empty()) lines_.push_back(pending);
        out_closed_ = true;
    }
    changed_.notify_all();
}

void SidecarProcess::send_raw(const std::string& bytes) {
    // After close_input this does nothing, without an error.
    if (in_ >= 0 && ::write(in_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("write to sidecar failed");
}

void SidecarProcess::close_input() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
}

void SidecarProcess::signal(int sig) {
    // Reaches the child alone, not its group.
    if (!exit_code_ && pid_ > 0) ::kill(pid_, sig);
}

std::optional<common::json> SidecarProcess::next_event(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Lines still queued are handed out even after the output has closed; none means either the
    // timeout or a drained, closed output.
    if (!changed_.wait_for(lock, timeout, [&] { return !lines_.empty() || out_closed_; }) || lines_.empty())
        return std::nullopt;
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    auto value = common::parse_json(line);
    // Text that is not JSON is returned wrapped, so a test sees it rather than losing it.
    if (!value) return common::json{{"unparsed", line}};
    return value;
}

std::optional<common::json> SidecarProcess::wait_event(const std::string& name, std::chrono::milliseconds timeout,
                                                       std::vector<common::json>* skipped) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Each skipped event uses up part of the one timeout, so a steady stream of other events
        // cannot prolong the wait.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        auto event = next_event(left);
        if (!event) return std::nullopt;
        if (event->value("event", "") == name) return event;
        if (skipped) skipped->push_back(*event);
    }
}

int SidecarProcess::wait_exit(std::chrono::milliseconds timeout) {
    // A collected child cannot be waited for twice, so later calls return the stored result.
    if (exit_code_) return *exit_code_;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // A death by signal follows the shell's convention: SIGKILL, 9, gives 137.
            exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            // Both pipes close with the process: everything it wrote is in hand after this.
            if (out_thread_.joinable()) out_thread_.join();
            if (err_thread_.joinable()) err_thread_.join();
            return *exit_code_;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            // The reader threads are not joined on this path; the destructor does that.
            exit_code_ = -1;
            return -1;
        }
        std::this_thread::sleep_for(20ms);
    }
}

std::string SidecarProcess::stderr_text() {
    // Returns a copy of what has arrived so far, complete only once wait_exit has joined the
    // reader.
    std::lock_guard lock(mutex_);
    return err_;
}

}  // namespace halvo::testkit
