#pragma once
// The real desktop backend (GTK 3 + WebKitGTK), built only into the program.
#include <memory>
#include <string>
#include <vector>

#include "shell/app.hpp"

namespace halvo::shell {

struct DesktopConfig {
    std::string identifier;
    WindowSpec main_window;
    std::string security_policy;
    Icon default_icon;
};

// Returns nullptr with error set when the application cannot be built. A second start hands its
// arguments to the running instance and ends the process inside this call.
std::unique_ptr<App> make_desktop_app(const DesktopConfig& config, AppHooks hooks,
                                      const std::vector<std::string>& args, std::string* error);

}  // namespace halvo::shell
