/*
 * Runs the live game commands end to end: a headless app hands each call to the dispatcher, the
 * handlers fetch from a fake server on this machine, and the tests compare the answer payloads and
 * the requests that server saw. The fixture builds an HTTP client that trusts the test CA, and
 * each test sets the game's origin before its first call. The last two tests call the JSON
 * reductions directly, without app or server.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

#include "app/launch_app.hpp"
#include "core/shared_state.hpp"
#include "league/live_game.hpp"
#include "shell/headless/headless_app.hpp"
#include "tests/kit/closed_port.hpp"
#include "tests/kit/fake_live_game.hpp"
#include "tests/kit/test_ca.hpp"

using namespace halvo;
using common::json;
using testkit::FakeLiveGame;
using testkit::FakeServer;
using testkit::Reply;

namespace {

using testkit::closed_port;

// The program's commands over a headless app whose local client trusts the test CA.
class LiveGameTest : public ::testing::Test {
protected:
    LiveGameTest() {
        league::register_live_game_commands(dispatcher_);
        shell::AppHooks hooks;
        hooks.invoke = [this](shell::App& a, shell::CommandRequest r) { return dispatcher_.invoke(a, std::move(r)); };
        app_ = std::make_unique<shell::HeadlessApp>(shell::HeadlessOptions{}, std::move(hooks));
        auto config = app::local_client_config();
        // The CA is the one setting changed from the app's own local client configuration, so the
        // certificate and time limit tests exercise the rest of it as the app supplies it.
        config.ca_file = testkit::test_certs().ca;
        std::string error;
        auto shared = std::make_shared<core::Shared>();
        shared->local_client = common::HttpClient::create(config, &error);
        // An ASSERT macro returns from its function and can't be used in a constructor, so a
        // client that fails to build is recorded here and the setup goes on.
        EXPECT_TRUE(shared->local_client) << error;
        app_->states().manage(shared);
    }
    // The origin is kept outside the fixture, so it is set again after each test; otherwise the
    // next test would start with the address of a server that has gone.
    ~LiveGameTest() override { league::set_live_game_origin_for_tests(""); }

    void point_at(const std::string& origin) { league::set_live_game_origin_for_tests(origin); }
    shell::HeadlessApp::Answer call(const std::string& command) { return app_->call(command, "{}"); }

    // Declared before the app so that it is destroyed after it: the app's invoke hook reaches this
    // dispatcher through the captured fixture pointer.
    core::Dispatcher dispatcher_;
    std::unique_ptr<shell::HeadlessApp> app_;
};

TEST_F(LiveGameTest, LiveGameSlimsOnlyTheActivePlayerAndLiveSkillsKeepsTheLevels) {
    FakeLiveGame game;
    point_at(game.origin());
    const auto answer = call("live_game");
    ASSERT_TRUE(answer.ok) << answer.payload;

    const json original = json::parse(testkit::sample_all_game_data());
    // The expected document is derived from the same sample the server sends, so a change to the
    // sample's other members needs no change here.
    json expected = original;
    expected["activePlayer"].erase("fullRunes");
    expected["activePlayer"]["abilities"] = {{"Q", 3}, {"W", 2}, {"E", 1}, {"R", 1}};
    const json got = json::parse(answer.payload);
    EXPECT_EQ(got, expected);
    // Everything but the active player's runes and ability texts goes through untouched.
    for (const char* member : {"allPlayers", "events", "gameData"}) EXPECT_EQ(got[member], original[member]) << member;
    EXPECT_EQ(got["activePlayer"]["riotId"], "Lysandre#EUW");

    const auto requests = game.requests();
    // Fatal on a wrong count, because the next lines index the first request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/liveclientdata/allgamedata");

    // The frequent poll: level, then the four ability levels in their key order.
    game.clear_requests();
    const auto skills = call("live_skills");
    ASSERT_TRUE(skills.ok) << skills.payload;
    // Compared as raw text, so key order and the lack of spaces count as well as the values.
    EXPECT_EQ(skills.payload, R"({"level":6,"abilities":{"Q":3,"W":2,"E":1,"R":1}})");
    // The log was cleared after the first command, so this counts the poll's requests alone: one,
    // to the smaller active player path.
    ASSERT_EQ(game.requests().size(), 1u);
    EXPECT_EQ(game.requests()[0].target, "/liveclientdata/activeplayer");
}

struct FailureCase {
    std::string name;
    Reply reply;
    std::string expected;
};

// Two of the three texts are checked here: a status other than 200 is reported with its number,
// and a 200 whose body can't be used is unreadable. The third, for a game that can't be reached,
// belongs to the next two tests.
TEST_F(LiveGameTest, FailuresGiveTheThreeTexts) {
    // The last case holds complete, valid JSON, so it is the cut transfer, set by the final true,
    // that must make it unreadable. An empty body with status 200 counts as unreadable too, not as
    // a missing game.
    const FailureCase cases[] = {
        {"loading", Reply{404, R"({"errorCode":"RESOURCE_NOT_FOUND"})"}, "statut 404"},
        {"server error", Reply{503, "{}"}, "statut 503"},
        {"redirect", Reply{302, ""}, "statut 302"},
        {"html", Reply{200, "<html><body>loading</body></html>", "text/html"}, "réponse illisible"},
        {"empty", Reply{200, ""}, "réponse illisible"},
        {"truncated json", Reply{200, R"({"activePlayer":{)"}, "réponse illisible"},
        {"body cut short", Reply{200, R"({"activePlayer":{"level":3}})", "application/json", {}, true}, "réponse illisible"},
    };
    FakeServer game(testkit::test_certs().server_cert, testkit::test_certs().server_key);
    point_at(game.origin());
    for (const auto& c : cases) {
        // The two commands ask for different paths, so both get the case's reply.
        game.on("GET", testkit::kAllGameDataPath, c.reply);
        game.on("GET", testkit::kActivePlayerPath, c.reply);
        for (const char* command : {"live_game", "live_skills"}) {
            const auto answer = call(command);
            EXPECT_FALSE(answer.ok) << c.name << " " << command;
            EXPECT_EQ(answer.payload, c.expected) << c.name << " " << command;
        }
    }
}

TEST_F(LiveGameTest, NoGameOrAStrangeCertificateIsUnavailable) {
    const auto& certs = testkit::test_certs();
    FakeServer stranger(certs.other_cert, certs.other_key);
    // The stranger would answer both paths correctly, so the failure can't come from its replies,
    // just from its certificate.
    stranger.on("GET", testkit::kAllGameDataPath, Reply{200, testkit::sample_all_game_data()});
    stranger.on("GET", testkit::kActivePlayerPath, Reply{200, testkit::sample_active_player()});
    for (const auto& origin : std::vector<std::string>{"https://127.0.0.1:" + std::to_string(closed_port()), stranger.origin()}) {
        point_at(origin);
        for (const char* command : {"live_game", "live_skills"}) {
            const auto answer = call(command);
            EXPECT_FALSE(answer.ok) << origin << " " << command;
            EXPECT_EQ(answer.payload, "partie indisponible") << origin << " " << command;
        }
    }
    // No request may reach the stranger: the connection has to be given up during the TLS
    // handshake, before any HTTP is sent.
    EXPECT_TRUE(stranger.requests().empty());
}

TEST_F(LiveGameTest, AGameThatNeverAnswersIsUnavailableAfterTheLocalLimit) {
    FakeServer game(testkit::test_certs().server_cert, testkit::test_certs().server_key);
    // The reply is held for 20 seconds, longer than the 15 second bound below, so a client that
    // waited for it would fail the test.
    const Reply hang{200, "{}", "application/json", std::chrono::seconds(20)};
    game.on("GET", testkit::kAllGameDataPath, hang);
    game.on("GET", testkit::kActivePlayerPath, hang);
    point_at(game.origin());
    const auto started = std::chrono::steady_clock::now();
    // Both commands wait at the same time, which keeps the test to about one time limit instead of
    // two.
    auto skills = std::async(std::launch::async, [this] { return call("live_skills"); });
    const auto answer = call("live_game");
    const auto skills_answer = skills.get();
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(answer.payload, "partie indisponible");
    EXPECT_EQ(skills_answer.payload, "partie indisponible");
    // The lower bound tells a real wait from an immediate refusal, which would give the same text.
    EXPECT_GE(elapsed, std::chrono::milliseconds(3900));
    EXPECT_LT(elapsed, std::chrono::seconds(15));
}

// Input and expected result as JSON text, shared by the two tests below. The first parses the
// expected text before comparing; the second compares the text itself.
struct SlimCase {
    std::string name;
    std::string document;
    std::string expected;
};

// Once the active player has an abilities member, whatever its type, the result has exactly Q, W,
// E and R. In the first case Q gives 1 and E gives 2, W has no level and R is absent so both
// become null, and Passive is dropped.
TEST(SlimGameDocument, ReducesAbilitiesAndDropsRunesOnly) {
    const SlimCase cases[] = {
        {"R missing, W without level",
         R"({"activePlayer":{"abilities":{"Q":{"abilityLevel":1,"id":"AhriQ"},"W":{"id":"AhriW"},"E":{"abilityLevel":2},"Passive":{"id":"P"}},"fullRunes":{"keystone":{}},"level":3},"gameData":{"gameTime":90.5}})",
         R"({"activePlayer":{"abilities":{"E":2,"Q":1,"R":null,"W":null},"level":3},"gameData":{"gameTime":90.5}})"},
        {"no abilities member: none added, runes still dropped",
         R"({"activePlayer":{"fullRunes":[],"level":1}})", R"({"activePlayer":{"level":1}})"},
        {"abilities null", R"({"activePlayer":{"abilities":null}})",
         R"({"activePlayer":{"abilities":{"E":null,"Q":null,"R":null,"W":null}}})"},
        {"abilities an array", R"({"activePlayer":{"abilities":[{"abilityLevel":1}]}})",
         R"({"activePlayer":{"abilities":{"E":null,"Q":null,"R":null,"W":null}}})"},
        {"ability levels of any JSON type are copied", R"({"activePlayer":{"abilities":{"Q":{"abilityLevel":"2"},"R":{"abilityLevel":null}}}})",
         R"({"activePlayer":{"abilities":{"E":null,"Q":"2","R":null,"W":null}}})"},
        {"activePlayer not an object", R"({"activePlayer":"Lysandre","fullRunes":1})",
         R"({"activePlayer":"Lysandre","fullRunes":1})"},
        {"no activePlayer", R"({"events":{"Events":[]}})", R"({"events":{"Events":[]}})"},
        {"an array", R"([{"activePlayer":{"fullRunes":1}}])", R"([{"activePlayer":{"fullRunes":1}}])"},
        {"a number", "42", "42"},
    };
    for (const auto& c : cases) {
        json document = json::parse(c.document);
        // Edits the document in place. Runes are dropped inside an activePlayer object and nowhere
        // else, so a fullRunes at the top level or inside an array stays.
        league::slim_game_document(document);
        EXPECT_EQ(document, json::parse(c.expected)) << c.name;
    }
}

// Unlike the slimmed document, this answer has a fixed shape: level and the four abilities are
// present even when the input lacks them or isn't an object, with null for what wasn't found.
TEST(SkillsAnswer, KeepsLevelAndAbilityLevels) {
    const SlimCase cases[] = {
        {"bare array", "[1,2]", R"({"level":null,"abilities":{"Q":null,"W":null,"E":null,"R":null}})"},
        {"no level", R"({"abilities":{"Q":{"abilityLevel":1}}})",
         R"({"level":null,"abilities":{"Q":1,"W":null,"E":null,"R":null}})"},
        {"level copied unchanged", R"({"level":"18","abilities":{"R":{"abilityLevel":3}},"currentGold":1})",
         R"({"level":"18","abilities":{"Q":null,"W":null,"E":null,"R":3}})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(common::dump_json(league::skills_answer(json::parse(c.document))), c.expected) << c.name;
    }
}

}  // namespace
