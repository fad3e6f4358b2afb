#pragma once
// Start at log-in through an XDG autostart entry that runs this program with "--minimized".
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::shell {

class Autostart {
public:
    // entry: the .desktop file; program: the absolute path of the program to start.
    Autostart(std::filesystem::path entry, std::filesystem::path program, std::string name,
              std::vector<std::string> args);
    // $XDG_CONFIG_HOME/autostart (else ~/.config/autostart)/<identifier>.desktop, this program.
    static std::optional<Autostart> for_identifier(std::string_view identifier, std::string name,
                                                   std::vector<std::string> args);

    bool is_enabled() const;
    // Each returns the error text on failure.
    std::optional<std::string> enable() const;
    std::optional<std::string> disable() const;
    std::string entry_text() const;

private:
    std::filesystem::path entry_;
    std::filesystem::path program_;
    std::string name_;
    std::vector<std::string> args_;
};

// One argument quoted for a desktop entry's Exec key.
std::string desktop_exec_quote(std::string_view arg);

}  // namespace halvo::shell
