/*
 * Turns the client snapshot into JSON whose members keep the order in which they are assigned
 * here.
 */
#include "core/client_state.hpp"

namespace halvo::core {

using common::or_null;

common::ordered_json client_state_json(const ClientState& state) {
    common::ordered_json j;
    j["running"] = state.running;
    j["phase"] = or_null(state.phase);
    if (state.account) {
        const auto& a = *state.account;
        common::ordered_json acc;
        acc["gameName"] = a.gameName;
        acc["tagLine"] = a.tagLine;
        acc["region"] = or_null(a.region);
        acc["locale"] = or_null(a.locale);
        acc["icon"] = or_null(a.icon);
        acc["level"] = or_null(a.level);
        j["account"] = std::move(acc);
    } else {
        // The key is written even without an account, so readers find null rather than a missing
        // member.
        j["account"] = nullptr;
    }
    return j;
}

}  // namespace halvo::core
