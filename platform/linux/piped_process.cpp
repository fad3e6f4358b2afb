/*
 * Starts a child program with its three standard streams on pipes, and follows it until its exit
 * status is collected. The parent's pipe ends and the pid move together with the child object. The
 * exit code is kept once known, because the system hands it out only once and may reuse the pid
 * afterwards. A child that is let go of while still running is not killed, but a background thread
 * collects it.
 */
#include "common/signal_stack.hpp"
#include "platform/piped_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace halvo::platform {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Without this test, assigning a descriptor to itself would close it.
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

int UniqueFd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void UniqueFd::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// A write to a pipe may take only part of the bytes, so the loop goes on with the rest. An
// interrupted write is repeated; another failure returns its errno, with an unknown part already
// sent to the reader.
std::optional<int> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return std::nullopt;
}

namespace {

// Follows the shell's convention for a child ended by a signal: SIGKILL, number 9, gives 137.
int exit_code_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

}  // namespace

PipedChild::PipedChild(PipedChild&& other) noexcept
    : pid_(other.pid_), exit_code_(other.exit_code_), stdin_(std::move(other.stdin_)),
      stdout_(std::move(other.stdout_)), stderr_(std::move(other.stderr_)) {
    // The source must forget the pid, or its destructor would wait for a child that now belongs to
    // this object.
    other.pid_ = -1;
}

PipedChild& PipedChild::operator=(PipedChild&& other) noexcept {
    if (this != &other) {
        abandon();
        pid_ = other.pid_;
        exit_code_ = other.exit_code_;
        stdin_ = std::move(other.stdin_);
        stdout_ = std::move(other.stdout_);
        stderr_ = std::move(other.stderr_);
        other.pid_ = -1;
    }
    return *this;
}

PipedChild::~PipedChild() { abandon(); }

// Closes the pipes first, so that a child reading its input sees the end of it. The wait may last
// as long as the child does, hence the detached thread, which holds only a copy of the pid.
void PipedChild::abandon() {
    stdin_.reset();
    stdout_.reset();
    stderr_.reset();
    if (pid_ > 0 && !exit_code_) {
        common::start_thread([pid = pid_] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    pid_ = -1;
}

std::variant<PipedChild, int> PipedChild::start(const std::filesystem::path& program) {
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return errno;
    // Each pair is wrapped at once so that every early return closes it. On success the child's
    // ends close here too: while the parent held a write end, reading the child's output would
    // never reach its end.
    UniqueFd in_read(in[0]), in_write(in[1]);
    if (::pipe2(out, O_CLOEXEC) != 0) return errno;
    UniqueFd out_read(out[0]), out_write(out[1]);
    if (::pipe2(err, O_CLOEXEC) != 0) return errno;
    UniqueFd err_read(err[0]), err_write(err[1]);

    SpawnSetup setup;
    // The copies made by dup2 do not inherit close-on-exec, so these three survive into the
    // program.
    posix_spawn_file_actions_adddup2(&setup.actions, in_read.get(), 0);
    posix_spawn_file_actions_adddup2(&setup.actions, out_write.get(), 1);
    posix_spawn_file_actions_adddup2(&setup.actions, err_write.get(), 2);
    // Descriptors that libraries opened without close-on-exec must not leak into the child
    // either: a copy of another pipe's end would keep that pipe open.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    // The child would otherwise inherit the signals blocked in the calling thread.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    // Group 0 makes the child lead a new group numbered by its own pid, which terminate() relies
    // on.
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);

    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attributes, argv, environ);
    // posix_spawn returns the error number itself rather than setting errno.
    if (rc != 0) return rc;

    PipedChild child;
    child.pid_ = pid;
    child.stdin_ = std::move(in_write);
    child.stdout_ = std::move(out_read);
    child.stderr_ = std::move(err_read);
    return child;
}

ChildState PipedChild::poll() {
    // A collected child cannot be waited for again, so later calls answer from the kept code.
    if (exit_code_) return Exited{*exit_code_};
    if (pid_ <= 0) return QueryFailed{ECHILD};
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(pid_, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return QueryFailed{errno};
    if (got == 0) return StillRunning{};
    exit_code_ = exit_code_of(status);
    return Exited{*exit_code_};
}

void PipedChild::terminate() {
    if (pid_ <= 0 || exit_code_) return;
    // The whole group it leads: the processes it started itself (libobs's muxer) would otherwise
    // outlive it, holding their files open. Its pid is not collected yet, so the group is its.
    ::kill(-pid_, SIGKILL);
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(pid_, &status, 0);
    } while (got < 0 && errno == EINTR);
    // Also when the wait failed: the pid is not ours to signal any more.
    exit_code_ = got == pid_ ? exit_code_of(status) : -1;
}

}  // namespace halvo::platform
