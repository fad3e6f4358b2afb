/*
 * Connects the pages' commands to the shared OverlayControl: handlers store what a page asks for
 * and wake the threads that act on it, or answer with state kept there. Simple switches share one
 * generated handler, while the hotkey, previews and rectangle lists have their own because they
 * need limits or locks. Where a handler wakes a thread, it stores first and notifies afterwards,
 * so the woken thread finds the new value. Capture visibility and the game's HUD settings bypass
 * that state and are passed to other functions.
 */
#include "overlay/overlay_commands.hpp"

#include <algorithm>

#include "overlay/hud_settings.hpp"
#include "overlay/overlay_control.hpp"
#include "overlay/overlay_windows.hpp"

namespace halvo::overlay {

namespace {

// Each entry is left, top, width, height in that order: [10, 20, 300, 40] covers x 10 to 309 and y
// 20 to 59. Indexing a const array does no bounds check, so the entries must already be known to
// hold four integers.
std::vector<HotRect> hot_rects_from(const common::json& list) {
    std::vector<HotRect> out;
    out.reserve(list.size());
    for (const auto& r : list) {
        out.push_back({r[0].get<std::int32_t>(), r[1].get<std::int32_t>(), r[2].get<std::int32_t>(),
                       r[3].get<std::int32_t>()});
    }
    return out;
}

// A command that stores its boolean argument into one flag of the overlay state.
core::CommandHandler store_flag(std::atomic<bool> OverlayControl::*flag, bool inverse = false) {
    // The pointer to member is captured by value and applied to the app's OverlayControl at each
    // call, so one lambda serves any of its atomic flags.
    return [flag, inverse](shell::App& app, const core::CommandArgs& a) {
        auto& control = app.states().expect<OverlayControl>();
        // Comparing with `inverse` flips the argument when it is set: value true with inverse true
        // stores false.
        control.*flag = a.boolean("value") != inverse;
        control.wake.notify();
        control.watcher_flags.notify();
        return core::CommandOutcome::null();
    };
}

// An empty payload means nothing has been sent yet. A stored one is already serialised and goes
// out as it is.
core::CommandOutcome sent_or_null(const std::string& payload) {
    return payload.empty() ? core::CommandOutcome::null() : core::CommandOutcome{true, payload};
}

}  // namespace

void register_overlay_commands(core::Dispatcher& d) {
    d.set_handler("set_overlay_enabled", store_flag(&OverlayControl::enabled));
    // The page says whether the check is on, the flag says it is off, hence the inversion.
    d.set_handler("set_overlay_screen_check", store_flag(&OverlayControl::no_screen_check, true));
    d.set_handler("set_overlay_tab_toggles", store_flag(&OverlayControl::tab_toggles));
    d.set_handler("set_overlay_playing", store_flag(&OverlayControl::playing));
    d.set_handler("set_overlay_tab_open", store_flag(&OverlayControl::tab_open));
    d.set_handler("set_overlay_sheet", store_flag(&OverlayControl::sheet));
    d.set_handler("set_overlay_edit", store_flag(&OverlayControl::edit));
    d.set_handler("set_overlay_panel", store_flag(&OverlayControl::panel));
    d.set_handler("set_overlay_grab", store_flag(&OverlayControl::grab));

    d.set_handler("set_overlay_hotkey", [](shell::App& app, const core::CommandArgs& a) {
        // Clamped while still signed: -5 becomes 0 and 300 becomes 254, whereas a negative number
        // cast first would turn into a huge one.
        const std::int32_t vk = std::clamp<std::int32_t>(a.i32("vk"), 0, 254);
        app.states().expect<OverlayControl>().hotkey = static_cast<std::uint32_t>(vk);
        return core::CommandOutcome::null();
    });

    d.set_handler("overlay_preview", [](shell::App& app, const core::CommandArgs& a) {
        const std::uint64_t seconds = a.u64("seconds");
        // Anything other than "loading" counts as "game".
        const std::string context = a.text("context") == "loading" ? "loading" : "game";
        auto& control = app.states().expect<OverlayControl>();
        {
            std::lock_guard lock(control.preview_mutex);
            // Zero seconds ends a running preview; any other call replaces it, deadline and
            // context together.
            if (seconds == 0) {
                control.preview.reset();
            } else {
                // Limited before the conversion, as chrono's seconds are signed and a huge count
                // could turn negative. A request for 45 lasts 30.
                const auto lasting = std::chrono::seconds(std::min(seconds, kPreviewMaxSeconds));
                control.preview = Preview{std::chrono::steady_clock::now() + lasting, context};
            }
        }
        control.wake.notify();
        return core::CommandOutcome::null();
    });

    // The dispatcher has checked both lists before this runs: a refused call changes nothing.
    d.set_handler("set_overlay_hot_rects", [](shell::App& app, const core::CommandArgs& a) {
        // All three lists are converted before a lock is taken, so the locks cover only the moves
        // and a failed conversion leaves the shared lists as they were.
        auto rects = hot_rects_from(a.value("rects"));
        auto watch = hot_rects_from(a.value("watch"));
        auto drawn = hot_rects_from(a.value("drawn"));
        auto& control = app.states().expect<OverlayControl>();
        {
            // Each list has its own mutex, so a reader may briefly see new hot rectangles beside
            // old watch ones; the count raised below marks the complete set.
            std::lock_guard lock(control.hot_rects_mutex);
            control.hot_rects = std::move(rects);
        }
        {
            std::lock_guard lock(control.watch_rects_mutex);
            control.watch_rects = std::move(watch);
        }
        {
            std::lock_guard lock(control.drawn_rects_mutex);
            control.drawn_rects = std::move(drawn);
        }
        // After the lists: a control pass that reads this count copies these lists or later ones.
        const std::uint64_t told = control.rects_told.fetch_add(1) + 1;
        // Whether the control thread follows the pointer depends on them.
        control.wake.notify();
        // The page gets its report's number, 1 for the first, to compare with the count in
        // `overlay-rects-set`.
        return core::CommandOutcome::json(common::ordered_json(told));
    });

    // What the control thread last sent each window: null before its first pass.
    d.set_handler("overlay_state", [](shell::App& app, const core::CommandArgs&) {
        auto& control = app.states().expect<OverlayControl>();
        std::lock_guard lock(control.sent_states_mutex);
        // The payload is copied into the result before the lock is released, so the control thread
        // can't change it midway.
        return sent_or_null(control.sent_overlay_state);
    });
    d.set_handler("sheet_state", [](shell::App& app, const core::CommandArgs&) {
        auto& control = app.states().expect<OverlayControl>();
        std::lock_guard lock(control.sent_states_mutex);
        return sent_or_null(control.sent_sheet_state);
    });

    d.set_handler("set_overlay_in_captures", [](shell::App& app, const core::CommandArgs& a) {
        set_overlay_in_captures(app, a.boolean("value"));
        return core::CommandOutcome::null();
    });

    d.set_handler("hud_settings", [](shell::App&, const core::CommandArgs&) {
        // Read from disk at each call, so a page sees the settings as last saved.
        return core::CommandOutcome::json(read_hud_settings());
    });
}

}  // namespace halvo::overlay
