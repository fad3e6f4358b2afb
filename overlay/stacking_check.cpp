/*
 * Asks for one look at the stacking per showing and words the warning. follow arms the check; seen
 * takes the answers until it disarms it.
 */
#include "overlay/stacking_check.hpp"

namespace halvo::overlay {

std::string stacking_warning(const platform::Stacking& s) {
    std::string text = "overlays affichés mais sous la fenêtre du jeu, invisibles";
    std::string reasons;
    if (s.game_fullscreen) reasons = "jeu en plein écran";
    if (!s.transient_for_game) {
        if (!reasons.empty()) reasons += ", ";
        reasons += "overlays non rattachés à la fenêtre du jeu";
    }
    if (!reasons.empty()) text += " (" + reasons + ")";
    return text;
}

void StackingCheck::follow(bool shown_over_game, std::uint64_t game) {
    if (shown_over_game && (!shown_ || game != game_)) {
        pending_ = true;
        waited_ = 0;
        placed_once_ = false;
    }
    if (!shown_over_game) pending_ = false;
    shown_ = shown_over_game;
    game_ = shown_over_game ? game : 0;
}

std::optional<std::string> StackingCheck::seen(const std::optional<platform::Stacking>& stacking) {
    if (!pending_) return std::nullopt;
    if (!stacking) {
        // A pass without an answer restarts the count of two and uses up patience: placed,
        // nullopt, placed, placed is decided on the fourth. waited_ goes back to 0 only in follow.
        placed_once_ = false;
        if (++waited_ >= kPatience) pending_ = false;
        return std::nullopt;
    }
    if (!placed_once_) {
        placed_once_ = true;
        return std::nullopt;
    }
    pending_ = false;
    if (!stacking->game_above) return std::nullopt;
    return stacking_warning(*stacking);
}

}  // namespace halvo::overlay
