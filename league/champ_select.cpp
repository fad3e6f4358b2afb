/*
 * Reads the draft and the lineup from the League client and sends it the player's spell choice.
 * Each command first takes the shared credentials and stops with the "client closed" text if there
 * are none, then makes one request through lcu_get or lcu_send. The two read commands pass the
 * parsed session to a pure function that reshapes it. Those functions tolerate missing or mistyped
 * members, which become null, an empty list or a skipped entry, so they do not fail on a partial
 * session.
 */
#include "league/champ_select.hpp"

#include <fmt/format.h>

#include <optional>
#include <vector>
#include <span>

#include "core/log.hpp"
#include "league/lcu.hpp"

namespace halvo::league {

using common::json;

namespace {

// The member of an object, or null when the value is not an object or lacks it.
json member(const json& value, const char* key) {
    if (!value.is_object()) return nullptr;
    const auto it = value.find(key);
    return it == value.end() ? json(nullptr) : *it;
}

// Follows object members only; null as soon as one is missing.
json at_path(const json& value, std::initializer_list<const char*> keys) {
    // Walks by pointer inside value, so only the member finally reached is copied.
    const json* at = &value;
    for (const char* key : keys) {
        if (!at->is_object()) return nullptr;
        const auto it = at->find(key);
        if (it == at->end()) return nullptr;
        at = &*it;
    }
    return *at;
}

// Empty for an absent member as well as for one that is no integer or does not fit.
std::optional<std::int64_t> i64_member(const json& value, const char* key) { return json_i64(member(value, key)); }

bool text_is(const json& value, const char* key, std::string_view text) {
    // member returns a copy; it must stay in this local while get_ref's reference is compared.
    const json v = member(value, key);
    return v.is_string() && v.get_ref<const std::string&>() == text;
}

bool is_true(const json& value, const char* key) {
    // Only the JSON boolean counts: 1 or "true" gives false.
    const json v = member(value, key);
    return v.is_boolean() && v.get<bool>();
}

// Copies the listed members of each element; an element that is not an object gives nulls.
using KeyMap = std::pair<const char*, const char*>;  // result key, client member

// A team member of the draft, and a player of the lineup.
constexpr KeyMap kMemberKeys[] = {{"assignedPosition", "assignedPosition"},
                                  {"cellId", "cellId"},
                                  {"championId", "championId"},
                                  {"championPickIntent", "championPickIntent"}};
// The lineup renames the client's "selectedPosition" to "position".
constexpr KeyMap kPlayerKeys[] = {{"championId", "championId"}, {"position", "selectedPosition"}};

json pick_members(const json& list, std::span<const KeyMap> keys) {
    json out = json::array();
    if (!list.is_array()) return out;
    for (const auto& element : list) {
        json item = json::object();
        // Every listed key is written: {"cellId": 2} read with kMemberKeys gives cellId 2 and null
        // for the other three, so the results have the same shape whatever the client left out.
        for (const auto& [to, from] : keys) item[to] = member(element, from);
        out.push_back(std::move(item));
    }
    return out;
}

}  // namespace

// Flattens the actions once, then goes over them twice: for the completed bans of both sides, and
// for the local player's completed pick. The team lists are copied through pick_members.
json draft_from_session(const json& session) {
    json mine = json::array();
    json theirs = json::array();
    // The actions come grouped by turn: a list of lists.
    std::vector<const json*> actions;
    const auto turns = session.find("actions");  // end() when the session is not an object
    if (turns != session.end() && turns->is_array()) {
        for (const auto& turn : *turns) {
            if (!turn.is_array()) continue;
            for (const auto& action : turn) {
                // Pointers into session, not copies: they hold only as long as the caller's
                // session is alive and unchanged, which covers this call.
                if (action.is_object()) actions.push_back(&action);
            }
        }
    }
    for (const json* action : actions) {
        const auto champion = i64_member(*action, "championId");
        // A ban counts once it is completed and names a champion: championId 0, a negative one or
        // a missing one is skipped. A ban without a true "isAllyAction" goes to theirs.
        if (!text_is(*action, "type", "ban") || !is_true(*action, "completed") || !champion || *champion <= 0) continue;
        (is_true(*action, "isAllyAction") ? mine : theirs).push_back(*champion);
    }

    const auto local_cell = i64_member(session, "localPlayerCellId");
    const json my_team = member(session, "myTeam");
    json my_spells = nullptr;
    if (my_team.is_array()) {
        for (const auto& element : my_team) {
            // Two absent cells count as equal: a session without a local cell takes the first
            // member without one.
            if (i64_member(element, "cellId") != local_cell) continue;
            // A spell the member lacks becomes 0, so the result is a pair of numbers once a member
            // matched; mySpells stays null if none did.
            my_spells = json::array({i64_member(element, "spell1Id").value_or(0), i64_member(element, "spell2Id").value_or(0)});
            break;
        }
    }
    bool pick_locked = false;
    // Needed because two empty optionals compare equal: without a local cell, a completed pick
    // lacking "actorCellId" would pass for the player's own. With local cell 3, only a completed
    // pick whose actorCellId is 3 locks.
    if (local_cell) {
        for (const json* action : actions) {
            if (text_is(*action, "type", "pick") && is_true(*action, "completed") &&
                i64_member(*action, "actorCellId") == local_cell) {
                pick_locked = true;
                break;
            }
        }
    }

    json draft = json::object();
    draft["bans"] = json{{"mine", std::move(mine)}, {"theirs", std::move(theirs)}};
    // Copies the client's value as it stands, whereas local_cell above is empty for anything but a
    // fitting integer.
    draft["localPlayerCellId"] = member(session, "localPlayerCellId");
    draft["myPickLocked"] = pick_locked;
    draft["mySpells"] = std::move(my_spells);
    draft["myTeam"] = pick_members(my_team, kMemberKeys);
    draft["phase"] = at_path(session, {"timer", "phase"});
    draft["theirTeam"] = pick_members(member(session, "theirTeam"), kMemberKeys);
    return draft;
}

// A missing queue id gives null, but a missing team gives an empty list, since pick_members
// answers [] for anything that is not an array.
json lineup_from_session(const json& gameflow_session) {
    json lineup = json::object();
    lineup["queueId"] = at_path(gameflow_session, {"gameData", "queue", "id"});
    lineup["teamOne"] = pick_members(at_path(gameflow_session, {"gameData", "teamOne"}), kPlayerKeys);
    lineup["teamTwo"] = pick_members(at_path(gameflow_session, {"gameData", "teamTwo"}), kPlayerKeys);
    return lineup;
}

bool valid_spells(std::int64_t spell1, std::int64_t spell2) {
    // 4 and 14 pass; 4 and 4, 0 and 4, or 4 and 65 do not.
    return spell1 != spell2 && spell1 >= 1 && spell1 <= 64 && spell2 >= 1 && spell2 <= 64;
}

core::CommandOutcome champ_select(const core::Shared& shared) {
    const auto credentials = lcu_credentials(shared);
    if (!credentials) return core::CommandOutcome::error(std::string(kClientClosed));
    const auto session = lcu_get(shared, *credentials, "/lol-champ-select/v1/session");
    if (!session.ok()) return core::CommandOutcome::error(session.error);
    return core::CommandOutcome::json(draft_from_session(*session.value));
}

core::CommandOutcome set_spells(const core::Shared& shared, std::int64_t spell1, std::int64_t spell2) {
    // Checked before the credentials, so a bad pair gets this error whether or not the client is
    // open, and no request is made for it.
    if (!valid_spells(spell1, spell2)) return core::CommandOutcome::error("sorts invalides");
    const auto credentials = lcu_credentials(shared);
    if (!credentials) return core::CommandOutcome::error(std::string(kClientClosed));
    // The JSON library reads a list of pairs that each start with a string as an object, here
    // {"spell1Id": …, "spell2Id": …}.
    const json body = {{"spell1Id", spell1}, {"spell2Id", spell2}};
    const auto sent = lcu_send(shared, *credentials, "PATCH", "/lol-champ-select/v1/session/my-selection", body);
    // This command changes something in the client, so both outcomes are logged; the two read
    // commands here log neither.
    if (!sent.ok()) {
        core::write_log("WARN", fmt::format("sorts : {}", sent.error));
        return core::CommandOutcome::error(sent.error);
    }
    core::write_log("INFO", fmt::format("sorts choisis : {} et {}", spell1, spell2));
    // The body of the client's answer is dropped: a 2xx status is enough for success.
    return core::CommandOutcome::null();
}

core::CommandOutcome game_lineup(const core::Shared& shared) {
    const auto credentials = lcu_credentials(shared);
    if (!credentials) return core::CommandOutcome::error(std::string(kClientClosed));
    const auto session = lcu_get(shared, *credentials, "/lol-gameflow/v1/session");
    if (!session.ok()) return core::CommandOutcome::error(session.error);
    return core::CommandOutcome::json(lineup_from_session(*session.value));
}

void register_champ_select_commands(core::Dispatcher& d) {
    d.set_handler("champ_select", [](shell::App& app, const core::CommandArgs&) {
        return champ_select(app.states().expect<core::Shared>());
    });
    d.set_handler("set_spells", [](shell::App& app, const core::CommandArgs& a) {
        return set_spells(app.states().expect<core::Shared>(), a.i64("spell1"), a.i64("spell2"));
    });
    d.set_handler("game_lineup", [](shell::App& app, const core::CommandArgs&) {
        return game_lineup(app.states().expect<core::Shared>());
    });
}

}  // namespace halvo::league
