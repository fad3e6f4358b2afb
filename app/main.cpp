// halvo-desktop: the desktop program.
#include <csignal>

#include "app/launch_app.hpp"
#include "shell/gtk/desktop_backend.hpp"

int main(int argc, char** argv) {
    // A closed pipe (the sidecar gone) must be an error on write, not the end of the program.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> args(argv, argv + argc);
    return halvo::core::launch_app(args, [](const halvo::core::AppContext& ctx, halvo::shell::AppHooks hooks,
                                            const std::vector<std::string>& a, std::string* error) {
        halvo::shell::DesktopConfig config;
        config.identifier = ctx.identifier;
        config.main_window = ctx.main_window;
        config.security_policy = ctx.security_policy;
        config.default_icon = ctx.default_icon;
        config.product_name = ctx.product_name;
        config.version = ctx.version;
        config.capabilities = halvo::shell::Capabilities::from_json(ctx.capabilities);
        config.updater = halvo::shell::UpdaterSettings::from_json(ctx.updater);
        return halvo::shell::make_desktop_app(config, std::move(hooks), a, error);
    });
}
