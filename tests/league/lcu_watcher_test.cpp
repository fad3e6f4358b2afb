#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "league/lcu_watcher.hpp"
#include "tests/league/league_fixture.hpp"

using namespace halvo;
using core::ClientState;
using core::LeagueAccount;
using testkit::Reply;

namespace {

ClientState running(std::string phase, std::optional<LeagueAccount> account = std::nullopt) {
    return ClientState{true, std::move(phase), std::move(account)};
}

const LeagueAccount kAhri{"Ahri Sauvage", "EUW", "EUW", "fr_FR", 4568, 231};

struct DecisionCase {
    const char* name;
    ClientState previous;
    ClientState next;
    bool open_with_league;
    std::vector<std::string> log_lines;
    bool focus_for_champ_select;
    bool publish;
    bool focus_for_start;
    league::WatchPass pass = league::WatchPass::Later;
};

TEST(WatcherDecision, LogsFocusAndPublishOnlyOnChange) {
    const ClientState closed;
    const DecisionCase cases[] = {
        {"never started", closed, closed, true, {}, false, false, false},
        {"starts", closed, running("Lobby"), true, {"client League trouvé", "phase : Lobby"}, false, true, true},
        {"starts, not allowed to focus", closed, running("Lobby"), false, {"client League trouvé", "phase : Lobby"},
         false, true, false},
        {"starts in champion select", closed, running("ChampSelect"), true,
         {"client League trouvé", "phase : ChampSelect"}, true, true, true},
        {"enters champion select", running("Lobby", kAhri), running("ChampSelect", kAhri), true,
         {"phase : ChampSelect"}, true, true, false},
        {"stays in champion select", running("ChampSelect", kAhri), running("ChampSelect", kAhri), true, {}, false,
         false, false},
        {"champion select, not allowed", running("Lobby"), running("ChampSelect"), false, {"phase : ChampSelect"},
         false, true, false},
        {"account found later", running("Lobby"), running("Lobby", kAhri), true, {}, false, true, false},
        {"region changes", running("Lobby", kAhri),
         running("Lobby", LeagueAccount{"Ahri Sauvage", "EUW", "EUW", "en_GB", 4568, 231}), true, {}, false, true,
         false},
        {"closes", running("InProgress", kAhri), closed, true, {"client League fermé"}, false, true, false},
        // Found by the first pass, the client was running before the program: it does not start.
        {"running before the start", closed, running("Lobby"), true, {"client League trouvé", "phase : Lobby"},
         false, true, false, league::WatchPass::First},
        {"in champion select before the start", closed, running("ChampSelect"), true,
         {"client League trouvé", "phase : ChampSelect"}, false, true, false, league::WatchPass::First},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto a = league::decide_watcher_actions(c.previous, c.next, c.open_with_league, c.pass);
        EXPECT_EQ(a.log_lines, c.log_lines);
        EXPECT_EQ(a.focus_for_champ_select, c.focus_for_champ_select);
        EXPECT_EQ(a.publish, c.publish);
        EXPECT_EQ(a.focus_for_start, c.focus_for_start);
    }
}

TEST(WatcherAccount, ReadsSummonerAndRegionAnswers) {
    using common::json;
    struct Case {
        const char* summoner;
        std::optional<LeagueAccount> expected;
    };
    const Case cases[] = {
        {R"({"gameName":"A","tagLine":"B","profileIconId":7,"summonerLevel":30})", LeagueAccount{"A", "B", {}, {}, 7, 30}},
        {R"({"gameName":"A","tagLine":"B","profileIconId":4.5})", LeagueAccount{"A", "B", {}, {}, {}, {}}},
        {R"({"gameName":"A","tagLine":"B","profileIconId":"7","summonerLevel":18446744073709551615})",
         LeagueAccount{"A", "B", {}, {}, {}, {}}},
        {R"({"gameName":"A","tagLine":"B","summonerLevel":-3})", LeagueAccount{"A", "B", {}, {}, {}, -3}},
        {R"({"gameName":"A","tagLine":""})", std::nullopt},
        {R"({"gameName":"A"})", std::nullopt},
        {R"({"gameName":5,"tagLine":"B"})", std::nullopt},
        {R"([{"gameName":"A","tagLine":"B"}])", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(league::account_from_summoner(json::parse(c.summoner)), c.expected) << c.summoner;

    LeagueAccount account{"A", "B", {}, {}, {}, {}};
    league::apply_region_locale(account, json::parse(R"({"region":"","locale":7})"));
    EXPECT_EQ(account.region, "");
    EXPECT_EQ(account.locale, std::nullopt);
}

// Silent is the answer that did not come in time, the connection taken; refused, cut or answered
// otherwise, the client is not waited for; nor when its lockfile is gone or names another client.
TEST(WatcherSilentClient, WaitedForOnlyWhileItsLockfileStillNamesIt) {
    const core::LcuCredentials asked{"m0t", 50123};
    const auto silent = league::LcuAnswer::failed(league::LcuFailure::unanswered, "client injoignable", true);
    const auto refused = league::LcuAnswer::failed(league::LcuFailure::unanswered, "client injoignable");
    const auto status = league::LcuAnswer::failed(league::LcuFailure::status, "statut 503");
    struct Case {
        const char* name;
        const league::LcuAnswer& answer;
        std::optional<core::LcuCredentials> lockfile;
        bool waited;
    };
    const Case cases[] = {
        {"silent, lockfile in place", silent, asked, true},
        {"silent, lockfile gone", silent, std::nullopt, false},
        {"silent, another port", silent, core::LcuCredentials{"m0t", 50124}, false},
        {"silent, another password", silent, core::LcuCredentials{"autre", 50123}, false},
        {"refused, lockfile in place", refused, asked, false},
        {"an error status", status, asked, false},
    };
    for (const auto& c : cases) EXPECT_EQ(league::waits_for_silent_client(c.answer, c.lockfile, asked), c.waited) << c.name;
}

TEST(WatcherAccount, PhaseIsTheAnswersTextOrNone) {
    EXPECT_EQ(league::phase_from_answer(common::json("InProgress")), "InProgress");
    EXPECT_EQ(league::phase_from_answer(common::json(nullptr)), "None");
    EXPECT_EQ(league::phase_from_answer(common::json::object()), "None");
}

class Watcher : public leaguetest::LeagueTest {
protected:
    Watcher() {
        shell::WindowSpec spec;
        spec.label = "main";
        spec.visible = false;
        std::string error;
        main = app.create_window(spec, &error);
    }
    // The client-state payloads emitted so far.
    std::vector<std::string> payloads() const {
        std::vector<std::string> out;
        for (const auto& e : app.events()) {
            EXPECT_EQ(e.target, "");  // to every window
            if (e.event == "client-state") out.push_back(e.payload);
        }
        return out;
    }
    ClientState watch(league::WatchPass pass = league::WatchPass::Later) { return league::lcu_watch_pass(app, pass, waiting); }
    bool waiting = false;
    // The watcher's passes as a task, one period apart, until stop_watcher is set (at the latest when
    // the test ends, failed or not); the future tells its end.
    std::shared_future<void> run_watcher(std::chrono::milliseconds period) {
        auto done = std::make_shared<std::promise<void>>();
        watcher_done = done->get_future().share();
        app.spawn([this, period, done] {
            league::lcu_watcher(app, stop_watcher, {period, period});
            done->set_value();
        });
        return watcher_done;
    }
    ~Watcher() override {
        stop_watcher = true;
        if (watcher_done.valid()) watcher_done.wait();
    }
    std::atomic<bool> stop_watcher{false};
    std::shared_future<void> watcher_done;
    // Whether main was brought forward since the last call.
    bool brought_forward() {
        const bool forward = main->is_visible();
        main->hide();
        return forward;
    }
    std::shared_ptr<shell::Window> main;
};

constexpr const char* kClosedPayload = R"({"running":false,"phase":null,"account":null})";
constexpr const char* kAccountPayload =
    R"({"gameName":"Ahri Sauvage","tagLine":"EUW","region":"EUW","locale":"fr_FR","icon":4568,"level":231})";

std::string payload(const std::string& phase) {
    return R"({"running":true,"phase":")" + phase + R"(","account":)" + kAccountPayload + "}";
}

TEST_F(Watcher, FollowsAScriptedSessionAndEmitsOnlyOnChange) {
    client.quit();
    watch(league::WatchPass::First);
    EXPECT_TRUE(payloads().empty());
    EXPECT_TRUE(log_lines().empty());
    EXPECT_EQ(app.call("client_state", "{}").payload, kClosedPayload);
    EXPECT_FALSE(brought_forward());

    client.restart("p4ss-1");
    client.set_phase("Lobby");
    EXPECT_TRUE(watch().running);
    EXPECT_EQ(payloads(), std::vector<std::string>{payload("Lobby")});
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"[INFO] client League trouvé", "[INFO] phase : Lobby"}));
    EXPECT_TRUE(brought_forward());
    EXPECT_EQ(client.request_lines(), (std::vector<std::string>{"GET /lol-gameflow/v1/gameflow-phase",
                                                                "GET /lol-summoner/v1/current-summoner",
                                                                "GET /riotclient/region-locale"}));

