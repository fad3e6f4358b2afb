#include "shell/successor.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "common/signal_stack.hpp"
#include "platform/program_launch.hpp"
#include "shell/single_instance.hpp"

extern char** environ;

namespace halvo::shell {

namespace fs = std::filesystem;

namespace {

// So that no zombie stays while this process lingers.
void reap_in_background(pid_t pid) {
    common::start_thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// Waits for the successor's byte on `ready`, its exit, or the limit; a successor that did not say
// it runs is killed and reaped. Returns why it failed.
std::optional<std::string> wait_until_running(pid_t pid, int ready, std::chrono::milliseconds limit) {
    const int exited = int(::syscall(SYS_pidfd_open, pid, 0));
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool running = false;
    bool timed_out = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        pollfd fds[2] = {{ready, POLLIN, 0}, {exited, POLLIN, 0}};
        const int r = ::poll(fds, exited >= 0 ? 2 : 1, int(left.count()) + 1);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) break;
        // What it wrote counts before its exit: it may say it runs and end at once after.
        if (fds[0].revents) {
            char byte = 0;
            ssize_t n;
            while ((n = ::read(ready, &byte, 1)) < 0 && errno == EINTR) {
            }
            running = n == 1;
            break;
        }
        if (fds[1].revents) break;
    }
    if (exited >= 0) ::close(exited);
    if (running) {
        reap_in_background(pid);
        return std::nullopt;
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timed_out) {
        return fmt::format("la nouvelle version ne s'est pas signalée en {} s ; arrêtée", limit.count() / 1000);
    }
    if (WIFEXITED(status)) {
        return fmt::format("la nouvelle version s'est arrêtée à son démarrage (code {})", WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return fmt::format("la nouvelle version s'est arrêtée à son démarrage (signal {})", WTERMSIG(status));
    }
    return std::string("la nouvelle version s'est arrêtée à son démarrage");
}

}  // namespace

std::optional<std::string> start_successor(const fs::path& program, const std::vector<std::string>& args,
                                           int instance_lock_fd, std::chrono::milliseconds ready_limit,
                                           std::string_view running_version) {
    std::vector<std::string> argv{program.string()};
    if (args.size() > 1) argv.insert(argv.end(), args.begin() + 1, args.end());
    std::vector<char*> argv_c;
    for (auto& a : argv) argv_c.push_back(a.data());
    argv_c.push_back(nullptr);

    // With the lock goes the write end of a pipe the new program says it runs on, and a process
    // descriptor of this program, which goes on finishing its work after the new one runs (a
    // system without them hands none: the new program then waits for nothing).
    int ready[2] = {-1, -1};
    if (instance_lock_fd >= 0 && ::pipe2(ready, O_CLOEXEC) != 0) return platform::os_error_text(errno);
    const int self = instance_lock_fd >= 0 ? int(::syscall(SYS_pidfd_open, ::getpid(), 0)) : -1;
    // They go to fixed descriptors of the new program, the only ones it inherits besides its
    // standard streams, chosen apart from the ones they come from; the environment says which.
    int targets[3] = {-1, -1, -1};
    for (int fd = 3, n = 0; n < 3; ++fd) {
        if (fd != instance_lock_fd && fd != ready[1] && fd != self) targets[n++] = fd;
    }
    std::vector<std::string> env;
    const std::string lock_variable = fmt::format("{}=", kInheritedLockVariable);
    const std::string ready_variable = fmt::format("{}=", kReadinessVariable);
    const std::string predecessor_variable = fmt::format("{}=", kPredecessorVariable);
    const std::string version_variable = fmt::format("{}=", kPredecessorVersionVariable);
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        if (entry.rfind(lock_variable, 0) != 0 && entry.rfind(ready_variable, 0) != 0 &&
            entry.rfind(predecessor_variable, 0) != 0 && entry.rfind(version_variable, 0) != 0)
            env.emplace_back(*e);
    }
    if (!running_version.empty()) env.push_back(fmt::format("{}{}", version_variable, running_version));
    if (instance_lock_fd >= 0) {
        env.push_back(fmt::format("{}{}", lock_variable, targets[0]));
        env.push_back(fmt::format("{}{}", ready_variable, targets[1]));
    }
    if (self >= 0) env.push_back(fmt::format("{}{}", predecessor_variable, targets[2]));
    std::vector<char*> env_c;
    for (auto& e : env) env_c.push_back(e.data());
    env_c.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Its standard error stays this one's, where the first start's went: what goes wrong in the
    // new program is read where it was before the update.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (instance_lock_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, instance_lock_fd, targets[0]);
        posix_spawn_file_actions_adddup2(&actions, ready[1], targets[1]);
    }
    if (self >= 0) posix_spawn_file_actions_adddup2(&actions, self, targets[2]);
    pid_t pid = 0;
    // glibc reports a program the system refuses to run (missing, not executable, on a noexec
    // mount, a missing interpreter) as the spawn's own failure: the child never ran.
    const int rc = ::posix_spawn(&pid, argv_c[0], &actions, nullptr, argv_c.data(), env_c.data());
    posix_spawn_file_actions_destroy(&actions);
    // Only the new program keeps the write end: its end closes the pipe.
    if (ready[1] >= 0) ::close(ready[1]);
    if (self >= 0) ::close(self);
    if (rc != 0) {
        if (ready[0] >= 0) ::close(ready[0]);
        return platform::os_error_text(rc);
    }
    if (ready[0] < 0) {
        reap_in_background(pid);
        return std::nullopt;
    }
    auto failed = wait_until_running(pid, ready[0], ready_limit);
    ::close(ready[0]);
    return failed;
}

}  // namespace halvo::shell
