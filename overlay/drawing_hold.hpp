#pragma once
// The overlay window's drawing held from the page's report of its rectangles until the control
// thread has applied them. The page reports a change before the engine draws it, but the control
// thread applies it a pass later: the engine's picture of the change would meanwhile be drawn with
// the window's old region and shape (a widget drawn over the loading sheet's picture, shown where
// the sheet was).
#include <cstdint>
#include <mutex>

#include "shell/app.hpp"

namespace halvo::overlay {

class DrawingHold {
public:
    // A report taken: the window keeps showing what it shows. Returns at once.
    void reported(shell::Window& overlay);
    // The reports taken so far; read before the control thread reads the rectangles.
    std::uint64_t reports() const;
    // The rectangles of `applied` reports have been given to the window: held no more, unless a
    // report came since.
    void applied(shell::Window& overlay, std::uint64_t applied);

private:
    mutable std::mutex mutex_;
    std::uint64_t reports_ = 0;
    bool held_ = false;
};

}  // namespace halvo::overlay
