/*
 * Turns start at log-in on and off by writing or deleting one desktop entry, and that file on disk
 * is the only record of the setting. for_identifier works out where the entry belongs and which
 * program is running, enable writes the text entry_text builds, and disable removes the file.
 * Nothing is cached, so a change made outside the program shows at the next is_enabled.
 */
#include "shell/autostart.hpp"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>

#include <fmt/format.h>

namespace halvo::shell {

namespace fs = std::filesystem;

// Quotes are added when the argument is empty or holds a character outside the plain set, so an
// empty argument still counts as one. For example, a b$c becomes "a b\$c" and 50% becomes "50%%".
std::string desktop_exec_quote(std::string_view arg) {
    bool plain = !arg.empty();
    for (char c : arg) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '-' || c == '_' || c == '.' || c == '+' ||
              c == '=' || c == ',' || c == ':')) {
            plain = false;
        }
    }
    std::string out;
    if (!plain) out.push_back('"');
    for (char c : arg) {
        // Field codes start with "%"; inside quotes, these four need a backslash.
        if (c == '%') {
            out += "%%";
            continue;
        }
        if (!plain && (c == '"' || c == '`' || c == '$' || c == '\\')) out.push_back('\\');
        out.push_back(c);
    }
    if (!plain) out.push_back('"');
    return out;
}

Autostart::Autostart(fs::path entry, fs::path program, std::string name, std::vector<std::string> args)
    : entry_(std::move(entry)), program_(std::move(program)), name_(std::move(name)), args_(std::move(args)) {}

std::optional<Autostart> Autostart::for_identifier(std::string_view identifier, std::string name,
                                                   std::vector<std::string> args) {
    fs::path config;
    // A relative XDG_CONFIG_HOME is ignored, as the XDG specification asks, and HOME is tried
    // next; with neither usable the result is nullopt.
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x && fs::path(x).is_absolute()) {
        config = x;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        config = fs::path(home) / ".config";
    } else {
        return std::nullopt;
    }
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return Autostart(config / "autostart" / (std::string(identifier) + ".desktop"), exe, std::move(name),
                     std::move(args));
}

bool Autostart::is_enabled() const {
    std::error_code ec;
    // With ec passed, a path that cannot be examined counts as disabled instead of throwing.
    return fs::is_regular_file(entry_, ec);
}

std::string Autostart::entry_text() const {
    std::string exec = desktop_exec_quote(program_.string());
    for (const auto& a : args_) exec += " " + desktop_exec_quote(a);
    std::string name;
    // The format holds one key per line, so a line break would end the Name value early; it
    // becomes a space.
    for (char c : name_) name.push_back(c == '\n' || c == '\r' ? ' ' : c);
    return fmt::format("[Desktop Entry]\nType=Application\nVersion=1.0\nName={}\nExec={}\nTerminal=false\n"
                       "X-GNOME-Autostart-enabled=true\n",
                       name, exec);
}

std::optional<std::string> Autostart::enable() const {
    std::error_code ec;
    // An existing directory is no error here, so enabling twice just replaces the entry.
    fs::create_directories(entry_.parent_path(), ec);
    if (ec) return ec.message();
    // Written beside and renamed, so a reader never sees half an entry.
    const fs::path tmp = entry_.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << entry_text();
        if (!out) return fmt::format("écriture impossible : {}", tmp.string());
    }
    fs::rename(tmp, entry_, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return ec.message();
    }
    return std::nullopt;
}

std::optional<std::string> Autostart::disable() const {
    std::error_code ec;
    // Removing an absent file sets no error, so disabling twice succeeds.
    fs::remove(entry_, ec);
    if (ec) return ec.message();
    return std::nullopt;
}

}  // namespace halvo::shell
