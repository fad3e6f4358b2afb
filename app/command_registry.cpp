/*
 * Gathers the command handlers of the app, core, league, overlay and record modules into one
 * dispatcher, which launch_app extends with the updater's services before its invoke hook can use
 * it.
 */
#include "app/command_registry.hpp"

#include "app/app_commands.hpp"
#include "app/diagnostic.hpp"
#include "app/tray.hpp"
#include "core/site_request.hpp"
#include "league/league_commands.hpp"
#include "league/live_game.hpp"
#include "overlay/overlay_commands.hpp"
#include "record/library/folder_picker.hpp"
#include "record/library/library_commands.hpp"
#include "record/record_commands.hpp"

namespace halvo::app {

core::Dispatcher build_dispatcher() {
    core::Dispatcher d;
    register_app_commands(d);
    register_tray_commands(d);
    core::register_site_commands(d);
    register_diagnostic_commands(d);
    league::register_league_client_commands(d);
    league::register_live_game_commands(d);
    overlay::register_overlay_commands(d);
    // The recording commands receive the library's folder-granting function as an argument instead
    // of naming it themselves.
    record::register_record_commands(d, record::library::grant_recordings_folder);
    record::library::register_library_commands(d);
    record::library::register_folder_picker_commands(d);
    return d;
}

}  // namespace halvo::app
