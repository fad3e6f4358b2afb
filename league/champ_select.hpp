#pragma once
// Around a game, straight from the League client: the champion-select draft, the summoner spells,
// and both teams of the game about to start or running. Results are dynamic JSON (keys in byte order).
#include <cstdint>

#include "common/json.hpp"
#include "core/dispatcher.hpp"
#include "core/shared_state.hpp"

namespace halvo::league {

// Pure pieces over the client's answers.
common::json draft_from_session(const common::json& session);
common::json lineup_from_session(const common::json& gameflow_session);
// Two different spells, each from 1 to 64.
bool valid_spells(std::int64_t spell1, std::int64_t spell2);

core::CommandOutcome champ_select(const core::Shared& shared);
core::CommandOutcome set_spells(const core::Shared& shared, std::int64_t spell1, std::int64_t spell2);
core::CommandOutcome game_lineup(const core::Shared& shared);

// champ_select, set_spells, game_lineup.
void register_champ_select_commands(core::Dispatcher& dispatcher);

}  // namespace halvo::league
