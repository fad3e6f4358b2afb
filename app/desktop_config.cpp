/*
 * Copies the application context into the configuration the desktop backend is built from; the
 * security policy goes into the scheme answerer, beside the packed assets, and the capabilities
 * are converted from their JSON form.
 */
#include "app/desktop_config.hpp"

#include "app/scheme_answers.hpp"

namespace halvo::app {

shell::DesktopConfig desktop_config(const core::AppContext& context) {
    shell::DesktopConfig config;
    config.identifier = context.identifier;
    config.main_window = context.main_window;
    config.answer_scheme = scheme_answerer(serve::packed_assets(), context.security_policy);
    config.default_icon = context.default_icon;
    config.product_name = context.product_name;
    config.version = context.version;
    config.capabilities = shell::Capabilities::from_json(context.capabilities);
    return config;
}

}  // namespace halvo::app
