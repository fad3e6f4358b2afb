#include "shell/opener.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cstring>
#include <thread>
#include <vector>

#include <fmt/format.h>

extern char** environ;

namespace halvo::shell {

bool opener_accepts(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme;
    for (char c : url.substr(0, colon)) scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    const std::string_view rest = url.substr(colon + 1);
    if (rest.empty()) return false;
    // Control characters have no place in an address and could confuse the handler.
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    if (scheme == "http" || scheme == "https") return rest.substr(0, 2) == "//" && rest.size() > 2;
    return scheme == "mailto" || scheme == "tel";
}

std::optional<std::string> open_url(std::string_view url) {
    if (!opener_accepts(url)) return fmt::format("adresse refusée : {}", url);
    // "--" is not understood by xdg-open; an address never starts with "-" once its scheme passed.
    std::string address(url);
    std::vector<char*> argv{const_cast<char*>("xdg-open"), address.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return fmt::format("{} (os error {})", std::strerror(rc), rc);
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return std::nullopt;
}

}  // namespace halvo::shell
