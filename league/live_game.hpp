#pragma once
// The game's Live Client Data interface on 127.0.0.1:2999: the whole game document (slimmed for the
// pages and the recorder) and the active player's level and ability levels.
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "core/dispatcher.hpp"
#include "core/shared_state.hpp"

namespace halvo::league {

inline constexpr std::string_view kLiveGameOrigin = "https://127.0.0.1:2999";
inline constexpr std::string_view kAllGameDataPath = "/liveclientdata/allgamedata";
inline constexpr std::string_view kActivePlayerPath = "/liveclientdata/activeplayer";

inline constexpr std::string_view kGameUnavailable = "partie indisponible";
inline constexpr std::string_view kGameStatus = "statut {}";
inline constexpr std::string_view kGameUnreadable = "réponse illisible";

// A parsed answer of the game, or one of the three failure texts.
struct LiveAnswer {
    std::optional<common::json> value;
    std::string error;
    bool ok() const { return value.has_value(); }
};

// The all-game-data document with the active player's abilities reduced to their levels and its
// rune details removed. Blocks for at most the local client's time limit.
LiveAnswer fetch_all_game_data(const core::Shared& shared);

// Pure pieces.
// In place: only an object's `activePlayer` object changes.
void slim_game_document(common::json& document);
// Q, W, E, R → the `abilityLevel` of each entry of `abilities`, or null.
common::ordered_json ability_levels(const common::json& abilities);
// {level, abilities: {Q, W, E, R}} from the active-player answer.
common::ordered_json skills_answer(const common::json& active_player);

// Live-game commands: live_game, live_skills.
void register_live_game_commands(core::Dispatcher& dispatcher);

// Tests point the requests at a fake game; an empty text restores the game's own origin. Never fed
// from outside input: the game's port is fixed.
void set_live_game_origin_for_tests(std::string origin);

}  // namespace halvo::league
