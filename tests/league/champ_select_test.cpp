/*
 * Checks how champion-select and game sessions are condensed into the JSON the view gets. Two
 * table tests call the conversions directly, on full, empty and misshapen input. The fixture tests
 * then send commands through the app to a fake client and look at the answers, the requests that
 * reached the client and the log. Results are compared as whole dumped strings, so key order and
 * nulls count as well as values.
 */
#include <gtest/gtest.h>

#include "league/champ_select.hpp"
#include "tests/league/league_fixture.hpp"

using namespace halvo;
using common::json;
using testkit::Reply;

namespace {

// A champion-select session as the client sends it, cut down to what matters plus some noise.
constexpr const char* kSession = R"({
  "actions": [
    [{"actorCellId":0,"championId":55,"completed":true,"id":1,"isAllyAction":true,"isInProgress":false,"pickTurn":1,"type":"ban"},
     {"actorCellId":5,"championId":0,"completed":true,"id":2,"isAllyAction":false,"isInProgress":false,"pickTurn":1,"type":"ban"},
     {"actorCellId":6,"championId":238,"completed":true,"id":3,"isAllyAction":false,"isInProgress":false,"pickTurn":1,"type":"ban"},
     {"actorCellId":1,"championId":157,"completed":false,"id":4,"isAllyAction":true,"isInProgress":true,"pickTurn":1,"type":"ban"}],
    [{"actorCellId":2,"championId":103,"completed":true,"id":7,"isAllyAction":true,"isInProgress":false,"pickTurn":2,"type":"pick"},
     {"actorCellId":5,"championId":64,"completed":false,"id":8,"isAllyAction":false,"isInProgress":true,"pickTurn":2,"type":"pick"}],
    "pas une liste",
    [5, {"actorCellId":3,"championId":84,"completed":true,"id":9,"isAllyAction":true,"type":"ban"}]
  ],
  "allowRerolling": false,
  "bans": {"myTeamBans": [], "numBans": 6, "theirTeamBans": []},
  "gameId": 7012345678,
  "isSpectating": false,
  "localPlayerCellId": 2,
  "myTeam": [
    {"assignedPosition":"top","cellId":0,"championId":0,"championPickIntent":86,"puuid":"p0","spell1Id":4,"spell2Id":12,"team":1},
    {"assignedPosition":"middle","cellId":2,"championId":103,"championPickIntent":0,"puuid":"p2","spell1Id":4,"spell2Id":14,"team":1},
    "pas un joueur"
  ],
  "theirTeam": [{"assignedPosition":"","cellId":5,"championId":0,"championPickIntent":0,"team":2}],
  "timer": {"adjustedTimeLeftInPhase":27000,"internalNowInEpochMs":1772400000000,"isInfinite":false,"phase":"BAN_PICK","totalTimeInPhase":30000}
})";

// What kSession must give. Completed bans are split by isAllyAction: 55 and 84 are mine, 238 is
// theirs, while champion 0 and the unfinished ban of 157 are left out. Cell 2 is the local one, so
// its completed pick locks and its spells 4 and 14 are taken. The text among the actions is
// skipped, but the text in myTeam keeps its place as an entry of nulls.
constexpr const char* kDraft =
    R"({"bans":{"mine":[55,84],"theirs":[238]},"localPlayerCellId":2,"myPickLocked":true,"mySpells":[4,14],)"
    R"("myTeam":[{"assignedPosition":"top","cellId":0,"championId":0,"championPickIntent":86},)"
    R"({"assignedPosition":"middle","cellId":2,"championId":103,"championPickIntent":0},)"
    R"({"assignedPosition":null,"cellId":null,"championId":null,"championPickIntent":null}],)"
    R"("phase":"BAN_PICK","theirTeam":[{"assignedPosition":"","cellId":5,"championId":0,"championPickIntent":0}]})";

// One row for either table: session is the input, draft the exact text expected, and name tells
// which row failed.
struct DraftCase {
    const char* name;
    const char* session;
    const char* draft;
};

