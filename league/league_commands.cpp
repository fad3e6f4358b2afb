/*
 * Gathers the command registrations of four League modules on one dispatcher, so that a caller
 * needs a single call.
 */
#include "league/league_commands.hpp"

#include "league/champ_select.hpp"
#include "league/champion_summary.hpp"
#include "league/lcu_watcher.hpp"
#include "league/rune_import.hpp"

namespace halvo::league {

void register_league_client_commands(core::Dispatcher& d) {
    register_watcher_commands(d);
    register_rune_commands(d);
    register_champ_select_commands(d);
    register_champion_summary_command(d);
}

}  // namespace halvo::league
