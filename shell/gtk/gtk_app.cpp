#include "shell/desktop_backend.hpp"

namespace halvo::shell {

std::unique_ptr<App> make_desktop_app(const DesktopConfig&, AppHooks, const std::vector<std::string>&,
                                      std::string* error) {
    if (error) *error = "interface graphique indisponible dans cette version";
    return nullptr;
}

}  // namespace halvo::shell
