#include "overlay/control_thread.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <thread>

#include "common/signal_stack.hpp"
#include "common/json.hpp"
#include "core/log.hpp"
#include "overlay/control_step.hpp"
#include "overlay/hud_settings.hpp"
#include "overlay/overlay_shape.hpp"
#include "overlay/overlay_windows.hpp"
#include "overlay/scoreboard.hpp"
#include "overlay/stacking_check.hpp"
#include "platform/cursor.hpp"
#include "platform/game_window.hpp"
#include "platform/keyboard.hpp"
#include "platform/monitors.hpp"
#include "platform/screen_grab.hpp"
#include "platform/screen_watch.hpp"
#include "platform/window_stacking.hpp"

namespace halvo::overlay {

using namespace std::chrono_literals;

namespace {

constexpr auto kPass = 50ms;
// Between two looks at the desktop while the passes have nothing to do (see ControlStep::idle).
constexpr auto kIdleLook = kPass * kProbeEveryPasses;
// A wait that only a change, a key or a command ends (the poll's own limit, about 24 days).
constexpr std::chrono::milliseconds kUntilChanged{INT32_MAX};
// How often keys are looked at where the server does not report them.
constexpr std::chrono::milliseconds kKeyPace = 4ms;

void apply(shell::Window& window, const WindowAction& action) {
    switch (action.kind) {
        case WindowAction::Keep: break;
        case WindowAction::Place:
            // Moved first, then shown, so that it never flashes at its old place.
            window.set_bounds({action.rect.x, action.rect.y, action.rect.width, action.rect.height});
            window.show();
            break;
        case WindowAction::Hide: window.hide(); break;
    }
}

using MonitorList = std::optional<std::vector<platform::MonitorInfo>>;

// The monitor holding the `main` window, else the primary one; nullopt without `main` or monitors.
std::optional<platform::ScreenRect> preview_monitor(shell::App& app, const std::function<MonitorList()>& list) {
    const auto main = app.window("main");
    if (!main) return std::nullopt;
    const auto monitors = list();
    const auto current = main->current_monitor();
    if (current && monitors) {
        for (const auto& m : *monitors) {
            if (m.name == current->name) return m.area;
        }
    }
    if (current) return platform::ScreenRect{current->area.x, current->area.y, current->area.width, current->area.height};
    if (!monitors || monitors->empty()) return std::nullopt;
    for (const auto& m : *monitors) {
        if (m.primary) return m.area;
    }
    return monitors->front().area;
}

std::uint64_t handle_of(const std::shared_ptr<shell::Window>& w) { return w ? w->native_handle() : 0; }

// VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2.
bool is_mouse_button(std::uint32_t vk) { return vk == 0x01 || vk == 0x02 || (vk >= 0x04 && vk <= 0x06); }

class DesktopScreen : public ScoreboardScreen {
public:
    double hud_scale() override { return hud_scale_from(read_hud_settings()); }
    std::optional<platform::BgraImage> grab(std::uint64_t window, const platform::ScreenRect& area) override {
        return platform::grab_window_area(window, area);
    }
};

std::vector<HotRect> copy_of(std::mutex& mutex, const std::vector<HotRect>& rects) {
    std::lock_guard lock(mutex);
    return rects;
}

void forget_page_rects(OverlayControl& control) {
    for (auto [mutex, rects] : {std::pair{&control.drawn_rects_mutex, &control.drawn_rects},
                                std::pair{&control.hot_rects_mutex, &control.hot_rects},
                                std::pair{&control.watch_rects_mutex, &control.watch_rects}}) {
        std::lock_guard lock(*mutex);
        rects->clear();
    }
}

std::optional<std::vector<shell::Rect>> window_rects(const std::optional<std::vector<HotRect>>& rects) {
    if (!rects) return std::nullopt;
    std::vector<shell::Rect> out;
    out.reserve(rects->size());
    for (const auto& r : *rects) out.push_back({r.left, r.top, r.width, r.height});
    return out;
}

// Kept before it is sent, so that a page asking for it at any moment gets this one or a newer one.
void send_state(shell::App& app, OverlayControl& control, const std::string& label, std::string payload) {
    {
        std::lock_guard lock(control.sent_states_mutex);
        (label == "sheet" ? control.sent_sheet_state : control.sent_overlay_state) = payload;
    }
    app.emit_to(label, label + "-state", payload);
}

}  // namespace

void run_overlay_control(shell::App& app, std::stop_token stop) {
    const auto overlay = app.window("overlay");
    if (!overlay) return;
    const auto sheet = app.window("sheet");
    auto& control = app.states().expect<OverlayControl>();

    // Named so that a profile of the program tells the two threads apart.
    pthread_setname_np(pthread_self(), "halvo-overlay");
    std::thread watcher = common::start_thread([&app, overlay, sheet, stop] {
        pthread_setname_np(pthread_self(), "halvo-tableau");
        watch_scoreboard(app, overlay, sheet, stop);
    });
    if (!stop.stop_possible()) watcher.detach();

    std::uint64_t overlay_handle = handle_of(overlay);
    std::uint64_t sheet_handle = handle_of(sheet);
    ControlStep step(overlay_handle, sheet_handle, sheet != nullptr);
    RegionFollower shape;
    RegionFollower paint;
    RegionFollower input;
    std::uint64_t rects_set = 0;  // the page's rectangle reports the regions follow, as told
    StackingCheck stacking;

    // The keys as the server reports them, followed while a game window exists.
    std::unique_ptr<platform::KeyWatch> keys;
    bool keys_tried = false;
    // The pointer's moves as the server reports them, followed while the page has something under it.
    std::unique_ptr<platform::PointerWatch> pointer;
    bool pointer_tried = false;
    std::optional<platform::ScreenPoint> cursor;  // where the pointer was at the last look at it
    bool pointer_moving = false;
    // The monitors and the compositor as the server reports their changes, opened at the first
    // look that needs them: between two changes a look asks the server nothing about them.
    std::unique_ptr<platform::ScreenWatch> screen;
    bool screen_tried = false;
    auto screen_watch = [&]() -> platform::ScreenWatch* {
        if (!screen && !screen_tried) {
            screen = platform::watch_screen();
            screen_tried = true;
        }
        // Gone with its display: the questions below, asked at each look, answer for it.
        if (screen && screen->lost()) screen.reset();
        return screen.get();
    };
    auto monitors = [&]() -> MonitorList {
        auto* watch = screen_watch();
        return watch ? watch->monitors() : platform::list_monitors();
    };
    auto compositor_running = [&] {
        auto* watch = screen_watch();
        return watch ? watch->compositor_running() : platform::compositor_running();
    };
    bool idle = false;
    bool follow_pointer = false;
    auto next_look = std::chrono::steady_clock::now();
    for (;;) {
        // A command wakes the thread early: its change counts at the next pass. With nothing to
        // do, the next look also waits for a change of the desktop. Over the game, a pass comes
        // with a key, a command, a change of the desktop, a move of the pointer where the page has
        // something under it, and at the next look; while the pointer moves, every pass.
        bool look = idle;
        if (idle) {
            const bool woken = control.wake.wait_for(kIdleLook, stop);
            if (!woken && !stop.stop_requested()) platform::wait_for_desktop_change(control.wake, stop);
        } else if ((follow_pointer && (!pointer || pointer_moving)) || (keys && !keys->settled())) {
            control.wake.wait_for(kPass, stop);
        } else {
            // Rounded up: woken a fraction of a millisecond early, the thread would make a pass
            // without the look, then another with it.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(next_look - std::chrono::steady_clock::now());
            auto limit = std::clamp(left, std::chrono::milliseconds(0), kIdleLook);
            // Nothing of ours over the game, and the server reports every change the last look
            // read: the next look waits for one (or for a key or a command), and comes with it.
            auto* desk = platform::thread_desktop_windows();
            const bool until_changed = step.nothing_shown() && desk && desk->unchanged();
            if (until_changed) limit = kUntilChanged;
            const int also[] = {keys ? keys->descriptor() : -1, follow_pointer && pointer ? pointer->descriptor() : -1};
            platform::wait_for_desktop_change(control.wake, limit, also, stop);
            look = until_changed || std::chrono::steady_clock::now() >= next_look;
        }
        if (stop.stop_requested()) break;
        const auto now = std::chrono::steady_clock::now();
        const PassStart start = step.begin(control, now, look);
        if (start.probe) next_look = now + kIdleLook;
        std::optional<ProbeInputs> probe;
        if (start.probe) {
            // Handles appear once the backend has realised the windows.
            if (!overlay_handle || (sheet && !sheet_handle)) {
                overlay_handle = handle_of(overlay);
                sheet_handle = handle_of(sheet);
                step.set_handles(overlay_handle, sheet_handle);
            }
            probe.emplace();
            probe->game = platform::look_for_game_window(overlay_handle, sheet_handle);
            if (probe->game && sheet) probe->monitors = monitors();
            if (start.preview_active) probe->preview_monitor = preview_monitor(app, monitors);
            probe->overlay_visible = overlay->is_visible();
            probe->sheet_visible = sheet && sheet->is_visible();
        }
        // Three round trips to the X server, saved on every pass that their answers cannot change.
        PassInputs inputs;
        const InputNeeds needs = step.needs_inputs(start, probe);
        if (needs.all) {
            if (auto* desk = platform::thread_desktop_windows()) inputs.foreground = desk->foreground_window();
            // The pointer is asked for only where the page has something to hover or click, and
            // where the server reports its moves, only once it has moved or at a look.
            if (step.needs_pointer(control)) {
                if (!pointer && !pointer_tried) {
                    pointer = platform::watch_pointer();
                    pointer_tried = true;
                }
                std::optional<bool> moved;
                if (pointer) {
                    moved = pointer->take();
                    // A watch whose connection broke would wake at once for ever.
                    if (!moved) pointer.reset();
                }
                pointer_moving = moved.value_or(true);
                // The server reports the device's moves, not a program warping the pointer: each
                // look at the desktop asks anyway.
                if (!cursor || pointer_moving || start.probe) cursor = platform::cursor_position();
                inputs.cursor = cursor;
            }
        }
        if (needs.keys) {
            if (is_mouse_button(control.hotkey.load())) {
                // The server reports keys, not buttons: an overlay key on the mouse is asked for.
                inputs.keys = platform::sample_keys();
            } else {
                if (!keys && !keys_tried) {
                    keys = platform::watch_keyboard();
                    keys_tried = true;
                }
                inputs.keys = keys ? keys->take() : platform::sample_keyboard();
                // A watch whose connection broke would wake at once for ever.
                if (keys && !inputs.keys) keys.reset();
            }
        } else {
            // Without a game window the keyboard is not followed at all.
            keys.reset();
            keys_tried = false;
        }

        const bool was_shown = control.shown.load();
        const PassOutput out = step.finish(control, start, probe, inputs);
        // Shown anew, the window holds nothing of the page yet: what the page reported before
        // (its last showing's widgets) would be shown black where it has not drawn. The page
        // reports again once it has drawn (see use-hot-rects.ts).
        if (control.shown.load() && !was_shown) {
            // Those reports are not followed: the page is not told of them.
            rects_set = control.rects_told.load();
            forget_page_rects(control);
        }

        if (out.transient_for) {
            overlay->set_transient_for(*out.transient_for);
            if (sheet) sheet->set_transient_for(*out.transient_for);
        }
        // The shape, the part that draws the page and the part that takes the pointer follow a
        // compositor starting or stopping, placement mode, drags and the page's rectangles; they
        // are set before the overlay shows, so that it is never drawn black over the game nor with
        // a stale picture, and never takes a click meant for the game. The page's rectangles
        // are followed at once, not at the next look: what it stops drawing is reported before
        // the engine draws the change, and must be cut away by then.
        if (step.mode()) {
            const bool compositor = compositor_running();
            // Before the lists: they are the reports counted so far, or later ones.
            const std::uint64_t told = control.rects_told.load();
            const auto drawn = copy_of(control.drawn_rects_mutex, control.drawn_rects);
            const auto hot = copy_of(control.hot_rects_mutex, control.hot_rects);
            const auto watch = copy_of(control.watch_rects_mutex, control.watch_rects);
            if (auto change = paint.next(overlay_paint_region(compositor, control.edit.load(), drawn, hot, watch)))
                overlay->set_paint_region(window_rects(*change));
            if (auto change = shape.next(overlay_shape(compositor, drawn, hot, watch))) overlay->set_shape(window_rects(*change));
            if (auto change = input.next(overlay_input_region(takes_whole_window(control), hot)))
                overlay->set_input_region(window_rects(*change));
            // Each region is set by the time its call returns.
            if (told != rects_set) {
                rects_set = told;
                app.emit_to("overlay", kRectsSetEvent, std::to_string(told));
            }
        }
        apply(*overlay, out.overlay_guard);
        if (sheet) apply(*sheet, out.sheet_guard);
        apply(*overlay, out.overlay);
        if (sheet) apply(*sheet, out.sheet);
        if (out.sheet_state) send_state(app, control, "sheet", common::dump_json(sheet_state_json(*out.sheet_state)));
        if (out.overlay_state)
            send_state(app, control, "overlay", common::dump_json(overlay_state_json(*out.overlay_state)));
        for (const auto& line : out.logs) core::write_log(line.level, line.text);

        if (probe) {
            stacking.follow(control.shown.load() && step.mode() == "game" && !start.preview_active,
                            control.game_window.load());
            if (stacking.wanted()) {
                if (auto warning = stacking.seen(platform::stacking_against(overlay_handle, stacking.game())))
                    core::write_log("WARN", *warning);
            }
        }
        idle = step.idle();
        follow_pointer = step.needs_pointer(control);
        if (!follow_pointer) {
            // Not read meanwhile, the watch would keep every move the server reports.
            pointer.reset();
            pointer_tried = false;
            cursor.reset();
        }
    }
    if (watcher.joinable()) watcher.join();
}

void watch_scoreboard(shell::App& app, std::shared_ptr<shell::Window> overlay, std::shared_ptr<shell::Window> sheet,
                      std::stop_token stop) {
    auto& control = app.states().expect<OverlayControl>();
    std::uint64_t overlay_handle = handle_of(overlay);
    std::uint64_t sheet_handle = handle_of(sheet);
    ScoreboardStep step(overlay_handle, sheet_handle, captures_marker_exists(app), std::chrono::steady_clock::now());
    DesktopScreen screen;
    // The keys as the server reports them: between two presses the watcher sleeps.
    std::unique_ptr<platform::KeyWatch> keys;
    bool keys_tried = false;
    for (;;) {
        ScoreboardInputs inputs;
        inputs.now = std::chrono::steady_clock::now();
        bool polled = false;
        // The desktop is only asked while a live game is shown.
        if (control.game_window.load() != 0 && control.in_game.load()) {
            if (!overlay_handle || (sheet && !sheet_handle)) {
                overlay_handle = handle_of(overlay);
                sheet_handle = handle_of(sheet);
                step.set_handles(overlay_handle, sheet_handle);
            }
            if (!keys && !keys_tried) {
                keys = platform::watch_keyboard();
                keys_tried = true;
            }
            // The foreground window is kept from the server's reports; the keys count only while
            // the game or one of our windows is in front (those pressed elsewhere are let go).
            if (auto* desk = platform::thread_desktop_windows()) inputs.foreground = desk->foreground_window();
            const auto fg = inputs.foreground;
            const auto game = control.game_window.load();
            const bool in_front = fg != 0 && (fg == game || fg == overlay_handle || fg == sheet_handle);
            if (keys && keys->descriptor() >= 0) {
                const auto taken = keys->take();
                // A watch whose connection broke would wake at once for ever.
                if (!taken) keys.reset();
                if (in_front) inputs.keys = taken;
            } else if (in_front) {
                // Nothing reports the keys: they are asked for, and looked at again soon.
                inputs.keys = keys ? keys->take() : platform::sample_keyboard();
                polled = true;
            }
        }
        const ScoreboardOutput out = step.pass(control, inputs, screen);
        for (const auto& line : out.info_logs) core::write_log("INFO", line);
        if (out.emit) {
            app.emit_to("overlay", "overlay-tab", *out.emit ? "true" : "false");
            // The control thread reports the scoreboard in its own state too.
            control.wake.notify();
        }
        if (out.until_game_shown) {
            // Out of the game neither the keyboard nor the desktop is followed at all.
            keys.reset();
            keys_tried = false;
            platform::release_thread_desktop_windows();
            control.game_shown.wait(stop);
            if (stop.stop_requested()) return;
            continue;
        }
        // A tap seen pressed needs another look soon to be seen let go.
        auto limit = out.sleep;
        if (polled || (keys && !keys->settled())) limit = std::min(limit, kKeyPace);
        platform::wait_for_desktop_change(control.watcher_flags, limit, keys ? keys->descriptor() : -1, stop);
        if (stop.stop_requested()) return;
    }
}

}  // namespace halvo::overlay
