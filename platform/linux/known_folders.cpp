/*
 * Works out the user's folders from the environment first, then from fixed places under the home
 * folder. The home folder comes from HOME or else the password database, and the other lookups
 * build on it. The Videos folder is read from the user's XDG configuration file.
 */
#include "platform/known_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace halvo::platform {

namespace {
std::optional<std::filesystem::path> env_path(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    std::filesystem::path p(v);
    // XDG variables must hold absolute paths; a relative one is treated as if it were unset.
    if (!p.is_absolute()) return std::nullopt;
    return p;
}

std::filesystem::path config_home() {
    if (auto p = env_path("XDG_CONFIG_HOME")) return *p;
    if (auto h = home_folder()) return *h / ".config";
    return {};
}
}  // namespace

std::optional<std::filesystem::path> home_folder() {
    if (auto p = env_path("HOME")) return p;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return std::filesystem::path(pw->pw_dir);
    return std::nullopt;
}

std::optional<std::filesystem::path> local_data_home() {
    if (auto p = env_path("XDG_DATA_HOME")) return p;
    if (auto h = home_folder()) return *h / ".local" / "share";
    return std::nullopt;
}

std::optional<std::filesystem::path> videos_folder() {
    const auto home = home_folder();
    std::ifstream in(config_home() / "user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_VIDEOS_DIR=";
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // With home /home/u, the line XDG_VIDEOS_DIR="$HOME/Films" loses its quotes, then its
        // first five characters are replaced, giving /home/u/Films.
        if (value.rfind("$HOME", 0) == 0) {
            if (!home) return std::nullopt;
            value = home->string() + value.substr(5);
        }
        std::filesystem::path p(value);
        // A Videos entry that is the home folder itself means "disabled" to XDG tools.
        if (p.is_absolute() && (!home || p != *home)) return p;
    }
    // Reached when the configuration is missing or has no usable entry.
    if (home) return *home / "Videos";
    return std::nullopt;
}

}  // namespace halvo::platform
