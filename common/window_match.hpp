#pragma once
// Which X window a window spec names. A spec is the text "title:class:executable" (a ':' inside a
// part written "#3A") that the desktop program hands to capture sources; the same rule finds the
// game for the overlay's probe and for recording.
//
// Under Wine an X window carries the Windows title, but both WM_CLASS fields hold the program's
// executable name ("League of Legends.exe"), never the Windows class, and the window's process is
// the Wine loader. So the title must match, and the class part or the executable part must equal
// either WM_CLASS field, letter case aside.
#include <optional>
#include <string>
#include <string_view>

namespace halvo::common {

inline constexpr std::string_view kGameWindowTitle = "League of Legends (TM) Client";
inline constexpr std::string_view kGameWindowClass = "RiotWindowClass";
inline constexpr std::string_view kGameExecutable = "League of Legends.exe";

struct WindowSelector {
    std::string title;
    std::string window_class;
    std::string executable;
};

// What an X window tells about itself.
struct WindowNames {
    std::string title;        // _NET_WM_NAME, else WM_NAME
    std::string wm_instance;  // WM_CLASS, first field
    std::string wm_class;     // WM_CLASS, second field
};

// nullopt for a spec that can name no window: an empty title, or neither a class nor an executable.
std::optional<WindowSelector> parse_window_selector(std::string_view text);
std::string window_selector_text(const WindowSelector& selector);

// The game's own spec: its title, its Windows class and its executable.
WindowSelector game_window_selector();

bool window_matches(const WindowSelector& selector, const WindowNames& window);

}  // namespace halvo::common
