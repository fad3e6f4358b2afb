#pragma once
// What the capture candidates point at on X11: the game window (found from the desktop
// program's "title:class:exe" selector) and the monitors by output name.
#include <optional>
#include <string>
#include <vector>

#include "common/window_match.hpp"

namespace halvo::sidecar {

using common::WindowSelector;

// The X connection handed to libobs (opened once, kept for the life of the process).
void* open_libobs_display();

// The first viewable window the selector names (common::window_matches), by its X id.
std::optional<unsigned long> find_window(const WindowSelector& selector);

// Monitor output names in XRandR order; one empty name for the whole screen when XRandR lists none.
std::vector<std::string> list_monitors();

// The output name the capture is given among `monitors` (list_monitors): `wanted` when a monitor
// has that name, else the first monitor's; "screen" for a screen without a monitor list.
std::string monitor_name(const std::vector<std::string>& monitors, const std::string& wanted);

}  // namespace halvo::sidecar
