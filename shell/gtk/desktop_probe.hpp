#pragma once
// Reaches into the GTK backend for the display tests: where no tray host runs, the tray's menu and
// clicks are driven through the same GTK signals a host would send. Not used by the program.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.hpp"

namespace halvo::shell {

std::vector<std::string> tray_menu_texts(App& app, std::string_view tray_id);
// Activates a menu item as a click on it would; false when there is no such item.
bool activate_tray_item(App& app, std::string_view tray_id, std::string_view item_id);
// A press then a release of that mouse button on the tray icon.
void press_tray_icon(App& app, std::string_view tray_id, unsigned button);
bool evaluate_in_window(App& app, std::string_view label, const std::string& script);

}  // namespace halvo::shell
