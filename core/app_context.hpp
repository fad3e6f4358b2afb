#pragma once
// The generated application context: identity, the main window, the pages' security policy,
// capabilities and updater settings, and the default window icon.
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "shell/app.hpp"

namespace halvo::core {

struct AppContext {
    std::string product_name;
    std::string version;
    std::string identifier;
    shell::WindowSpec main_window;
    std::string security_policy;
    common::json capabilities;
    common::json updater;
    shell::Icon default_icon;
};

inline constexpr std::string_view kAppVersion = "0.19.3";
inline constexpr std::string_view kAppIdentifier = "app.halvo.desktop";
inline constexpr std::string_view kProductName = "HALVO";

AppContext build_app_context();
std::string app_version();
shell::Icon default_window_icon();

// The configuration text compiled into the program (generated).
std::string_view app_config_text();

}  // namespace halvo::core
