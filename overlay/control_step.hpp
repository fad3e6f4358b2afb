#pragma once
// One pass of the overlay control thread as a plain function: the thread gathers what the
// desktop looks like (probe, keys, cursor, monitors), calls it, and applies what it answers
// (placements, click-through, events, log lines).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/json.hpp"
#include "overlay/overlay_control.hpp"
#include "platform/cursor.hpp"
#include "platform/game_window.hpp"
#include "platform/keyboard.hpp"
#include "platform/monitors.hpp"

namespace halvo::overlay {

inline constexpr std::uint32_t kVkX = 0x58;
inline constexpr std::uint32_t kVkP = 0x50;
inline constexpr std::uint32_t kProbeEveryPasses = 5;

// Payload of `overlay-state`, members in the order the pages receive them.
struct OverlayState {
    bool visible = false;
    bool tab = false;
    bool key = false;
    bool preview = false;
    bool panel = false;
    bool sheet = false;
    bool edit = false;
    std::int32_t over = 0;
    std::string mode;
    bool operator==(const OverlayState&) const = default;
};

// Payload of `sheet-state`.
struct SheetState {
    bool visible = false;
    bool game = false;
    bool other = false;
    bool operator==(const SheetState&) const = default;
};

// Whether the overlay takes the pointer over its whole window: in placement mode and while a
// widget is dragged, which only the page ends.
bool takes_whole_window(const OverlayControl& control);
// The overlay's page is gone (its web process ended, or another load began) and can end neither:
// both end here, the window takes the pointer over the widgets' rectangles alone again, and the
// control thread is woken to set that at once.
void end_page_holds(OverlayControl& control);

common::ordered_json overlay_state_json(const OverlayState& s);
common::ordered_json sheet_state_json(const SheetState& s);

struct OtherMonitor {
    bool found = false;
    platform::ScreenRect rect;
};

// Where the sheet goes on the first monitor that does not hold the game's centre.
OtherMonitor other_monitor_rect(const std::optional<std::vector<platform::MonitorInfo>>& monitors,
                                const platform::GameWindow& game);
// Where the sheet goes over the game itself.
platform::ScreenRect sheet_over_game(const platform::GameWindow& game);

// What the thread gathers on the passes that probe.
struct ProbeInputs {
    std::optional<platform::GameWindow> game;
    std::optional<std::vector<platform::MonitorInfo>> monitors;
    // The monitor of the `main` window (primary when it has none); only looked up during a preview.
    std::optional<platform::ScreenRect> preview_monitor;
    bool overlay_visible = false;
    bool sheet_visible = false;
};

// What the thread gathers on every pass.
struct PassInputs {
    std::uint64_t foreground = 0;
    std::optional<platform::KeyStates> keys;  // nullopt: no key counts as held
    std::optional<platform::ScreenPoint> cursor;
};

// The foreground window and the cursor count only while the overlay has a mode (over the game or
// for a preview); the keys also while a game window exists, so that a key already held when the
// overlay comes is not taken for a press. A pass without them runs as if no key were held and the
// cursor were unknown, which then answers the same.
struct InputNeeds {
    bool all = false;   // foreground window, keys and cursor
    bool keys = false;  // the keys at least
};

struct WindowAction {
    enum Kind { Keep, Place, Hide } kind = Keep;
    platform::ScreenRect rect;  // for Place
};

struct LogLine {
    std::string level;
    std::string text;
};

struct PassOutput {
    // The window both are transient for, set before any placement: the game's window over the
    // game, 0 (none) for a preview on the desktop.
    std::optional<std::uint64_t> transient_for;
    WindowAction overlay_guard;  // a window shown or hidden behind the thread's back, corrected
    WindowAction sheet_guard;
    WindowAction overlay;
    WindowAction sheet;
    std::optional<SheetState> sheet_state;      // emit `sheet-state`
    std::optional<OverlayState> overlay_state;  // emit `overlay-state`
    std::vector<LogLine> logs;
};

// The start of a pass: the preview and the enabled flag, read once, and whether to probe.
struct PassStart {
    std::optional<Preview> preview;
    bool preview_active = false;
    bool enabled = false;
    bool probe = false;
};

class ControlStep {
public:
    ControlStep(std::uint64_t overlay_handle, std::uint64_t sheet_handle, bool sheet_exists)
        : overlay_handle_(overlay_handle), sheet_handle_(sheet_handle), sheet_exists_(sheet_exists) {}

    // `look`: this pass looks at the desktop whatever the count of passes says.
    PassStart begin(OverlayControl& control, std::chrono::steady_clock::time_point now, bool look = false);
    PassOutput finish(OverlayControl& control, const PassStart& start, const std::optional<ProbeInputs>& probe,
                      const PassInputs& inputs);
    // Which of the pass's inputs can change what it answers (see InputNeeds).
    InputNeeds needs_inputs(const PassStart& start, const std::optional<ProbeInputs>& probe) const;
    // Whether the pointer's place can change what the last pass answered: a rectangle of the
    // page's to hover, over the game. Without one, the pass answers the same with the pointer
    // unknown, and the thread need not follow it. Clicks need no following: the overlay's input
    // region (overlay_input_region) lets the server route them.
    bool needs_pointer(OverlayControl& control) const;

    // The passes until the next look at the desktop would answer nothing: no game window at the
    // last look, no preview, neither window placed. The thread may wait for that look (or for a
    // command) instead of running them.
    bool idle() const { return !probe_ && nothing_shown(); }
    // The same with a game window at the last look (covered, minimised, or the overlay off): the
    // passes until the next look answer nothing either, and that look only what a change of the
    // desktop or a command makes it answer.
    bool nothing_shown() const { return !mode_ && !last_preview_active_ && !overlay_.placed && !sheet_.placed; }

    // The backend may give the windows' handles only once they are realised.
    void set_handles(std::uint64_t overlay_handle, std::uint64_t sheet_handle) {
        overlay_handle_ = overlay_handle;
        sheet_handle_ = sheet_handle;
    }

    // The mode as last chosen ("game", "loading"), for tests.
    const std::optional<std::string>& mode() const { return mode_; }

private:
    struct Placed {
        bool placed = false;
        platform::ScreenRect rect;
    };
    static WindowAction place(Placed& window, bool wanted, const platform::ScreenRect& rect);
    static std::optional<std::pair<std::string, platform::ScreenRect>> choose_mode(const PassStart& start,
                                                                                   const ProbeInputs& probe);

    std::uint64_t overlay_handle_;
    std::uint64_t sheet_handle_;
    bool sheet_exists_;

    std::uint32_t counter_ = 0;
    bool last_preview_active_ = false;
    std::optional<platform::GameWindow> probe_;
    std::optional<std::vector<platform::MonitorInfo>> monitors_;
    OtherMonitor other_;
    std::optional<std::string> mode_;
    platform::ScreenRect wanted_;
    Placed overlay_;
    Placed sheet_;
    std::uint64_t transient_ = 0;  // the windows are created transient for nothing
    bool x_down_ = false;
    bool p_down_ = false;
    OverlayState last_overlay_state_;
    SheetState last_sheet_state_;
};

}  // namespace halvo::overlay