    // Same state again: requests, but no event, no log line, no focus.
    watch();
    EXPECT_EQ(payloads().size(), 1u);
    EXPECT_EQ(log_lines().size(), 2u);
    EXPECT_FALSE(brought_forward());

    // Champion select and the game: only the phase is asked, the account is kept.
    client.clear_requests();
    const std::pair<const char*, bool> steps[] = {
        {"ChampSelect", true}, {"ChampSelect", false}, {"GameStart", false}, {"InProgress", false}, {"Reconnect", false}};
    for (const auto& [phase, forward] : steps) {
        client.set_phase(phase);
        watch();
        EXPECT_EQ(brought_forward(), forward) << phase;
    }
    EXPECT_EQ(client.request_lines(), std::vector<std::string>(5, "GET /lol-gameflow/v1/gameflow-phase"));
    EXPECT_EQ(payloads(), (std::vector<std::string>{payload("Lobby"), payload("ChampSelect"), payload("GameStart"),
                                                    payload("InProgress"), payload("Reconnect")}));

    // After the game the account is read again; unchanged, it adds nothing but the phase.
    client.clear_requests();
    client.set_phase("EndOfGame");
    watch();
    EXPECT_EQ(client.request_lines().size(), 3u);
    EXPECT_EQ(payloads().back(), payload("EndOfGame"));
    EXPECT_EQ(app.call("client_state", "{}").payload, payload("EndOfGame"));
}

