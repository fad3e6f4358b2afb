/*
 * Starts programs found through PATH, with their standard streams on /dev/null, and collects their
 * exit status either in the caller or on a detached thread. Results share one int: negative values
 * are -errno, so a missing program can give -2 (ENOENT), while 0 and above are exit statuses or
 * plain success.
 */
#include "common/signal_stack.hpp"
#include "platform/program_launch.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include <fmt/format.h>

extern char** environ;

namespace halvo::platform {

namespace {

// The started program's id, or -errno.
pid_t spawn(const std::vector<std::string>& argv) {
    if (argv.empty()) return -EINVAL;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The spawn call returns a positive error number; negating it keeps it apart from a pid.
    return rc != 0 ? -rc : pid;
}

// A program ended by a signal counts as status 1, and a failed wait as -errno.
int exit_status_of(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -errno;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int launch_program(const std::vector<std::string>& argv, bool wait) {
    if (wait) {
        const pid_t pid = spawn(argv);
        return pid < 0 ? pid : exit_status_of(pid);
    }
    return launch_program_then(argv, {});
}

// on_exit runs on the background thread, not the caller's, and only if the program was started;
// whatever it captures must outlive the caller.
int launch_program_then(const std::vector<std::string>& argv, std::function<void(int exit_status)> on_exit) {
    const pid_t pid = spawn(argv);
    if (pid < 0) return pid;
    // Reaped in the background so no zombie stays behind and no caller waits.
    common::start_thread([pid, on_exit = std::move(on_exit)] {
        const int status = exit_status_of(pid);
        if (on_exit) on_exit(status);
    }).detach();
    return 0;
}

std::string os_error_text(int error_number) {
    return fmt::format("{} (os error {})", std::strerror(error_number), error_number);
}

}  // namespace halvo::platform
