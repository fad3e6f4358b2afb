#pragma once
// The overlay state shared by the overlay commands, the control thread and the scoreboard watcher.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/wake_signal.hpp"

namespace halvo::overlay {

// Sent to the overlay page with the count of its rectangle reports the window's regions now follow:
// a part the page stops drawing after that leaves shown what it drew with it.
inline constexpr const char* kRectsSetEvent = "overlay-rects-set";

struct HotRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool contains(std::int64_t px, std::int64_t py) const {
        return width > 0 && height > 0 && left <= px && px < std::int64_t(left) + width && top <= py &&
               py < std::int64_t(top) + height;
    }
    bool operator==(const HotRect&) const = default;
};

struct Preview {
    std::chrono::steady_clock::time_point until;
    std::string context;  // "loading" or "game"
};

struct GameRect {
    std::uint32_t valid = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const GameRect&) const = default;
};

struct OverlayControl {
    std::mutex hot_rects_mutex;
    std::vector<HotRect> hot_rects;
    std::mutex watch_rects_mutex;
    std::vector<HotRect> watch_rects;
    std::mutex drawn_rects_mutex;
    std::vector<HotRect> drawn_rects;  // where the page draws: the overlay's shape without a compositor
    // How many reports of the three lists the page has made: counted once all three are stored, and
    // told back in `overlay-rects-set` once the window's regions are set from them (or a later one).
    std::atomic<std::uint64_t> rects_told{0};
    std::mutex preview_mutex;
    std::optional<Preview> preview;
    std::atomic<std::uint64_t> game_window{0};  // native handle, 0 when none
    std::mutex game_rect_mutex;
    GameRect game_rect;
    std::atomic<std::uint32_t> hotkey{0};
    std::atomic<bool> enabled{false};
    std::atomic<bool> tab_toggles{false};
    std::atomic<bool> tab_open{false};
    std::atomic<bool> playing{false};
    std::atomic<bool> game_found{false};
    std::atomic<bool> shown{false};
    std::atomic<bool> in_game{false};
    std::atomic<bool> tab_state{false};
    std::atomic<bool> no_screen_check{false};
    std::atomic<bool> scoreboard_seen{false};
    std::atomic<bool> panel{false};
    std::atomic<bool> sheet{false};
    std::atomic<bool> sheet_on_game_screen{false};
    std::atomic<bool> edit{false};
    std::atomic<bool> grab{false};
    // The last `overlay-state` and `sheet-state` payloads sent (empty before the first): a page that
    // starts listening after a change asks for them instead of waiting for the next one.
    std::mutex sent_states_mutex;
    std::string sent_overlay_state;
    std::string sent_sheet_state;
    // Wakes the control thread out of the wait it takes while there is no game window and no
    // preview: a command's change counts at once.
    common::WakeSignal wake;
    // Wakes the scoreboard watcher, which has nothing to do until a live game is shown.
    common::WakeSignal game_shown;
    // Wakes the scoreboard watcher during a game when a flag it reads may have changed: between
    // two screen checks it otherwise sleeps until a key or a new foreground window.
    common::WakeSignal watcher_flags;
};

// Publishes whether a live game is shown, waking the scoreboard watcher when one starts to be.
inline void set_in_game(OverlayControl& control, bool in_game) {
    const bool was = control.in_game.exchange(in_game);
    if (was == in_game) return;
    if (in_game) control.game_shown.notify();
    control.watcher_flags.notify();
}

// Flips a flag that a command may write at the same moment, without losing either change.
inline void flip_flag(std::atomic<bool>& flag) {
    bool current = flag.load();
    while (!flag.compare_exchange_weak(current, !current)) {
    }
}

// Whether a cursor point relative to the overlay lies in one of the rectangles; the index of the
// first that holds it, -1 for none.
std::int32_t first_containing(const std::vector<HotRect>& rects, std::int64_t px, std::int64_t py);

}  // namespace halvo::overlay
