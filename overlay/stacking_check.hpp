#pragma once
// After the overlay shows over the game, a look at where the window manager stacked it: a game
// stacked above it hides it while the log would only say "overlays affichés".
#include <cstdint>
#include <optional>
#include <string>

#include "platform/window_stacking.hpp"

namespace halvo::overlay {

// The WARN written when the game ends up above the overlay, with the reasons known.
std::string stacking_warning(const platform::Stacking& s);

class StackingCheck {
public:
    // Called on every probing pass with whether the overlay is shown over this game window now;
    // a new showing (or another game window) asks for one check.
    void follow(bool shown_over_game, std::uint64_t game);
    // Whether the thread should look at the stacking on this pass, and for which game window.
    bool wanted() const { return pending_; }
    std::uint64_t game() const { return game_; }
    // What the thread saw (nullopt: not placed yet); the WARN to write, at most once per showing.
    // The window manager may still restack the window right after mapping it: the answer counts
    // on the second pass in a row that sees it placed.
    std::optional<std::string> seen(const std::optional<platform::Stacking>& stacking);

private:
    // Passes to wait for the window manager to place the window before giving up (about 10 s).
    static constexpr int kPatience = 40;
    bool shown_ = false;
    std::uint64_t game_ = 0;
    bool pending_ = false;
    int waited_ = 0;
    bool placed_once_ = false;
};

}  // namespace halvo::overlay
