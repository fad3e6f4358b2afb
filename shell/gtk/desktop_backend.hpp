#pragma once
// The real desktop backend (GTK 3 + WebKitGTK), built only into the program.
#include <memory>
#include <string>
#include <vector>

#include "shell/app.hpp"
#include "shell/capabilities.hpp"
#include "shell/custom_schemes.hpp"

namespace halvo::shell {

struct DesktopConfig {
    std::string identifier;
    WindowSpec main_window;
    Icon default_icon;
    std::string product_name;
    std::string version;
    Capabilities capabilities;
    // What the pages' and local files' schemes answer; without it every request finds nothing.
    SchemeAnswerer answer_scheme;
};

// Returns nullptr with error set when the application cannot be built (no display, for one).
// A second start hands its arguments to the running instance and ends the process inside this
// call with code 0, before any window or tray icon exists.
// The returned application's run() ends the process with the exit code once the loop stops: no
// thread is joined and nothing is torn down.
std::unique_ptr<App> make_desktop_app(const DesktopConfig& config, AppHooks hooks,
                                      const std::vector<std::string>& args, std::string* error);

}  // namespace halvo::shell
