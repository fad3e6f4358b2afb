/*
 * Checks the way to the League client's local interface: a lockfile gives a port and a password,
 * and lcu_get and lcu_send use them for HTTPS requests. The lockfile tests cover the parsing of
 * the text and the search through the candidate folders. The request tests talk to a local server
 * and pin down what is sent, how status and body become a value or an error, and what is reported
 * when no answer comes. The two calls judge a body differently: a read needs valid JSON, while a
 * write succeeds on a good status alone.
 */
#include <gtest/gtest.h>

#include "league/lcu.hpp"
#include "tests/league/league_fixture.hpp"

using namespace halvo;
using core::LcuCredentials;
using testkit::Reply;

namespace {

struct LockfileCase {
    std::string text;
    std::optional<LcuCredentials> expected;
};

TEST(Lockfile, ParsesPortAndPasswordAndRefusesBrokenContent) {
    // The text is split at colons; the port is the third field and the password the fourth, and at
    // least five fields are needed, though the first two and the last may be empty. The port may
    // have leading zeros or a single plus sign, so 00080 is 80, but must lie between 1 and 65535.
    // The twenty-digit port would overflow a 64-bit integer and must be refused, not wrapped into
    // range.
    const LockfileCase cases[] = {
        {"LeagueClient:1234:+2999:pw:https", LcuCredentials{"pw", 2999}},
        {"LeagueClient:1234:53511:Xy-9_k:https\n", LcuCredentials{"Xy-9_k", 53511}},
        {"  LeagueClient:1234:65535:pw:https:extra\r\n", LcuCredentials{"pw", 65535}},
        {"::00080:pw:", LcuCredentials{"pw", 80}},
        {"LeagueClient:1234:-1:pw:https", std::nullopt},
        {"LeagueClient:1234::pw:https", std::nullopt},
        {"LeagueClient:1234:0:pw:https", std::nullopt},
        {"LeagueClient:1234:65536:pw:https", std::nullopt},
        {"LeagueClient:1234:12a:pw:https", std::nullopt},
        {"LeagueClient:1234:+:pw:https", std::nullopt},
        {"LeagueClient:1234:++80:pw:https", std::nullopt},
        {"LeagueClient:1234: 80:pw:https", std::nullopt},
        {"LeagueClient:1234:99999999999999999999:pw:https", std::nullopt},
        {"LeagueClient:1234:2999:pw", std::nullopt},
        {"LeagueClient:1234:2999::https", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(league::parse_lockfile(c.text), c.expected) << c.text;
}

TEST(Lockfile, FirstCandidateThatParsesWins) {
    testkit::WinePrefix prefix;
    EXPECT_EQ(league::read_lockfile_credentials(), std::nullopt);

    prefix.write_launcher_settings("product_install_full_path: \"C:\\Jeux\\LoL\"\n");
    testkit::write_file(prefix.drive_c() / "Jeux/LoL/lockfile", "LeagueClient:1:2:3");  // four fields
    testkit::write_file(prefix.default_folder_c() / "lockfile", "LeagueClient:1:2999:\xff\xfe:https");  // not UTF-8
    testkit::write_file(prefix.default_folder_d() / "lockfile", "LeagueClient:1:4433:secret:https\n");
    // The launcher's folder and the C: default both hold a broken lockfile, so the search goes on
    // to the last candidate, the D: default.
    EXPECT_EQ(league::read_lockfile_credentials(), (LcuCredentials{"secret", 4433}));

    testkit::write_file(prefix.drive_c() / "Jeux/LoL/lockfile", "LeagueClient:1:5000:premier:https");
    // The D: lockfile is still valid, but the launcher's folder comes earlier in the list and now
    // parses.
    EXPECT_EQ(league::read_lockfile_credentials(), (LcuCredentials{"premier", 5000}));

    // A real lockfile is under 100 bytes: a huge one is unreadable, never sent as a password.
    testkit::write_file(prefix.drive_c() / "Jeux/LoL/lockfile",
                        "LeagueClient:1:5000:" + std::string(1 << 20, 'p') + ":https");
    EXPECT_EQ(league::read_lockfile_credentials(), (LcuCredentials{"secret", 4433}));
}

// Has a TLS server of its own beside the fixture's scripted client, so the tests can use made-up
// paths and odd replies.
class LcuRequest : public leaguetest::LeagueTest {
protected:
    LcuRequest() : server(testkit::test_certs().server_cert, testkit::test_certs().server_key) {}
    // The colon in the password is deliberate: Basic authentication splits at the first colon, so
    // a password may contain more of them and must be sent unchanged. The port is read from the
    // running server.
    LcuCredentials credentials() const { return {"s3cr:et", static_cast<std::uint16_t>(server.port())}; }
    testkit::FakeServer server;
};

TEST_F(LcuRequest, SendsBasicAuthAcceptAndCompactJsonBody) {
    server.on("GET", "/lol-x", Reply{200, R"({"a": [1, 2]})"});
    server.on("PATCH", "/lol-y", Reply{200, R"({"ok":true})"});
    const auto got = league::lcu_get(shared(), credentials(), "/lol-x");
    ASSERT_TRUE(got.ok()) << got.error;
    EXPECT_EQ(*got.value, common::json::parse(R"({"a":[1,2]})"));
    // The keys are given with spell2Id first, but the body checked below has spell1Id first and no
    // spaces, because the JSON object sorts its keys.
    const auto sent = league::lcu_send(shared(), credentials(), "PATCH", "/lol-y",
                                       common::json{{"spell2Id", 14}, {"spell1Id", 4}});
    ASSERT_TRUE(sent.ok()) << sent.error;
    EXPECT_EQ(*sent.value, common::json::parse(R"({"ok":true})"));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) {
        EXPECT_EQ(r.header("Authorization"), "Basic " + testkit::base64("riot:s3cr:et"));
        EXPECT_EQ(r.header("Accept"), "application/json");
    }
    // A read has no body, so it must not announce a type for one.
    EXPECT_EQ(requests[0].header("Content-Type"), "");
    EXPECT_EQ(requests[1].method, "PATCH");
    EXPECT_EQ(requests[1].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[1].body, R"({"spell1Id":4,"spell2Id":14})");
}

// One reply with the outcome expected from both calls. A 204, for instance, has get_error "réponse
// illisible" but send_value "null": the read fails for want of JSON, the write succeeds.
struct AnswerCase {
    const char* name;
    Reply reply;
    std::string get_error;                        // empty: success
    std::optional<std::string> send_value;        // JSON text of lcu_send's value; nullopt: its error is get_error
};

TEST_F(LcuRequest, StatusAndBodyRules) {
    // The status is judged before the body: a 500 with valid JSON is still "statut 500", and a 302
    // is reported, not followed. With a good status, an unreadable body is an error for lcu_get
    // but null for lcu_send. For a text with a broken byte, lcu_send's value is written with
    // U+FFFD in its place, the bytes ef bf bd.
    const AnswerCase cases[] = {
        {"empty 200", Reply{200, ""}, "réponse illisible", "null"},
        {"204 without body", Reply{204, ""}, "réponse illisible", "null"},
        {"not JSON", Reply{200, "<html>"}, "réponse illisible", "null"},
        {"JSON null", Reply{200, "null"}, "", "null"},
        {"text", Reply{200, R"("Lobby")"}, "", R"("Lobby")"},
        {"invalid UTF-8 in a text", Reply{200, "\"a\xff\""}, "réponse illisible", "\"a\xef\xbf\xbd\""},
        {"401", Reply{401, R"({"message":"Unauthorized"})"}, "statut 401", std::nullopt},
        {"404", Reply{404, "{}"}, "statut 404", std::nullopt},
        {"302", Reply{302, ""}, "statut 302", std::nullopt},
        {"500 with JSON", Reply{500, R"({"a":1})"}, "statut 500", std::nullopt},
        // The head came, the body did not: unreadable for lcu_get, null for lcu_send.
        {"cut body", Reply{200, std::string(5000, ' '), "application/json", {}, true}, "réponse illisible", "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both routes are set again in each round, and the new reply has to take the place of the
        // last one.
        server.on("GET", "/r", c.reply);
        server.on("DELETE", "/r", c.reply);
        const auto got = league::lcu_get(shared(), credentials(), "/r");
        EXPECT_EQ(got.error, c.get_error);
        EXPECT_EQ(got.ok(), c.get_error.empty());
        // An answer came, whatever it was: a write is never taken for one the client may still do.
        EXPECT_NE(got.failure, league::LcuFailure::unanswered);
        const auto sent = league::lcu_send(shared(), credentials(), "DELETE", "/r");
        if (c.send_value) {
            ASSERT_TRUE(sent.ok()) << sent.error;
            EXPECT_EQ(common::dump_json(*sent.value), *c.send_value);
        } else {
            EXPECT_FALSE(sent.ok());
            EXPECT_EQ(sent.error, c.get_error);
            // The kind of failure matters as well as the text: status means the client answered
            // and refused, so the caller knows the request arrived.
            EXPECT_EQ(sent.failure, league::LcuFailure::status);
        }
    }
}

TEST_F(LcuRequest, NoAnswerIsUnreachableAndNeverShowsThePassword) {
    // A server with a certificate from another CA, and a port nobody listens on.
    testkit::FakeServer stranger(testkit::test_certs().other_cert, testkit::test_certs().other_key);
    stranger.on("GET", "/r", Reply{200, "{}"});
    std::uint16_t closed_port = 0;
    {
        // The server lives only inside this block: its port is noted, then it stops, which leaves
        // a port where nothing listens.
        testkit::FakeServer gone;
        closed_port = static_cast<std::uint16_t>(gone.port());
    }
    for (const std::uint16_t port : {static_cast<std::uint16_t>(stranger.port()), closed_port}) {
        const LcuCredentials creds{"tr3s-secret", port};
        const auto got = league::lcu_get(shared(), creds, "/r");
        EXPECT_EQ(got.error, "client injoignable");
        EXPECT_EQ(got.failure, league::LcuFailure::unanswered);
        EXPECT_FALSE(got.silent) << "refused or another issuer: not a client that is there but busy";
        const auto sent = league::lcu_send(shared(), creds, "POST", "/r", common::json::object());
        EXPECT_EQ(sent.error, "client injoignable");
        EXPECT_EQ(sent.failure, league::LcuFailure::unanswered);
    }
    // The certificate is refused during the handshake, before any HTTP is sent, so the password in
    // the Authorization header does not reach the stranger.
    EXPECT_TRUE(stranger.requests().empty());
    // The password is an unusual word, so finding it in a log line can only mean that the
    // credentials were written there.
    for (const auto& line : log_lines()) EXPECT_EQ(line.find("tr3s-secret"), std::string::npos) << line;
}

TEST_F(LcuRequest, GivesUpAfterTheLocalClientsTimeLimit) {
    auto config = app::local_client_config();
    // The server's certificate comes from the test CA. Without it the handshake would fail with
    // the same error text, and the time limit would not be reached.
    config.ca_file = testkit::test_certs().ca;
    // The reply takes 3 s against a limit of 300 ms, so the limit is sure to run out first, and
    // the test stays short.
    config.total_timeout = std::chrono::milliseconds(300);
    shared().local_client = common::HttpClient::create(config, nullptr);
    server.on("GET", "/slow", Reply{200, "{}", "application/json", std::chrono::seconds(3)});
    const auto answer = league::lcu_get(shared(), credentials(), "/slow");
    EXPECT_EQ(answer.error, "client injoignable");
    EXPECT_EQ(answer.failure, league::LcuFailure::unanswered);
    // This is what sets a slow client apart from the refused connections above: the error and the
    // failure kind are the same, but the connection was taken and only the answer is late.
    EXPECT_TRUE(answer.silent);
}

}  // namespace
