#pragma once
// The `overlay` and `sheet` windows drawn over the game, the marker file that lets them appear in
// screen captures, and the start of the overlay subsystem at the program's setup.
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "shell/app.hpp"

namespace halvo::overlay {

inline constexpr std::string_view kCapturesMarker = "overlays-dans-les-captures";

shell::WindowSpec overlay_window_spec();
shell::WindowSpec sheet_window_spec();

// The marker in the application's local data folder; nullopt when that folder is unknown.
std::optional<std::filesystem::path> captures_marker_path(shell::App& app);
// Anything at the marker's path (file or folder) counts; an unknown path or an error counts as absent.
bool captures_marker_exists(shell::App& app);
// Creates (true) or removes (false) the marker; takes effect at the next start of the program.
void set_overlay_in_captures(shell::App& app, bool value);

// On: the pointer goes through the window to what lies below; off: the window takes it.
void set_click_through(shell::Window& window, bool on);

// Starts a long-lived thread running `body`; never joined.
using ThreadStarter = std::function<void(std::function<void()> body)>;

// Creates the two windows (hidden) and, when both exist, starts the overlay control thread.
void start_overlay(shell::App& app);
// The same with the control thread started by `start_thread` (tests start none).
void start_overlay_with(shell::App& app, const ThreadStarter& start_thread);

}  // namespace halvo::overlay
