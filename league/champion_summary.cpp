/*
 * Turns the champion list served by the League client into the short entries the pages use. The
 * command needs the shared credentials, fetches the list with lcu_get, refuses an answer that is
 * not an array and hands the rest to a pure filter, so one bad entry is dropped without failing
 * the whole list.
 */
#include "league/champion_summary.hpp"

#include <string>

#include "league/lcu.hpp"

namespace halvo::league {

using common::json;

namespace {

constexpr std::string_view kSummaryPath = "/lol-game-data/assets/v1/champion-summary.json";

// A non-empty string member, or nullptr.
const std::string* text_member(const json& entry, const char* key) {
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return nullptr;
    // Points into entry, so it is usable only while the parsed summary lives.
    return &it->get_ref<const std::string&>();
}

}  // namespace

json champions_from_summary(const json& summary) {
    json out = json::array();
    if (!summary.is_array()) return out;
    for (const auto& entry : summary) {
        if (!entry.is_object()) continue;
        // The const operator[] needs a key that exists, hence the contains test; a null in its
        // place makes key empty.
        const auto key = json_i64(entry.contains("id") ? entry["id"] : json(nullptr));
        const std::string* alias = text_member(entry, "alias");
        const std::string* name = text_member(entry, "name");
        if (!key || *key <= 0 || !alias || !name) continue;
        json champion = json::object();
        // The names shift here: {"id": 1, "alias": "Annie"} becomes "id": "Annie" and "key": 1.
        champion["id"] = *alias;
        champion["key"] = *key;
        champion["name"] = *name;
        out.push_back(std::move(champion));
    }
    return out;
}

core::CommandOutcome champion_summary(const core::Shared& shared) {
    const auto credentials = lcu_credentials(shared);
    if (!credentials) return core::CommandOutcome::error(std::string(kClientClosed));
    const auto summary = lcu_get(shared, *credentials, kSummaryPath);
    if (!summary.ok()) return core::CommandOutcome::error(summary.error);
    // The client answers a list; anything else is not a summary it would send.
    if (!summary.value->is_array()) return core::CommandOutcome::error(std::string(kClientUnreadable));
    return core::CommandOutcome::json(champions_from_summary(*summary.value));
}

void register_champion_summary_command(core::Dispatcher& d) {
    d.set_handler("champion_summary", [](shell::App& app, const core::CommandArgs&) {
        return champion_summary(app.states().expect<core::Shared>());
    });
}

}  // namespace halvo::league
