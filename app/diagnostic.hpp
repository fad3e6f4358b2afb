#pragma once
// The plain-text diagnostic report that the user copies from the update settings: version, system,
// League client, League folder, game and site probes, overlays, log folder and recent errors.
// It never shows the Riot ID or the client's password, and masks the user's home folder.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dispatcher.hpp"
#include "core/shared_state.hpp"
#include "core/client_state.hpp"
#include "overlay/overlay_control.hpp"

namespace halvo::app {

inline constexpr std::string_view kProfileMask = "%USERPROFILE%";

// The system's name, version and build as one text (used by the start line too).
std::string system_version_text();

// The web engine's version as the desktop framework runs it; "?" when it cannot tell.
std::string web_engine_version();

// Every occurrence of the home folder ($HOME, trailing "/" ignored) that is followed by "/" or
// ends the text becomes kProfileMask; "/home/ana" does not mask "/home/anabel". Unchanged when
// $HOME is unset, empty, relative or the root.
std::string mask_user_profile(std::string_view text);

// What the report says, gathered before it is written.
struct DiagnosticFacts {
    std::string version;
    std::string timestamp;
    std::string system;
    std::string web_engine;
    core::ClientState client;
    std::optional<std::filesystem::path> league_folder;
    bool game_available = false;
    std::optional<long long> site_millis;  // none: unreachable
    bool overlays_enabled = false;
    bool game_window_found = false;
    bool overlays_shown = false;
    std::optional<std::filesystem::path> log_folder;
    std::vector<std::string> recent_errors;
};

// The report's lines joined with "\n", French when `french`, every line masked.
std::string format_diagnostic(const DiagnosticFacts& facts, bool french);

// Runs the game probe (local client's 4 s) and the site probe (8 s), then writes the report.
std::string diagnostic_report(const core::Shared& shared, const overlay::OverlayControl& control, std::string_view lang);

// Diagnostic command: diagnostic.
void register_diagnostic_commands(core::Dispatcher& dispatcher);

}  // namespace halvo::app
