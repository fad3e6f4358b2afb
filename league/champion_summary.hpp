#pragma once
// The League client's own champion list (its game data's champion summary): champion ids, keys and
// names that the pages fall back on when the publisher's data service is out of reach.
#include "common/json.hpp"
#include "core/dispatcher.hpp"
#include "core/shared_state.hpp"

namespace halvo::league {

// [{"id": alias, "key": number, "name": name}, …] from the client's summary, in its order. The
// placeholder entry (id -1, "None") and entries without a positive id, an alias or a name are left out.
common::json champions_from_summary(const common::json& summary);

core::CommandOutcome champion_summary(const core::Shared& shared);

// champion_summary.
void register_champion_summary_command(core::Dispatcher& dispatcher);

}  // namespace halvo::league
