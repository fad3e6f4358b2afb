#pragma once
// What the capture candidates point at on X11: the game window (found from the desktop
// program's "title:class:exe" selector) and the monitors by output name. libobs's X11 sources
// take a window id or a screen index, not those texts, so the sidecar resolves them here.
#include <optional>
#include <string>
#include <vector>

#include "common/window_match.hpp"

namespace halvo::sidecar {

using common::WindowSelector;

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct FoundWindow {
    unsigned long id = 0;
    std::string title;
    std::string window_class;
    ScreenRect rect;  // client area, in root coordinates
};

struct Monitor {
    std::string name;
    ScreenRect rect;
};

// The X connection handed to libobs (opened once, kept for the life of the process).
void* open_libobs_display();

// The first viewable window the selector names (common::window_matches).
std::optional<FoundWindow> find_window(const WindowSelector& selector);

// Monitors in XRandR order; the whole screen when XRandR lists none.
std::vector<Monitor> list_monitors();

// Index in `monitors` of the one whose name is `name`, else of the one holding the centre of
// `rect`; 0 when nothing matches.
std::size_t monitor_index(const std::vector<Monitor>& monitors, const std::string& name);
std::size_t monitor_index_of(const std::vector<Monitor>& monitors, const ScreenRect& rect);

}  // namespace halvo::sidecar
