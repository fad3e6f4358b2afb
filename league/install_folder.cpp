/*
 * Works out where the game's folder lies on the Linux side. The launcher's settings file, itself
 * found through wine_path, may name a folder; that one comes first, followed by the defaults, and
 * each is mapped into the Wine prefix. The environment and the settings file are read again on
 * each call, so a changed prefix or install shows at the next one.
 */
#include "league/install_folder.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "league/text.hpp"

namespace halvo::league {

namespace {

// The launcher writes this file; its location is fixed, not looked up in the environment.
constexpr std::string_view kLauncherSettings =
    R"(C:\ProgramData\Riot Games\Metadata\league_of_legends.live\league_of_legends.live.product_settings.yaml)";
constexpr std::string_view kInstallKey = "product_install_full_path:";
// The launcher's settings file holds a few short lines; anything far larger is not one.
constexpr std::size_t kLauncherSettingsLargest = 1 << 20;
constexpr std::string_view kDefaultFolders[] = {R"(C:\Riot Games\League of Legends)",
                                                R"(D:\Riot Games\League of Legends)"};

std::filesystem::path home_folder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    // Reached when HOME is unset or empty: the user database is asked, and "/" is the last resort.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::string_view trim_char(std::string_view s, char c) {
    while (!s.empty() && s.front() == c) s.remove_prefix(1);
    while (!s.empty() && s.back() == c) s.remove_suffix(1);
    return s;
}

// The launcher's folder: the first key line whose value is not empty once white space, then
// double quotes, then apostrophes are trimmed. The file is not parsed as YAML.
std::optional<std::string> launcher_folder() {
    const auto text = read_utf8_file(wine_path(kLauncherSettings), kLauncherSettingsLargest);
    if (!text) return std::nullopt;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // Without a further newline rest becomes empty, which ends the loop after this last line.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        line = trim_white_space(line);
        if (!line.starts_with(kInstallKey)) continue;
        auto value = trim_white_space(line.substr(kInstallKey.size()));
        // A line such as product_install_full_path: "D:/Games/LoL" yields D:/Games/LoL. An empty
        // value does not end the search; a later key line may still supply one.
        value = trim_char(trim_char(value, '"'), '\'');
        if (!value.empty()) return std::string(value);
    }
    return std::nullopt;
}

}  // namespace

std::filesystem::path wine_prefix() {
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix) return prefix;
    return home_folder() / ".wine";
}

std::filesystem::path wine_path(std::string_view windows_path) {
    std::string path(windows_path);
    for (auto& c : path) {
        if (c == '\\') c = '/';
    }
    // "C:" and "C:/x" have a drive; "C:x" does not and is returned with only its slashes changed.
    const bool has_drive = path.size() >= 2 && path[1] == ':' &&
                           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                           (path.size() == 2 || path[2] == '/');
    if (!has_drive) return path;
    // Setting bit 0x20 lowers an ASCII letter: "D" (0x44) becomes "d" (0x64), so "D:\Games" maps
    // to dosdevices/d:/Games.
    const char drive = static_cast<char>(path[0] | 0x20);
    std::filesystem::path root =
        drive == 'c' ? wine_prefix() / "drive_c" : wine_prefix() / "dosdevices" / std::string{drive, ':'};
    std::string_view rest = std::string_view(path).substr(2);
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    // rest must have lost its leading slashes by now: joining an absolute path with "/" would
    // replace root altogether.
    return rest.empty() ? root : root / rest;
}

std::vector<std::filesystem::path> install_folder_candidates() {
    std::vector<std::filesystem::path> out;
    if (auto folder = launcher_folder()) out.push_back(wine_path(*folder));
    for (const auto folder : kDefaultFolders) out.push_back(wine_path(folder));
    return out;
}

std::optional<std::filesystem::path> league_install_folder() {
    for (const auto& folder : install_folder_candidates()) {
        // With an error code, a folder that cannot be examined counts as absent instead of
        // throwing.
        std::error_code ec;
        if (std::filesystem::is_directory(folder, ec)) return folder;
    }
    return std::nullopt;
}

}  // namespace halvo::league
