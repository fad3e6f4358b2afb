#pragma once
// The tray icon of the GTK backend and its menu: a StatusNotifierItem on the session bus while a
// watcher is there, else an XEmbed icon (GtkStatusIcon). Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.hpp"

namespace halvo::shell {

struct TrayHandlers {
    std::function<void(TrayClick)> clicked;
    std::function<void(const std::string& item_id)> item;
};

class GtkTray {
public:
    virtual ~GtkTray() = default;

    // nullptr with the error text when no icon can be made.
    static std::unique_ptr<GtkTray> create(const TraySpec& spec, TrayHandlers handlers, std::string* error);

    virtual void set_menu(const std::vector<TrayMenuItem>& menu) = 0;
    // Whether a host shows the icon now: a StatusNotifierItem watcher took the item and a host
    // (a panel) is registered with it, or an XEmbed tray embeds the icon.
    virtual bool shown() const = 0;

    // For the display tests: the menu as shown, a click on an item, a press and release on the icon.
    virtual std::vector<std::string> menu_texts() const = 0;
    virtual bool activate_item(std::string_view item_id) = 0;
    virtual void press(unsigned button) = 0;
};

}  // namespace halvo::shell