TEST_F(Watcher, BringsMainForwardOnceWhenChampionSelectStarts) {
    client.set_phase("Lobby");
    watch();
    ASSERT_TRUE(brought_forward());
    client.set_phase("ChampSelect");
    watch();
    EXPECT_TRUE(brought_forward());
    watch();
    EXPECT_FALSE(brought_forward());

    // Turned off by the pages: neither rule fires, the events go on.
    EXPECT_EQ(app.call("set_open_with_league", R"({"value":false})").payload, "null");
    client.set_phase("Lobby");
    watch();
    client.set_phase("ChampSelect");
    watch();
    EXPECT_FALSE(brought_forward());
    client.quit();
    watch();
    client.restart("autre");
    watch();
    EXPECT_FALSE(brought_forward());
    EXPECT_EQ(payloads().size(), 6u);
}

TEST_F(Watcher, ClientRestartDropsCredentialsAndFindsTheNewOnes) {
    client.set_phase("Lobby");
    watch();
    const auto first = shared().current_credentials();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->password, client.password());

    // New port and password: the old credentials fail once, then the new lockfile is read.
    client.restart("n0uveau-mot");
    client.set_phase("Lobby");
    EXPECT_FALSE(watch().running);
    EXPECT_EQ(shared().current_credentials(), std::nullopt);
    EXPECT_EQ(payloads().back(), kClosedPayload);
    EXPECT_EQ(log_lines().back(), "[INFO] client League fermé");

    EXPECT_TRUE(watch().running);
    EXPECT_EQ(shared().current_credentials(),
              (core::LcuCredentials{"n0uveau-mot", static_cast<std::uint16_t>(client.port())}));
    EXPECT_EQ(payloads().back(), payload("Lobby"));
    EXPECT_EQ(payloads().size(), 3u);
    for (const auto& line : log_lines()) {
        EXPECT_EQ(line.find("n0uveau-mot"), std::string::npos);
        EXPECT_EQ(line.find(first->password), std::string::npos);
    }
}

TEST_F(Watcher, OddAnswersOfTheClient) {
    // JSON null as the phase: running, phase "None".
    client.set_phase_reply(Reply{200, "null"});
    watch();
    EXPECT_EQ(payloads().back(), payload("None"));

    // A 404 on the phase counts as closed and drops the credentials.
    client.set_phase_reply(Reply{404, "{}"});
    watch();
    EXPECT_EQ(payloads().back(), kClosedPayload);
    EXPECT_EQ(shared().current_credentials(), std::nullopt);

    // Empty tag line: running without an account and no region request.
    client.set_phase("Lobby");
    client.set_summoner(Reply{200, R"({"gameName":"Ahri Sauvage","tagLine":""})"});
    client.clear_requests();
    watch();
    EXPECT_EQ(payloads().back(), R"({"running":true,"phase":"Lobby","account":null})");
    EXPECT_EQ(client.request_lines().size(), 2u);

    // Account known but region refused: the account stays, without region and locale; an account
    // is not reused in champion select until one is known.
    client.set_summoner(Reply{200, R"({"gameName":"A","tagLine":"B","profileIconId":4.5})"});
    client.set_region(Reply{500, "{}"});
    watch();
    const auto without_region =
        R"({"running":true,"phase":"Lobby","account":{"gameName":"A","tagLine":"B","region":null,"locale":null,"icon":null,"level":null}})";
    EXPECT_EQ(payloads().back(), without_region);
}

