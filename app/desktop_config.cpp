#include "app/desktop_config.hpp"

namespace halvo::app {

shell::DesktopConfig desktop_config(const core::AppContext& context) {
    shell::DesktopConfig config;
    config.identifier = context.identifier;
    config.main_window = context.main_window;
    config.security_policy = context.security_policy;
    config.default_icon = context.default_icon;
    config.product_name = context.product_name;
    config.version = context.version;
    config.capabilities = shell::Capabilities::from_json(context.capabilities);
    return config;
}

}  // namespace halvo::app