TEST(Draft, CondensesTheSession) {
    // With nothing usable, teams and bans stay empty lists while the single values and mySpells
    // are null, so a reader can loop over the lists without a check.
    const char* empty =
        R"({"bans":{"mine":[],"theirs":[]},"localPlayerCellId":null,"myPickLocked":false,"mySpells":null,"myTeam":[],"phase":null,"theirTeam":[]})";
    // The later rows pin down the odd cases. A completed pick by cell 2 does not lock for cell 1,
    // and a ban whose championId is the text "7" is ignored. A spell that is missing or not an
    // integer (7.5) becomes 0 once a member is matched, whereas mySpells is null when no member
    // matches. A localPlayerCellId of "2" is handed on as it came but does not count as a cell
    // number.
    const DraftCase cases[] = {
        {"recorded session", kSession, kDraft},
        {"not an object", "[1,2]", empty},
        {"empty object", "{}", empty},
        {"pick by another cell, ban not completed",
         R"({"localPlayerCellId":1,"actions":[[{"type":"pick","completed":true,"actorCellId":2},)"
         R"({"type":"ban","completed":false,"championId":7,"isAllyAction":true},)"
         R"({"type":"ban","completed":true,"championId":"7"}]],"myTeam":[{"cellId":1,"spell1Id":4}],"timer":[]})",
         R"({"bans":{"mine":[],"theirs":[]},"localPlayerCellId":1,"myPickLocked":false,"mySpells":[4,0],)"
         R"("myTeam":[{"assignedPosition":null,"cellId":1,"championId":null,"championPickIntent":null}],"phase":null,"theirTeam":[]})"},
        // No local cell: the first member without an integer cell is taken, and no pick is locked.
        {"no local cell",
         R"({"actions":[[{"type":"pick","completed":true}]],"myTeam":[{"cellId":0,"spell1Id":1,"spell2Id":2},)"
         R"({"cellId":"x","spell1Id":6,"spell2Id":7.5}],"theirTeam":{"a":1}})",
         R"({"bans":{"mine":[],"theirs":[]},"localPlayerCellId":null,"myPickLocked":false,"mySpells":[6,0],)"
         R"("myTeam":[{"assignedPosition":null,"cellId":0,"championId":null,"championPickIntent":null},)"
         R"({"assignedPosition":null,"cellId":"x","championId":null,"championPickIntent":null}],"phase":null,"theirTeam":[]})"},
        {"no local cell, every member has one", R"({"myTeam":[{"cellId":0}],"localPlayerCellId":"2"})",
         R"({"bans":{"mine":[],"theirs":[]},"localPlayerCellId":"2","myPickLocked":false,"mySpells":null,)"
         R"("myTeam":[{"assignedPosition":null,"cellId":0,"championId":null,"championPickIntent":null}],"phase":null,"theirTeam":[]})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(common::dump_json(league::draft_from_session(json::parse(c.session))), c.draft) << c.name;
    }
}

TEST(Lineup, TakesBothTeamsAndTheQueue) {
    // The queue number comes from gameData.queue.id and position from selectedPosition. A member
    // that is not an object ("x") still takes a place, with nulls, but a team that is not a list
    // becomes an empty one.
    const DraftCase cases[] = {
        {"game in progress",
         R"({"gameClient":{"running":true,"serverIp":"","serverPort":0},"gameData":{"gameId":7012345678,"isCustomGame":false,)"
         R"("queue":{"gameMode":"CLASSIC","id":420,"type":"RANKED_SOLO_5x5"},)"
         R"("teamOne":[{"championId":103,"puuid":"p2","selectedPosition":"MIDDLE","team":1},{"championId":86,"selectedPosition":"TOP"}],)"
         R"("teamTwo":[{"championId":238},"x"]},"phase":"InProgress"})",
         R"({"queueId":420,"teamOne":[{"championId":103,"position":"MIDDLE"},{"championId":86,"position":"TOP"}],)"
         R"("teamTwo":[{"championId":238,"position":null},{"championId":null,"position":null}]})"},
        {"no game data", R"({"phase":"None"})", R"({"queueId":null,"teamOne":[],"teamTwo":[]})"},
        {"odd shapes", R"({"gameData":{"queue":[420],"teamOne":{"a":1},"teamTwo":null}})",
         R"({"queueId":null,"teamOne":[],"teamTwo":[]})"},
        {"not an object", R"("None")", R"({"queueId":null,"teamOne":[],"teamTwo":[]})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(common::dump_json(league::lineup_from_session(json::parse(c.session))), c.draft) << c.name;
    }
}

// Adds nothing to the league fixture; it gives these tests a suite name of their own.
class ChampSelect : public leaguetest::LeagueTest {};

// Goes through three states in order: no client, a client that answers, and a client that refuses
// or sends broken JSON.
TEST_F(ChampSelect, CommandsAnswerFromTheClient) {
    EXPECT_EQ(app.call("champ_select", "{}").payload, "client fermé");
    EXPECT_EQ(app.call("game_lineup", "{}").payload, "client fermé");
    EXPECT_EQ(app.call("set_spells", R"({"spell1":4,"spell2":14})").payload, "client fermé");
    // The three commands above were refused without a request being sent.
    EXPECT_TRUE(client.requests().empty());

    connect();
    client.set_champ_select(Reply{200, kSession});
    const auto draft = app.call("champ_select", "{}");
    EXPECT_TRUE(draft.ok);
    // The same text as in the table test: the command hands on the conversion's result unchanged.
    EXPECT_EQ(draft.payload, kDraft);
    client.set_gameflow_session(Reply{200, R"({"gameData":{"queue":{"id":440},"teamOne":[{"championId":1}],"teamTwo":[]}})"});
    EXPECT_EQ(app.call("game_lineup", "{}").payload,
              R"({"queueId":440,"teamOne":[{"championId":1,"position":null}],"teamTwo":[]})");
    // One GET for each command answered so far. The check stands before the failing calls, which
    // send requests of their own.
    EXPECT_EQ(client.request_lines(),
              (std::vector<std::string>{"GET /lol-champ-select/v1/session", "GET /lol-gameflow/v1/session"}));

    // Out of champion select the client answers 404: the view keeps its draft.
    client.set_champ_select(Reply{404, R"({"errorCode":"RPC_ERROR","httpStatus":404})"});
    const auto refused = app.call("champ_select", "{}");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.payload, "statut 404");
    // A success status with a body that does not parse gets its own message, not a status one.
    client.set_gameflow_session(Reply{200, "{"});
    EXPECT_EQ(app.call("game_lineup", "{}").payload, "réponse illisible");
    // Neither reading command logs, even when it fails; set_spells does, as the next test shows.
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(ChampSelect, SetSpellsChecksSendsAndLogs) {
    connect();
    // Refused in turn: the same spell twice, 0, 65, and the smallest 64-bit integer, which parses
    // as a number and must then fail the range check. With 64 and 1 accepted further down, the
    // first spell's upper limit lies exactly between 64 and 65.
    for (const char* body : {R"({"spell1":4,"spell2":4})", R"({"spell1":0,"spell2":4})", R"({"spell1":65,"spell2":4})",
                             R"({"spell1":4,"spell2":-9223372036854775808})"}) {
        EXPECT_EQ(app.call("set_spells", body).payload, "sorts invalides") << body;
    }
    // A missing key is reported by name, with a different message from that for a bad value.
    EXPECT_EQ(app.call("set_spells", R"({"spell1":4})").payload, "command set_spells missing required key spell2");
    // All the refusals above happen before anything is sent or logged, although the client is
    // connected.
    EXPECT_TRUE(client.requests().empty());
    EXPECT_TRUE(log_lines().empty());

    const auto ok = app.call("set_spells", R"({"spell1":4,"spell2":14})");
    EXPECT_TRUE(ok.ok);
    // Success has no data to return, so the payload is the JSON null as text.
    EXPECT_EQ(ok.payload, "null");
    const auto requests = client.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method + " " + requests[0].path, "PATCH /lol-champ-select/v1/session/my-selection");
    // The command's spell1 and spell2 go out as spell1Id and spell2Id, in the same order.
    EXPECT_EQ(requests[0].body, R"({"spell1Id":4,"spell2Id":14})");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_TRUE(app.call("set_spells", R"({"spell1":64,"spell2":1})").ok);

    client.set_my_selection(Reply{500, "{}"});
    EXPECT_EQ(app.call("set_spells", R"({"spell1":4,"spell2":14})").payload, "statut 500");
    // One line for each call that reached the client, in call order. The call answered with 500
    // leaves only the warning, so the line about chosen spells is not written for a change the
    // client refused.
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"[INFO] sorts choisis : 4 et 14", "[INFO] sorts choisis : 64 et 1",
                                                     "[WARN] sorts : statut 500"}));
}

}  // namespace
