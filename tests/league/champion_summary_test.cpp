/*
 * Checks how the client's champion summary becomes the list of id, key and name given to the
 * pages. The first test calls champions_from_summary directly on JSON texts; the second goes
 * through the champion_summary command against the fixture's scripted client, before connecting,
 * after connecting, and then with answers it must refuse. Both compare serialised text, so the
 * order of entries and fields counts as much as the values.
 */
#include <gtest/gtest.h>

#include "league/champion_summary.hpp"
#include "tests/league/league_fixture.hpp"

using namespace halvo;
using common::json;
using testkit::Reply;

namespace {

struct SummaryCase {
    const char* name;
    const char* summary;
    const char* champions;
};

TEST(ChampionSummary, KeepsIdsKeysAndNames) {
    // The alias becomes the id and the numeric id becomes the key: 62 with alias MonkeyKing gives
    // "id":"MonkeyKing","key":62. Ids -1 and 0 are dropped, as are text or fractional ones and
    // 9223372036854775808, one more than a signed 64-bit integer holds.
    const SummaryCase cases[] = {
        {"placeholder left out, alias is the id",
         R"([{"id":-1,"name":"None","alias":"None","roles":[]},{"id":62,"name":"Wukong","alias":"MonkeyKing","roles":["fighter"]},)"
         R"({"id":20,"name":"Nunu et Willump","alias":"Nunu"}])",
         R"([{"id":"MonkeyKing","key":62,"name":"Wukong"},{"id":"Nunu","key":20,"name":"Nunu et Willump"}])"},
        {"odd entries skipped",
         R"([5,"Ahri",null,{"id":"103","name":"Ahri","alias":"Ahri"},{"id":103.5,"name":"Ahri","alias":"Ahri"},)"
         R"({"id":0,"name":"Zero","alias":"Zero"},{"id":22,"name":"","alias":"Ashe"},{"id":22,"name":"Ashe","alias":null},)"
         R"({"id":22,"name":"Ashe"},{"id":9223372036854775808,"name":"Big","alias":"Big"},{"id":222,"name":"Jinx","alias":"Jinx"}])",
         R"([{"id":"Jinx","key":222,"name":"Jinx"}])"},
        {"not a list", R"({"id":1,"name":"Annie","alias":"Annie"})", "[]"},
        {"empty list", "[]", "[]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(common::dump_json(league::champions_from_summary(json::parse(c.summary))), c.champions) << c.name;
    }
}

class ChampionSummaryCommand : public leaguetest::LeagueTest {};

TEST_F(ChampionSummaryCommand, ReadsTheClientsSummary) {
    // connect() has not run yet, so the command must refuse by itself, without sending a request.
    EXPECT_EQ(app.call("champion_summary", "{}").payload, "client fermé");
    EXPECT_TRUE(client.requests().empty());

    connect();
    const auto read = app.call("champion_summary", "{}");
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.payload,
              R"([{"id":"Annie","key":1,"name":"Annie"},{"id":"MonkeyKing","key":62,"name":"Wukong"},)"
              R"({"id":"Ahri","key":103,"name":"Ahri"},{"id":"Nunu","key":20,"name":"Nunu et Willump"}])");
    EXPECT_EQ(client.request_lines(), (std::vector<std::string>{"GET /lol-game-data/assets/v1/champion-summary.json"}));

    // While the client is still loading its game data it answers 404; a cut body and an object are
    // no list of champions.
    const std::pair<Reply, const char*> refusals[] = {
        {Reply{404, R"({"errorCode":"RPC_ERROR","httpStatus":404,"message":"Not found"})"}, "statut 404"},
        {Reply{200, R"([{"id":1,"name":"Annie")"}, "réponse illisible"},
        {Reply{200, R"({"id":1,"name":"Annie","alias":"Annie"})"}, "réponse illisible"},
    };
    for (const auto& [reply, error] : refusals) {
        // The connection stays up between rounds, so a refusal here comes from the answer itself
        // and not from a closed client.
        client.set_champion_summary(reply);
        const auto refused = app.call("champion_summary", "{}");
        EXPECT_FALSE(refused.ok) << error;
        EXPECT_EQ(refused.payload, error);
    }
}

}  // namespace
