#include "platform/file_opener.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>
#include <fcntl.h>

#include <fmt/format.h>

extern char** environ;

namespace halvo::platform {

namespace {

std::string file_uri(const std::filesystem::path& p) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : p.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// Starts a program with an argument vector (never through a shell); returns its exit status,
// or -errno when it could not be started. wait=false: do not wait, 0 on success.
int run_program(const std::vector<std::string>& argv, bool wait) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -rc;
    if (!wait) {
        // Reap in the background so no zombie stays behind.
        std::thread([pid] {
            int status = 0;
            waitpid(pid, &status, 0);
        }).detach();
        return 0;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -errno;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

std::string system_error(int negative_errno) {
    const int e = -negative_errno;
    return fmt::format("{} (os error {})", std::strerror(e), e);
}

}  // namespace

std::optional<std::string> open_folder(const std::filesystem::path& folder) {
    const int rc = run_program({"xdg-open", folder.string()}, false);
    if (rc < 0) return system_error(rc);
    return std::nullopt;
}

std::optional<std::string> reveal_file(const std::filesystem::path& file) {
    // The file manager's D-Bus interface selects the file; without one, open its folder.
    const int rc = run_program({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.FileManager1",
                                "--type=method_call", "/org/freedesktop/FileManager1",
                                "org.freedesktop.FileManager1.ShowItems", "array:string:" + file_uri(file), "string:"},
                               true);
    if (rc == 0) return std::nullopt;
    return open_folder(file.parent_path());
}

}  // namespace halvo::platform
