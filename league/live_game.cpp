/*
 * Asks the running game for its data over HTTP and cuts the answers down to what is passed on.
 * Both commands go through get_json, which makes one new request per call and turns a failed
 * request, a status outside 200 to 299 or an unparsable body into an error text. The reshaping
 * functions work on parsed JSON alone and put null where a level is missing. The only state kept
 * here is the test origin, behind its mutex.
 */
#include "league/live_game.hpp"

#include <fmt/format.h>

#include <mutex>

namespace halvo::league {

using common::json;
using common::ordered_json;

namespace {

constexpr std::string_view kAbilityKeys[] = {"Q", "W", "E", "R"};

std::mutex g_origin_mutex;
std::string g_test_origin;

std::string live_origin() {
    // Returns a copy made under the lock, so a change of origin cannot alter the text while a
    // request is being built from it.
    std::lock_guard lock(g_origin_mutex);
    return g_test_origin.empty() ? std::string(kLiveGameOrigin) : g_test_origin;
}

// The value at "/<key>/abilityLevel" inside `abilities`, or null when the pointer finds nothing.
json ability_level(const json& abilities, std::string_view key) {
    if (!abilities.is_object()) return nullptr;
    const auto entry = abilities.find(std::string(key));
    if (entry == abilities.end() || !entry->is_object()) return nullptr;
    const auto level = entry->find("abilityLevel");
    return level == entry->end() ? json(nullptr) : *level;
}

LiveAnswer get_json(const core::Shared& shared, std::string_view path) {
    LiveAnswer answer;
    common::HttpRequest request;
    request.url = live_origin() + std::string(path);
    const auto result = shared.local_client->send(request);
    if (!result.ok()) {
        answer.error = kGameUnavailable;
        return answer;
    }
    const auto& response = *result.response;
    // The status is checked before the body is parsed, so an error page in JSON is never taken for
    // game data: a 404 gives "statut 404".
    if (response.status < 200 || response.status > 299) {
        answer.error = fmt::format(fmt::runtime(kGameStatus), response.status);
        return answer;
    }
    answer.value = common::parse_json(response.body);
    if (!answer.value) answer.error = kGameUnreadable;
    return answer;
}

}  // namespace

void set_live_game_origin_for_tests(std::string origin) {
    std::lock_guard lock(g_origin_mutex);
    g_test_origin = std::move(origin);
}

ordered_json ability_levels(const json& abilities) {
    ordered_json out = ordered_json::object();
    // All four keys are written whatever the input: {"Q": {"abilityLevel": 3}} gives Q 3 and null
    // for W, E and R.
    for (const auto key : kAbilityKeys) out[std::string(key)] = ordered_json(ability_level(abilities, key));
    return out;
}

void slim_game_document(json& document) {
    if (!document.is_object()) return;
    const auto player = document.find("activePlayer");
    if (player == document.end() || !player->is_object()) return;
    const auto abilities = player->find("abilities");
    std::optional<json> levels;
    // Only an abilities member that exists is replaced. When it is absent it stays absent, unlike
    // in skills_answer, which then writes four nulls.
    if (abilities != player->end()) levels = json(ability_levels(*abilities));
    player->erase("fullRunes");
    if (levels) (*player)["abilities"] = std::move(*levels);
}

ordered_json skills_answer(const json& active_player) {
    ordered_json out = ordered_json::object();
    // Null defaults keep the shape fixed: an answer that is not an object still gives a null level
    // and four null abilities.
    json level = nullptr;
    json abilities = nullptr;
    if (active_player.is_object()) {
        if (const auto it = active_player.find("level"); it != active_player.end()) level = *it;
        if (const auto it = active_player.find("abilities"); it != active_player.end()) abilities = *it;
    }
    out["level"] = ordered_json(level);
    out["abilities"] = ability_levels(abilities);
    return out;
}

LiveAnswer fetch_all_game_data(const core::Shared& shared) {
    LiveAnswer answer = get_json(shared, kAllGameDataPath);
    // A failed answer has no document to slim and goes back with its error text unchanged.
    if (answer.value) slim_game_document(*answer.value);
    return answer;
}


void register_live_game_commands(core::Dispatcher& d) {
    d.set_handler("live_game", [](shell::App& app, const core::CommandArgs&) {
        const auto answer = fetch_all_game_data(app.states().expect<core::Shared>());
        if (!answer.ok()) return core::CommandOutcome::error(answer.error);
        return core::CommandOutcome::json(*answer.value);
    });
    d.set_handler("live_skills", [](shell::App& app, const core::CommandArgs&) {
        const auto answer = get_json(app.states().expect<core::Shared>(), kActivePlayerPath);
        if (!answer.ok()) return core::CommandOutcome::error(answer.error);
        return core::CommandOutcome::json(skills_answer(*answer.value));
    });
}

}  // namespace halvo::league
