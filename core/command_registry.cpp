/*
 * Creates an empty Dispatcher, passes it to two registration functions in turn and returns it.
 */
#include "core/command_registry.hpp"

#include "core/app_commands.hpp"
#include "core/tray.hpp"

namespace halvo::core {

Dispatcher build_dispatcher() {
    Dispatcher d;
    register_app_commands(d);
    register_tray_commands(d);
    return d;
}

}  // namespace halvo::core
