#pragma once
// The tray icon's menu and handlers, and the command that switches the menu's language.
#include <string_view>
#include <vector>

#include "core/dispatcher.hpp"
#include "shell/app.hpp"

namespace halvo::app {

inline constexpr std::string_view kTrayId = "main";
// Logged when `main` is closed while no tray host shows the icon: the program quits instead.
inline constexpr std::string_view kNoTrayCloseQuits = "aucune zone de notification : fermer la fenêtre quitte HALVO";

// French only for exactly "fr".
std::vector<shell::TrayMenuItem> build_tray_menu(std::string_view lang);
void on_tray_menu_event(shell::App& app, std::string_view item_id);
void on_tray_icon_event(shell::App& app, shell::TrayClick click);
// Creates the tray icon with the French menu; returns the error text on failure.
std::optional<std::string> create_tray(shell::App& app);
void register_tray_commands(core::Dispatcher& dispatcher);

}  // namespace halvo::app
