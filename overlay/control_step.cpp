/*
 * Decides, pass by pass, where the overlay and the player sheet belong, what the keys toggle and
 * which states the pages must be told. A pass calls begin, gathers what needs_inputs and
 * needs_pointer ask for, then calls finish, which returns actions and touches no window itself.
 * The object keeps the last probe, the mode and a record of both windows, so passes without a
 * probe work from the previous look and unchanged results are not repeated.
 */
#include "overlay/control_step.hpp"

#include <algorithm>

namespace halvo::overlay {

using platform::GameWindow;
using platform::ScreenRect;

namespace {

// The sheet page is designed at 1560 x 800; both placements keep that ratio unless a margin cuts it.
constexpr std::int64_t kSheetWidth = 1560;
constexpr std::int64_t kSheetHeight = 800;

std::int32_t to_i32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

std::int32_t first_containing(const std::vector<HotRect>& rects, std::int64_t px, std::int64_t py) {
    for (std::size_t i = 0; i < rects.size(); ++i) {
        if (rects[i].contains(px, py)) return static_cast<std::int32_t>(i);
    }
    return -1;
}

bool takes_whole_window(const OverlayControl& control) { return control.edit.load() || control.grab.load(); }

void end_page_holds(OverlayControl& control) {
    control.edit = false;
    control.grab = false;
    control.wake.notify();
}

common::ordered_json overlay_state_json(const OverlayState& s) {
    common::ordered_json j;
    j["visible"] = s.visible;
    j["tab"] = s.tab;
    j["key"] = s.key;
    j["preview"] = s.preview;
    j["panel"] = s.panel;
    j["sheet"] = s.sheet;
    j["edit"] = s.edit;
    j["over"] = s.over;
    j["mode"] = s.mode;
    return j;
}

common::ordered_json sheet_state_json(const SheetState& s) {
    common::ordered_json j;
    j["visible"] = s.visible;
    j["game"] = s.game;
    j["other"] = s.other;
    return j;
}

OtherMonitor other_monitor_rect(const std::optional<std::vector<platform::MonitorInfo>>& monitors,
                                const GameWindow& game) {
    if (!monitors) return {};
    const std::int64_t cx = std::int64_t(game.x) + game.width / 2;
    const std::int64_t cy = std::int64_t(game.y) + game.height / 2;
    for (const auto& m : *monitors) {
        if (m.area.contains(cx, cy)) continue;
        const std::int64_t mw = m.area.width, mh = m.area.height;
        // On a 1920 x 1080 monitor the margins leave 1840 x 980. That height would allow a width
        // of 1911, so the width decides: 1840 x 943, placed 40 from the left and 68 from the top.
        const std::int64_t w0 = std::max<std::int64_t>(mw - 80, 320);
        const std::int64_t h0 = std::max<std::int64_t>(mh - 100, 240);
        const std::int64_t w = std::min(w0, h0 * kSheetWidth / kSheetHeight);
        const std::int64_t h = std::min(w * kSheetHeight / kSheetWidth, h0);
        return {true, {to_i32(m.area.x + (mw - w) / 2), to_i32(m.area.y + (mh - h) / 2), to_i32(w), to_i32(h)}};
    }
    return {};
}

ScreenRect sheet_over_game(const GameWindow& game) {
    const std::int64_t gw = game.width, gh = game.height;
    std::int64_t w = gw * 86 / 100;
    // The floor comes before the cap, so a narrow game window still limits the sheet: 600 wide
    // gives 516, then 640, then 560. A 1920 x 1080 game gives 1651 x 846 at 134, 93 from its
    // corner, a little above the middle.
    w = std::max<std::int64_t>(w, 640);
    w = std::min(w, gw - 40);
    std::int64_t h = w * kSheetHeight / kSheetWidth;
    h = std::min(h, gh - 40);
    return {to_i32(game.x + (gw - w) / 2), to_i32(game.y + (gh - h) * 2 / 5), to_i32(w), to_i32(h)};
}

PassStart ControlStep::begin(OverlayControl& control, std::chrono::steady_clock::time_point now, bool look) {
    PassStart start;
    {
        std::lock_guard lock(control.preview_mutex);
        start.preview = control.preview;
    }
    // An expired preview counts as none but stays stored.
    start.preview_active = start.preview && now < start.preview->until;
    ++counter_;
    start.enabled = control.enabled.load();
    // A preview that starts or ends forces a probe, as the mode is only chosen anew with one;
    // otherwise the change could wait up to four passes.
    start.probe = look || counter_ % kProbeEveryPasses == 0 || start.preview_active != last_preview_active_;
    last_preview_active_ = start.preview_active;
    return start;
}

// Answers only a change against the record, and updates the record as if the action had been
// carried out, so the caller must apply it. After a hide, the same rectangle gives Place again
// because placed is false.
WindowAction ControlStep::place(Placed& window, bool wanted, const ScreenRect& rect) {
    if (wanted && (!window.placed || rect != window.rect)) {
        window.placed = true;
        window.rect = rect;
        return {WindowAction::Place, rect};
    }
    if (!wanted && window.placed) {
        window.placed = false;
        return {WindowAction::Hide, {}};
    }
    return {};
}

std::optional<std::pair<std::string, ScreenRect>> ControlStep::choose_mode(const PassStart& start,
                                                                           const ProbeInputs& probe) {
    // An active preview shuts the game out even when no monitor was found for it, and it does not
    // depend on the enabled flag.
    if (start.preview_active) {
        if (probe.preview_monitor) return std::pair{start.preview->context, *probe.preview_monitor};
    } else if (start.enabled && probe.game && probe.game->on_screen) {
        return std::pair{std::string("game"), ScreenRect{probe.game->x, probe.game->y, probe.game->width, probe.game->height}};
    }
    return std::nullopt;
}

InputNeeds ControlStep::needs_inputs(const PassStart& start, const std::optional<ProbeInputs>& probe) const {
    InputNeeds needs;
    // Runs before finish, so on a probing pass mode_ is still that of the pass before and the mode
    // has to be worked out from the new probe.
    needs.all = probe ? choose_mode(start, *probe).has_value() : mode_.has_value();
    needs.keys = needs.all || (probe ? probe->game.has_value() : probe_.has_value());
    return needs;
}

bool ControlStep::needs_pointer(OverlayControl& control) const {
    if (!mode_ || *mode_ != "game" || last_preview_active_) return false;
    std::lock_guard lock(control.watch_rects_mutex);
    for (const auto& r : control.watch_rects) {
        if (r.width > 0 && r.height > 0) return true;
    }
    return false;
}

PassOutput ControlStep::finish(OverlayControl& control, const PassStart& start,
                               const std::optional<ProbeInputs>& probe, const PassInputs& inputs) {
    PassOutput out;

    if (probe) {
        probe_ = probe->game;
        monitors_ = probe->monitors;
        control.game_found = probe_.has_value();
        other_ = (probe_ && sheet_exists_) ? other_monitor_rect(monitors_, *probe_) : OtherMonitor{};

        mode_.reset();
        if (auto chosen = choose_mode(start, *probe)) {
            mode_ = std::move(chosen->first);
            wanted_ = chosen->second;
            // Transient for the game's window: the one hint that keeps both windows above a
            // fullscreen game on every window manager (the always-on-top layer lies below it on
            // some). A hidden window keeps its hint until its next showing sets it again.
            const std::uint64_t owner = start.preview_active ? 0 : probe_->window;
            if (owner != transient_) {
                out.transient_for = owner;
                transient_ = owner;
            }
        }

        // Compared with the record before this pass changes it: place alone would answer Keep for
        // a window whose record still matches. If the mode has just ended, the overlay shown again
        // here is hidden by the placement that follows.
        if (overlay_.placed && !probe->overlay_visible) {
            out.overlay_guard = {WindowAction::Place, overlay_.rect};
        } else if (!overlay_.placed && probe->overlay_visible) {
            out.overlay_guard = {WindowAction::Hide, {}};
            out.logs.push_back({"WARN", "overlays montrés sans avoir été placés : masqués"});
        }
        if (sheet_exists_ && !sheet_.placed && probe->sheet_visible) {
            out.sheet_guard = {WindowAction::Hide, {}};
            out.logs.push_back({"WARN", "fiche des joueurs montrée sans avoir été placée : masquée"});
        }
    }

    // Overlay placement.
    const bool has_mode = mode_.has_value();
    const bool was_placed = overlay_.placed;
    out.overlay = place(overlay_, has_mode, wanted_);
    if (out.overlay.kind != WindowAction::Keep) {
        if (overlay_.placed != was_placed) out.logs.push_back({"INFO", has_mode ? "overlays affichés" : "overlays masqués"});
        control.shown = has_mode;
    }

    // A preview's context becomes the mode unchanged, so the mode's text alone does not prove a
    // live game.
    const bool in_game = has_mode && *mode_ == "game" && !start.preview_active;

    auto ours = [&](std::uint64_t w) {
        // 0 stands for an unknown foreground window and for a handle not yet given; without the
        // first test the two would match.
        return w != 0 && ((probe_ && w == probe_->window) || w == overlay_handle_ || w == sheet_handle_);
    };
    const bool game_active = probe_ && in_game && ours(inputs.foreground);

    // Keys.
    const platform::KeyStates keys = inputs.keys.value_or(platform::KeyStates{});
    const std::uint32_t hotkey = control.hotkey.load();
    const bool ctrl = keys.down(platform::kVkControl);
    const bool shift = keys.down(platform::kVkShift);
    const bool alt = keys.down(platform::kVkMenu);
    if (ctrl && !alt) {
        const bool x = keys.down(kVkX);
        // Acts once per hold: x_down_ follows X even while the game is not in front, so a chord
        // already held when the game comes forward is not a press.
        const bool press = x && game_active && !x_down_;
        if (press) {
            const OtherMonitor other =
                (probe_ && sheet_exists_) ? other_monitor_rect(monitors_, *probe_) : OtherMonitor{};
            // Ctrl+X toggles the sheet; Ctrl+Shift+X shows it, and moves a shown sheet between
            // the game's monitor and the other one.
            if (other.found && shift && control.sheet.load()) flip_flag(control.sheet_on_game_screen);
            control.sheet = !control.sheet.load() || shift;
        }
        x_down_ = press ? true : x;
    } else {
        // Letting go of Ctrl or adding Alt forgets X, so Ctrl pressed again over a held X counts
        // as a new press.
        x_down_ = false;
    }
    if (ctrl && shift && !alt) {
        const bool p = keys.down(kVkP);
        const bool press = p && game_active && !p_down_;
        if (press) flip_flag(control.edit);
        p_down_ = press ? true : p;
    } else {
        p_down_ = false;
    }

    // Publish what the scoreboard watcher reads.
    if (control.game_window.exchange(probe_ ? probe_->window : 0) != (probe_ ? probe_->window : 0))
        control.watcher_flags.notify();
    set_in_game(control, in_game);
    {
        std::lock_guard lock(control.game_rect_mutex);
        // Flag and rectangle change under one lock. When the game is off screen the old numbers
        // stay, so a reader must look at valid first.
        const bool valid = probe_ && probe_->on_screen;
        control.game_rect.valid = valid ? 1 : 0;
        if (valid) {
            control.game_rect.x = probe_->x;
            control.game_rect.y = probe_->y;
            control.game_rect.width = probe_->width;
            control.game_rect.height = probe_->height;
        }
    }

    // Clear rules.
    if (!(has_mode && (start.preview_active || in_game))) {
        // Done before the states are built, so that the pass that loses the mode already reports
        // panel and edit as false.
        control.panel = false;
        control.edit = false;
        control.grab = false;
    }
    bool cleared = false;
    if (!probe_) cleared = control.playing.exchange(false);
    // The exchange stands on the left so that it runs even when cleared is already true. A game
    // that has gone thus resets playing and tab_open in the same pass, with one notification.
    if (!control.playing.load()) cleared = control.tab_open.exchange(false) || cleared;
    if (cleared) control.watcher_flags.notify();
    if (!probe_ || !start.enabled) control.sheet = false;

    const bool tab = in_game && control.tab_state.load();
    const bool edit = control.edit.load();

    // Mouse.
    std::int32_t over = -1;
    if (inputs.cursor && in_game) {
        std::lock_guard lock(control.watch_rects_mutex);
        // The page's rectangles count from the overlay's corner: with the game at 100, 50 a cursor
        // at 500, 300 is looked up at 400, 250.
        over = first_containing(control.watch_rects, std::int64_t(inputs.cursor->x) - wanted_.x,
                                std::int64_t(inputs.cursor->y) - wanted_.y);
    }

    // Sheet placement.
    bool sheet_wanted = false;
    bool other = false;
    ScreenRect sheet_rect;
    if (sheet_exists_ && control.sheet.load() && probe_) {
        // This branch does not ask whether the game is on screen, so a sheet on the other monitor
        // stays while the game is covered; one over the game goes away with it.
        if (other_.found && !control.sheet_on_game_screen.load()) {
            sheet_wanted = true;
            sheet_rect = other_.rect;
            other = true;
        } else if (probe_->on_screen) {
            sheet_wanted = true;
            sheet_rect = sheet_over_game(*probe_);
        }
    }
    out.sheet = place(sheet_, sheet_wanted, sheet_rect);

    const SheetState sheet_state{sheet_wanted, probe_.has_value() && start.enabled, other};
    if (sheet_state != last_sheet_state_) {
        out.sheet_state = sheet_state;
        last_sheet_state_ = sheet_state;
    }

    const bool key = hotkey >= 1 && game_active && keys.down(hotkey);
    OverlayState state{has_mode,
                       tab,
                       key,
                       start.preview_active,
                       control.panel.load(),
                       sheet_wanted,
                       edit,
                       over,
                       has_mode ? *mode_ : std::string()};
    // A first pass with nothing shown still differs, since over starts at 0 and such a pass gives
    // -1, so the overlay page gets a state at once. The sheet's state starts all false and is sent
    // only when something changes.
    if (state != last_overlay_state_) {
        out.overlay_state = state;
        last_overlay_state_ = std::move(state);
    }
    return out;
}

}  // namespace halvo::overlay