// The client stops answering in the middle of a game (a stopped process, a loaded machine) for
// longer than the local client's time limit, its lockfile still there: it is waited for. The pages
// keep the game's phase, main stays where it is, and when the client answers again in the same
// game nothing starts over. One that ends while silent (its lockfile gone) is closed as ever.
TEST_F(Watcher, AClientSilentInTheMiddleOfAGameIsWaitedForAndNothingStartsOver) {
    client.set_phase("InProgress");
    watch();
    ASSERT_EQ(payloads(), std::vector<std::string>{payload("InProgress")});
    ASSERT_TRUE(brought_forward());
    const auto found = log_lines();
    const auto credentials = shared().current_credentials();

    client.pause();
    for (int pass = 0; pass < 2; ++pass) {
        const auto state = watch();
        EXPECT_TRUE(state.running);
        EXPECT_EQ(state.phase, "InProgress");
    }
    EXPECT_FALSE(client.requests().empty());  // asked, never answered
    EXPECT_EQ(payloads(), std::vector<std::string>{payload("InProgress")});
    EXPECT_EQ(app.call("client_state", "{}").payload, payload("InProgress"));
    EXPECT_EQ(shared().current_credentials(), credentials);
    EXPECT_FALSE(brought_forward());
    auto expected = found;
    expected.push_back("[INFO] client League sans réponse : attendu, son lockfile est toujours là");
    EXPECT_EQ(log_lines(), expected);

    client.resume();
    EXPECT_TRUE(watch().running);
    EXPECT_EQ(payloads(), std::vector<std::string>{payload("InProgress")});
    EXPECT_FALSE(brought_forward());
    expected.push_back("[INFO] client League répond de nouveau");
    EXPECT_EQ(log_lines(), expected);

    // Silent again, then gone: its lockfile taken away, it is closed.
    client.pause();
    watch();
    client.remove_lockfile();
    EXPECT_FALSE(watch().running);
    EXPECT_EQ(payloads().back(), kClosedPayload);
    EXPECT_EQ(log_lines().back(), "[INFO] client League fermé");
    EXPECT_EQ(shared().current_credentials(), std::nullopt);
}

TEST_F(Watcher, RunsAsATaskWithItsCadence) {
    client.set_phase("Lobby");
    auto done = run_watcher(std::chrono::milliseconds(50));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (client.requests().size() < 6 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop_watcher = true;
    EXPECT_GE(client.requests().size(), 6u);
    EXPECT_EQ(payloads(), std::vector<std::string>{payload("Lobby")});
    EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// Started hidden at log-in with League already open and in champion select: the client the watcher
// finds at once was there before the program, and the window stays down through the later passes.
// A client that starts while the program runs still brings it up.
TEST_F(Watcher, OnlyAClientThatStartsAfterTheProgramBringsMainUp) {
    client.set_phase("ChampSelect");
    auto done = run_watcher(std::chrono::milliseconds(20));
    // A pass has ended once the next one has asked the client: wait for the passes, not for time.
    const auto wait_for = [this](auto&& reached) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!reached() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return reached();
    };
    const auto phase_asked = [this] {
        std::size_t n = 0;
        for (const auto& line : client.request_lines()) n += line == "GET /lol-gameflow/v1/gameflow-phase";
        return n;
    };
    ASSERT_TRUE(wait_for([&] { return phase_asked() >= 4; }));
    EXPECT_EQ(payloads(), std::vector<std::string>{payload("ChampSelect")});
    EXPECT_FALSE(brought_forward());

    client.quit();
    ASSERT_TRUE(wait_for([&] { return payloads().back() == kClosedPayload; }));
    client.restart("apres");
    client.set_phase("Lobby");
    ASSERT_TRUE(wait_for([&] { return payloads().back() == payload("Lobby"); }));
    client.clear_requests();
    ASSERT_TRUE(wait_for([&] { return phase_asked() >= 2; }));
    EXPECT_TRUE(brought_forward());
    stop_watcher = true;
    EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST_F(Watcher, StartedWatcherStopsOnRequest) {
    client.set_phase("Lobby");
    league::start_lcu_watcher(app);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (payloads().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(payloads(), std::vector<std::string>{payload("Lobby")});
    league::stop_lcu_watcher();
    // The app's pool is joined when the fixture ends: that would hang if the watcher went on.
}

}  // namespace
