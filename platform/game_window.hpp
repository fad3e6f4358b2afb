#pragma once
// Finds the game's window, where its client area lies on the screen, and whether the game is
// really in front of the user.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string_view>

#include "common/wake_signal.hpp"
#include "common/window_match.hpp"
#include "platform/monitors.hpp"

namespace halvo::platform {

using common::kGameWindowClass;
using common::kGameWindowTitle;

// Smallest client area taken for a usable game picture.
inline constexpr std::int32_t kGameMinWidth = 320;
inline constexpr std::int32_t kGameMinHeight = 180;

struct GameWindow {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint64_t window = 0;
    bool on_screen = false;  // in front: foreground, or uncovered at 3 of 5 sample points
    bool visible = false;    // mapped; says nothing about being covered
    bool operator==(const GameWindow&) const = default;
};

// The window-manager queries the probe is made of. Window ids are X11 ids, 0 for none.
class DesktopWindows {
public:
    virtual ~DesktopWindows() = default;
    // Takes in every change the desktop made so far; the answers below may be kept from the last
    // call on. Called once at the start of each probe.
    virtual void take_changes() {}
    // Whether the server has reported no change of the windows since the last take_changes, so
    // that every answer kept since still holds. Asks the server nothing: reads only what it has
    // already sent. False where the answers are not all kept (no window manager's client list).
    virtual bool unchanged() { return false; }
    // First top-level client window whose names `wanted` accepts, 0 for none.
    virtual std::uint64_t find_window(const std::function<bool(const common::WindowNames&)>& wanted) = 0;
    virtual bool is_minimised(std::uint64_t window) = 0;
    // The client area on the screen; nullopt when it cannot be read.
    virtual std::optional<ScreenRect> client_rect(std::uint64_t window) = 0;
    virtual std::uint64_t foreground_window() = 0;
    // The top-level window that the user sees at this screen point, 0 for none.
    virtual std::uint64_t top_level_at(std::int32_t x, std::int32_t y) = 0;
    // The top-level window holding this window (itself when it is one), 0 when unknown.
    virtual std::uint64_t top_level_of(std::uint64_t window) = 0;
    virtual bool is_visible(std::uint64_t window) = 0;
};

// The game window, or nullopt when none exists. `overlay` and `sheet` are the program's own
// windows (0 when not given): they count as part of the game in the in-front test.
std::optional<GameWindow> probe_game_window(DesktopWindows& desk, std::uint64_t overlay = 0, std::uint64_t sheet = 0);
// The same over the calling thread's own display connection; nullopt without a display.
std::optional<GameWindow> probe_game_window(std::uint64_t overlay = 0, std::uint64_t sheet = 0);

// The same for a thread that looks again and again: while its last look found no game window and
// the desktop has reported no change since, it answers none at once, without a round trip to the
// server. A window that appears is found at the first look after the server has told of it.
std::optional<GameWindow> look_for_game_window(std::uint64_t overlay = 0, std::uint64_t sheet = 0);

// Waits until the server tells the calling thread's connection of a change of the desktop, `wake`
// is notified or `stop` is requested. Returns at once when changes wait to be taken in already,
// or when nothing would tell of one (no display, no window manager's client list): the caller
// then looks at its own pace.
void wait_for_desktop_change(common::WakeSignal& wake, std::stop_token stop = {});
// The same for a thread that also waits for something of its own: it ends too when `also` has
// something to read (-1 for nothing) or after `limit`. It waits without a window manager's client
// list as well: the server's reports on the connection still tell of a new foreground window.
void wait_for_desktop_change(common::WakeSignal& wake, std::chrono::milliseconds limit, int also,
                             std::stop_token stop = {});
// The same beside up to three descriptors of its own (negative ones are left out).
void wait_for_desktop_change(common::WakeSignal& wake, std::chrono::milliseconds limit, std::span<const int> also,
                             std::stop_token stop = {});

// The calling thread's window queries; nullptr without a display. Not to be shared across threads.
DesktopWindows* thread_desktop_windows();
// For a thread that stops looking at the desktop for a long while: its connection is told of no
// window any more (an unread connection keeps every event the server sends it). The next call
// above starts again from nothing.
void release_thread_desktop_windows();

}  // namespace halvo::platform
