/*
 * Builds two JSON answers from two constants and serves them over HTTPS. The active player's
 * object is written once: it is served alone on one path and inserted under "activePlayer" in the
 * document of the other, so both answers agree. The constructor starts the inherited server and
 * then scripts the two paths; from there the base class records each request and looks up its
 * answer.
 */
#include "tests/kit/fake_live_game.hpp"

#include <nlohmann/json.hpp>

#include "tests/kit/test_ca.hpp"

namespace halvo::testkit {

namespace {

// The identity has to match the first entry of "allPlayers" in kRestOfGame: "Lysandre#EUW" is the
// game name, "#" and the tag line. The keystone, id 8112, also stands there and again as the first
// general rune, so a change to it belongs in all three places. "Passive" has no "abilityLevel",
// unlike Q, W, E and R.
constexpr const char* kActivePlayer = R"({
  "abilities": {
    "E": {"abilityLevel": 1, "displayName": "Bond de l'éclair", "id": "AhriE",
          "rawDescription": "GeneratedTip_Spell_AhriE_Description", "rawDisplayName": "GeneratedTip_Spell_AhriE_DisplayName"},
    "Passive": {"displayName": "Essence volée", "id": "AhriPassive",
                "rawDescription": "GeneratedTip_Passive_AhriPassive_Description", "rawDisplayName": "GeneratedTip_Passive_AhriPassive_DisplayName"},
    "Q": {"abilityLevel": 3, "displayName": "Orbe d'illusion", "id": "AhriQ",
          "rawDescription": "GeneratedTip_Spell_AhriQ_Description", "rawDisplayName": "GeneratedTip_Spell_AhriQ_DisplayName"},
    "R": {"abilityLevel": 1, "displayName": "Assaut spirituel", "id": "AhriR",
          "rawDescription": "GeneratedTip_Spell_AhriR_Description", "rawDisplayName": "GeneratedTip_Spell_AhriR_DisplayName"},
    "W": {"abilityLevel": 2, "displayName": "Feu follet", "id": "AhriW",
          "rawDescription": "GeneratedTip_Spell_AhriW_Description", "rawDisplayName": "GeneratedTip_Spell_AhriW_DisplayName"}
  },
  "championStats": {"abilityPower": 94.0, "armor": 31.4, "attackDamage": 58.2, "attackRange": 550.0,
                    "currentHealth": 702.5, "maxHealth": 854.0, "moveSpeed": 335.0, "resourceType": "MANA",
                    "resourceValue": 412.0, "resourceMax": 620.0},
  "currentGold": 1234.5,
  "fullRunes": {
    "generalRunes": [{"displayName": "Électrocution", "id": 8112, "rawDescription": "perk_tooltip_Electrocute",
                      "rawDisplayName": "perk_displayname_Electrocute"},
                     {"displayName": "Goût du sang", "id": 8139, "rawDescription": "perk_tooltip_TasteOfBlood",
                      "rawDisplayName": "perk_displayname_TasteOfBlood"}],
    "keystone": {"displayName": "Électrocution", "id": 8112, "rawDescription": "perk_tooltip_Electrocute",
                 "rawDisplayName": "perk_displayname_Electrocute"},
    "primaryRuneTree": {"displayName": "Domination", "id": 8100, "rawDescription": "perkstyle_tooltip_7200",
                        "rawDisplayName": "perkstyle_displayname_7200"},
    "secondaryRuneTree": {"displayName": "Sorcellerie", "id": 8200, "rawDescription": "perkstyle_tooltip_7202",
                          "rawDisplayName": "perkstyle_displayname_7202"},
    "statRunes": [{"id": 5008, "rawDescription": "perk_tooltip_StatModAdaptive"},
                  {"id": 5008, "rawDescription": "perk_tooltip_StatModAdaptive"},
                  {"id": 5002, "rawDescription": "perk_tooltip_StatModArmor"}]
  },
  "level": 6,
  "riotId": "Lysandre#EUW",
  "riotIdGameName": "Lysandre",
  "riotIdTagLine": "EUW",
  "summonerName": "Lysandre#EUW",
  "teamRelativeColors": true
})";

constexpr const char* kRestOfGame = R"({
  "allPlayers": [
    {"championName": "Ahri", "isBot": false, "isDead": false, "items": [{"itemID": 1056, "slot": 0}],
     "level": 6, "position": "MIDDLE", "rawChampionName": "game_character_displayname_Ahri",
     "respawnTimer": 0.0, "riotId": "Lysandre#EUW", "riotIdGameName": "Lysandre", "riotIdTagLine": "EUW",
     "runes": {"keystone": {"displayName": "Électrocution", "id": 8112}},
     "scores": {"assists": 1, "creepScore": 52, "deaths": 0, "kills": 2, "wardScore": 3.5},
     "skinID": 0, "summonerName": "Lysandre#EUW",
     "summonerSpells": {"summonerSpellOne": {"displayName": "Embrasement"}, "summonerSpellTwo": {"displayName": "Saut éclair"}},
     "team": "ORDER"},
    {"championName": "Zed", "isBot": false, "isDead": true, "items": [],
     "level": 5, "position": "MIDDLE", "rawChampionName": "game_character_displayname_Zed",
     "respawnTimer": 12.5, "riotId": "Ombre#KR1", "riotIdGameName": "Ombre", "riotIdTagLine": "KR1",
     "runes": {"keystone": {"displayName": "Électrocution", "id": 8112}},
     "scores": {"assists": 0, "creepScore": 47, "deaths": 2, "kills": 0, "wardScore": 1.0},
     "skinID": 1, "summonerName": "Ombre#KR1",
     "summonerSpells": {"summonerSpellOne": {"displayName": "Embrasement"}, "summonerSpellTwo": {"displayName": "Saut éclair"}},
     "team": "CHAOS"}
  ],
  "events": {"Events": [
    {"EventID": 0, "EventName": "GameStart", "EventTime": 0.0325},
    {"EventID": 1, "EventName": "MinionsSpawning", "EventTime": 65.0},
    {"Assisters": [], "EventID": 2, "EventName": "ChampionKill", "EventTime": 401.7,
     "KillerName": "Lysandre", "VictimName": "Ombre"}
  ]},
  "gameData": {"gameMode": "CLASSIC", "gameTime": 432.18, "mapName": "Map11", "mapNumber": 11, "mapTerrain": "Default"}
})";

}  // namespace

// Parsing and dumping again drops the literal's layout, and throws if an edit broke its JSON.
std::string sample_active_player() { return nlohmann::json::parse(kActivePlayer).dump(); }

std::string sample_all_game_data() {
    auto document = nlohmann::json::parse(kRestOfGame);
    // The constant has no such key, so this adds one at the top level and replaces nothing.
    document["activePlayer"] = nlohmann::json::parse(kActivePlayer);
    return document.dump();
}

// The base constructor returns with the server already listening; until the calls below have run,
// these paths get the 404 for unscripted requests.
FakeLiveGame::FakeLiveGame() : FakeServer(test_certs().server_cert, test_certs().server_key) {
    // The text is built once and kept in the script, so repeated requests get the same bytes.
    on("GET", kAllGameDataPath, Reply{200, sample_all_game_data()});
    on("GET", kActivePlayerPath, Reply{200, sample_active_player()});
}

}  // namespace halvo::testkit
