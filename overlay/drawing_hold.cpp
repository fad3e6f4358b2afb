#include "overlay/drawing_hold.hpp"

namespace halvo::overlay {

void DrawingHold::reported(shell::Window& overlay) {
    bool hold = false;
    {
        std::lock_guard lock(mutex_);
        ++reports_;
        hold = !held_;
        held_ = true;
    }
    // The window counts holds: a release decided before this hold but carried out after it leaves
    // this one in place.
    if (hold) overlay.hold_drawing(true);
}

std::uint64_t DrawingHold::reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
}

void DrawingHold::applied(shell::Window& overlay, std::uint64_t applied) {
    {
        std::lock_guard lock(mutex_);
        if (!held_ || applied != reports_) return;
        held_ = false;
    }
    overlay.hold_drawing(false);
}

}  // namespace halvo::overlay
