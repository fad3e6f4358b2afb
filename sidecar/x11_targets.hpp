#pragma once
// What the capture candidates point at on X11: the game window (found from the desktop
// program's "title:class:exe" selector) and the monitors by output name. libobs's X11 sources
// take a window id or a screen index, not those texts, so the sidecar resolves them here.
#include <optional>
#include <string>
#include <vector>

namespace halvo::sidecar {

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct WindowSelector {
    std::string title;
    std::string window_class;
    std::string executable;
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

// "title:class:exe" with ':' inside a part written "#3A".
WindowSelector parse_window_selector(const std::string& text);

// The X connection handed to libobs (opened once, kept for the life of the process).
void* open_libobs_display();

// The first viewable window whose title and class equal the selector's (an empty part matches
// any); the executable is not compared: under Wine the process is the Wine loader.
std::optional<FoundWindow> find_window(const WindowSelector& selector);

// Monitors in XRandR order; the whole screen when XRandR lists none.
std::vector<Monitor> list_monitors();

// Index in `monitors` of the one whose name is `name`, else of the one holding the centre of
// `rect`; 0 when nothing matches.
std::size_t monitor_index(const std::vector<Monitor>& monitors, const std::string& name);
std::size_t monitor_index_of(const std::vector<Monitor>& monitors, const ScreenRect& rect);

}  // namespace halvo::sidecar
