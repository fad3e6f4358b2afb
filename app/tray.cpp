/*
 * Sets up the tray icon and turns its menu choices and clicks into showing the main window or
 * starting a quit. The menu handler matches the ids that build_tray_menu assigns and ignores
 * others, so the two must change together. Once a quit has begun, neither "open" nor a click
 * brings the window back.
 */
#include "app/tray.hpp"

#include "core/app_context.hpp"
#include "core/main_window.hpp"
#include "app/quit.hpp"

namespace halvo::app {

std::vector<shell::TrayMenuItem> build_tray_menu(std::string_view lang) {
    const bool fr = lang == "fr";
    return {
        {"open", fr ? "Ouvrir HALVO" : "Open HALVO"},
        {"quit", fr ? "Quitter" : "Quit"},
    };
}

void on_tray_menu_event(shell::App& app, std::string_view item_id) {
    if (item_id == "open") {
        if (!quitting(app)) core::focus_main_window(app);
    } else if (item_id == "quit") {
        request_quit(app, quit_text::kTray);
    }
}

void on_tray_icon_event(shell::App& app, shell::TrayClick click) {
    if (click == shell::TrayClick::LeftUp && !quitting(app)) core::focus_main_window(app);
}

std::optional<std::string> create_tray(shell::App& app) {
    shell::TraySpec spec;
    spec.id = std::string(kTrayId);
    spec.tooltip = "HALVO";
    spec.icon = core::default_window_icon();
    spec.menu = build_tray_menu("fr");
    // Keeps the left click for on_tray_icon_event, which shows the main window when the button is
    // released.
    spec.menu_on_left_click = false;
    return app.create_tray(spec);
}

void register_tray_commands(core::Dispatcher& d) {
    d.set_handler("set_tray_lang", [](shell::App& app, const core::CommandArgs& a) {
        const auto menu = build_tray_menu(a.text("lang"));
        // With no tray icon there is no menu to relabel, so the command succeeds with null instead
        // of reporting an error.
        if (!app.has_tray(kTrayId)) return core::CommandOutcome::null();
        if (auto error = app.set_tray_menu(kTrayId, menu)) return core::CommandOutcome::error(*error);
        return core::CommandOutcome::null();
    });
    // Whether closing the main window hides it to the tray icon or quits: the pages say which.
    d.set_handler("tray_shown", [](shell::App& app, const core::CommandArgs&) {
        return core::CommandOutcome::json(common::json(app.tray_shown(kTrayId)));
    });
}

}  // namespace halvo::app
