// halvo-desktop: the desktop program.
#include <csignal>

#include "app/desktop_config.hpp"
#include "app/launch_app.hpp"
#include "shell/gtk/desktop_backend.hpp"

int main(int argc, char** argv) {
    // A closed pipe (the sidecar gone) must be an error on write, not the end of the program.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> args(argv, argv + argc);
    return halvo::app::launch_app(args, [](const halvo::core::AppContext& ctx, halvo::shell::AppHooks hooks,
                                            const std::vector<std::string>& a, std::string* error) {
        return halvo::shell::make_desktop_app(halvo::app::desktop_config(ctx), std::move(hooks), a, error);
    });
}
