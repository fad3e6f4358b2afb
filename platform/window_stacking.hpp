#pragma once
// How the desktop arranges our windows against the game's: whether a compositing manager runs
// (without one, a window's transparent pixels are drawn black), and whether the window manager
// stacked the game above one of ours.
#include <cstdint>
#include <optional>

namespace halvo::platform {

// Whether a compositing manager owns the screen's `_NET_WM_CM_S<screen>` selection, over the
// calling thread's connection; false without a display.
bool compositor_running();

struct Stacking {
    bool game_above = false;          // the game's top-level window is stacked above ours
    bool game_fullscreen = false;     // the game asks for full screen (_NET_WM_STATE_FULLSCREEN)
    bool transient_for_game = false;  // our window is marked transient for the game's window
};

// Where `window` stands against `game` now; nullopt while either is not viewable yet (the window
// manager has not placed it), when one is gone, or without a display.
std::optional<Stacking> stacking_against(std::uint64_t window, std::uint64_t game);

}  // namespace halvo::platform
