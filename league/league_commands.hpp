#pragma once
// Every command of the League client link, for the dispatcher.
#include "core/dispatcher.hpp"

namespace halvo::league {

// client_state, set_open_with_league, import_runes, champ_select, set_spells, game_lineup,
// champion_summary.
void register_league_client_commands(core::Dispatcher& dispatcher);

}  // namespace halvo::league
