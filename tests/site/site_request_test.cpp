/*
 * Drives the halvo_get command end to end: a call made as JSON goes through a headless app and its
 * dispatcher to the real site client, which sends it to a fake server on this machine. The tests
 * then compare what the server recorded, what the caller got back and what the log kept. One test
 * calls core::halvo_get directly to see the failure kind, and the last reads core::site_origin
 * without an app. HALVO_API_URL, the log and its clock belong to the whole process, so what one
 * test sets there must be undone before the next.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "app/launch_app.hpp"
#include "core/log.hpp"
#include "core/shared_state.hpp"
#include "core/site_request.hpp"
#include "shell/headless/headless_app.hpp"
#include "tests/kit/fake_server.hpp"
#include "tests/kit/closed_port.hpp"
#include "tests/kit/temp_dir.hpp"

using namespace halvo;
using testkit::FakeServer;
using testkit::Reply;

namespace {

using testkit::closed_port;

// halvo_get through the dispatcher of a headless app, with the program's site client, a fake web
// site named by HALVO_API_URL and a log in a temporary folder.
class SiteTest : public ::testing::Test {
protected:
    // The log is reset before its clock and folder are set, so that lines kept from an earlier
    // test can't be counted here. A constructor can't hold a fatal assertion, so a client that
    // fails to build marks the test failed and the set-up goes on.
    SiteTest() {
        core::reset_log_for_tests();
        // With a fixed time the tests can compare whole log lines, time stamp included.
        core::set_log_clock_for_tests([] { return std::string("2026-03-01 21:05:09"); });
        core::init_log(logs_.path());
        core::register_site_commands(dispatcher_);
        shell::AppHooks hooks;
        // The hook keeps a pointer to this fixture and uses dispatcher_ at call time, so the
        // dispatcher has to outlive the app.
        hooks.invoke = [this](shell::App& a, shell::CommandRequest r) { return dispatcher_.invoke(a, std::move(r)); };
        app_ = std::make_unique<shell::HeadlessApp>(shell::HeadlessOptions{}, std::move(hooks));
        std::string error;
        auto shared = std::make_shared<core::Shared>();
        shared->site_client = common::HttpClient::create(app::site_client_config(), &error);
        EXPECT_TRUE(shared->site_client) << error;
        app_->states().manage(shared);
        // This is the answer for requests that a test gives no reply of its own with on(). The
        // origin set next ends in "//" on purpose, so that the targets checked later also prove
        // the slashes are trimmed.
        site_.otherwise([](const testkit::RecordedRequest&) { return Reply{200, R"({"status":"ok"})"}; });
        ::setenv("HALVO_API_URL", (site_.origin() + "//").c_str(), 1);
    }
    // Runs before the members are destroyed, so the log is let go while its temporary folder still
    // exists.
    ~SiteTest() override {
        ::unsetenv("HALVO_API_URL");
        core::set_log_clock_for_tests(nullptr);
        core::reset_log_for_tests();
    }

    // Sends the arguments as JSON text, the way a page's call arrives, so argument decoding is
    // tested along with the request.
    shell::HeadlessApp::Answer get(const std::string& path, const core::QueryPairs& query = {},
                                   const std::string& lang = "fr") {
        common::json args = common::json::object();
        args["path"] = path;
        args["query"] = query;  // pairs become [key, value] arrays, as the pages send them
        args["lang"] = lang;
        return app_->call("halvo_get", common::dump_json(args));
    }
    std::string log_text() { return testkit::read_file(logs_ / "halvo.log"); }

    testkit::TempDir logs_;
    FakeServer site_;
    core::Dispatcher dispatcher_;
    // Declared last, so destroyed first: its hook reaches into dispatcher_, which must still be
    // there.
    std::unique_ptr<shell::HeadlessApp> app_;
};

struct QueryCase {
    std::string name;
    core::QueryPairs query;
    // The request target as the server receives it: path, then the encoded query.
    std::string target;
};

TEST_F(SiteTest, QueryIsFormEncodedInOrder) {
    const QueryCase cases[] = {
        {"player with space and tag", {{"region", "euw"}, {"joueur", "Ana Bel#EUW"}},
         "/api/app/joueur?region=euw&joueur=Ana+Bel%23EUW"},
        {"accents", {{"joueur", "Zoé#Fée"}}, "/api/app/joueur?joueur=Zo%C3%A9%23F%C3%A9e"},
        {"reserved characters", {{"a&b", "=+/?%;,:@"}}, "/api/app/joueur?a%26b=%3D%2B%2F%3F%25%3B%2C%3A%40"},
        {"kept as they are", {{"k", "Az09-_.*"}}, "/api/app/joueur?k=Az09-_.*"},
        {"tilde and quote are encoded", {{"k", "~'\""}}, "/api/app/joueur?k=%7E%27%22"},
        {"empty texts", {{"", ""}, {"frais", "0"}}, "/api/app/joueur?=&frais=0"},
        {"repeated keys keep their order", {{"b", "1"}, {"a", "2"}, {"b", "3"}}, "/api/app/joueur?b=1&a=2&b=3"},
        {"no pairs: no question mark", {}, "/api/app/joueur"},
    };
    for (const auto& c : cases) {
        // Without this the second case would find two recorded requests and fail the count of one.
        site_.clear_requests();
        const auto answer = get("/api/app/joueur", c.query);
        EXPECT_TRUE(answer.ok) << c.name << ": " << answer.payload;
        EXPECT_EQ(answer.payload, R"({"status":"ok"})") << c.name;
        const auto requests = site_.requests();
        ASSERT_EQ(requests.size(), 1u) << c.name;
        // The origin's trailing "//" is gone: exactly one "/" before the path.
        EXPECT_EQ(requests[0].target, c.target) << c.name;
        EXPECT_EQ(requests[0].method, "GET");
    }
}

TEST_F(SiteTest, SendsTheLanguageCookieAndUserAgent) {
    // Just the exact text "fr" selects French. Another case, a trailing blank, an empty text or
    // another language all fall back to "en".
    const std::pair<std::string, std::string> cases[] = {
        {"fr", "halvo-lang=fr"}, {"en", "halvo-lang=en"}, {"FR", "halvo-lang=en"},
        {"de", "halvo-lang=en"}, {"", "halvo-lang=en"},  {"fr ", "halvo-lang=en"},
    };
    for (const auto& [lang, cookie] : cases) {
        site_.clear_requests();
        ASSERT_TRUE(get("/api/app/version", {}, lang).ok) << lang;
        ASSERT_EQ(site_.requests().size(), 1u);
        EXPECT_EQ(site_.requests()[0].header("Cookie"), cookie) << lang;
        EXPECT_EQ(site_.requests()[0].header("User-Agent"), "HALVO-PC/0.19.3");
    }
}

TEST_F(SiteTest, RefusedPathsSendAndLogNothing) {
    // The prefix must match "/api/app/" exactly, slash and letter case included. The text with a
    // zero byte is given its length, 12, because a plain literal would end at that byte and become
    // "/api/app/a", an ordinary path.
    const std::string refused[] = {
        "", "/api/app", "/api/application", "/API/app/x", "api/app/x", "/api/app/../x", "/api/app/x..",
        "/api/app/x?y=1", "/api/app/?",
        // An encoded ".." or separator, a fragment, back slashes, blanks and control characters.
        "/api/app/%2e%2e/admin", "/api/app/%2E%2E%2Fadmin", "/api/app/x%00", "/api/app/x#y", "/api/app/..%5c",
        "/api/app/x\\..\\y", "/api/app/a b", "/api/app/a\tb", "/api/app/a\nb", "/api/app/a\rb",
        std::string("/api/app/a\0b", 12), "/api/app/a\x7f", "/api/app/a\u0085", "/api/app/a\u00a0b",
        "/api/app/a\u2028b", "/api/app/a\u3000b",
    };
    for (const auto& path : refused) {
        const auto answer = get(path, {{"joueur", "x"}});
        EXPECT_FALSE(answer.ok) << path;
        EXPECT_EQ(answer.payload, "adresse refusée") << path;
        EXPECT_EQ(answer.code, "") << path;
    }
    // Checked before the accepted paths below, since those do send requests.
    EXPECT_TRUE(site_.requests().empty());
    EXPECT_TRUE(core::recent_error_lines().empty());

    // The bare prefix is enough, and a letter outside ASCII passes, unlike the Unicode blanks and
    // separators refused above.
    for (const std::string accepted : {"/api/app/", "/api/app/joueur", "/api/app/maitrise/v2", "/api/app/é.json"}) {
        EXPECT_TRUE(get(accepted).ok) << accepted;
    }
}

// Here ok follows from whether the body is readable JSON, not from the status: a 503 with JSON is
// still ok. The warnings are written without their time and level, which the loop adds.
struct StatusCase {
    std::string name;
    Reply reply;
    bool ok;
    std::string payload;
    std::vector<std::string> warnings;
};

// Payloads are parsed and written again, so object keys come back sorted: "status" then "message"
// in the reply becomes "message" then "status". A 503 leaves a warning, a 404 does not.
TEST_F(SiteTest, StatusesAndBodiesAreHandledAndLoggedWithThePathOnly) {
    const StatusCase cases[] = {
        {"503 with JSON", Reply{503, R"({"status":"erreur","message":"maintenance"})"}, true,
         R"({"message":"maintenance","status":"erreur"})", {"site : statut 503 (/api/app/joueur)"}},
        {"503 with HTML", Reply{503, "<html>Service Unavailable</html>", "text/html"}, false, "réponse illisible",
         {"site : statut 503 (/api/app/joueur)", "réponse illisible (/api/app/joueur)"}},
        {"404 with JSON", Reply{404, R"({"status":"introuvable"})"}, true, R"({"status":"introuvable"})", {}},
        {"200 with HTML", Reply{200, "<!doctype html>", "text/html"}, false, "réponse illisible",
         {"réponse illisible (/api/app/joueur)"}},
        {"200 with any JSON value", Reply{200, "[1,\"a\",null]"}, true, R"([1,"a",null])", {}},
    };
    for (const auto& c : cases) {
        // The list of recent lines is compared whole, so it must not still hold those of the
        // previous case.
        core::reset_log_for_tests();
        core::init_log(logs_.path());
        site_.on("GET", "/api/app/joueur", c.reply);
        const auto answer = get("/api/app/joueur", {{"joueur", "Secret Name#EUW"}});
        EXPECT_EQ(answer.ok, c.ok) << c.name;
        EXPECT_EQ(answer.payload, c.payload) << c.name;
        EXPECT_EQ(answer.code, "") << c.name << ": the site was reached";
        std::vector<std::string> expected;
        for (const auto& w : c.warnings) expected.push_back("2026-03-01 21:05:09 [WARN] " + w);
        EXPECT_EQ(core::recent_error_lines(), expected) << c.name;
    }
    // Both the value and the key of the query are searched for, as a log line may hold the path
    // but nothing of what was asked.
    const auto log = log_text();
    EXPECT_EQ(log.find("Secret"), std::string::npos) << log;
    EXPECT_EQ(log.find("joueur="), std::string::npos) << log;
}

TEST_F(SiteTest, UnreachableSiteOrBadOriginIsSiteInjoignable) {
    // The last origin names the fake site's live port under another scheme, so a client that
    // ignored the scheme would reach the server and be caught by the final check.
    const std::string origins[] = {"http://127.0.0.1:" + std::to_string(closed_port()), "", "pas une adresse",
                                   "ftp://127.0.0.1:" + std::to_string(site_.port())};
    for (const auto& origin : origins) {
        core::reset_log_for_tests();
        core::init_log(logs_.path());
        ::setenv("HALVO_API_URL", origin.c_str(), 1);
        const auto answer = get("/api/app/joueur", {{"joueur", "Secret"}});
        EXPECT_FALSE(answer.ok) << origin;
        EXPECT_EQ(answer.payload, "site injoignable") << origin;
        EXPECT_EQ(answer.code, "unreachable") << origin;
        EXPECT_EQ(core::recent_error_lines(),
                  std::vector<std::string>{"2026-03-01 21:05:09 [WARN] site injoignable (/api/app/joueur)"})
            << origin;
    }
    EXPECT_TRUE(site_.requests().empty());
}

struct FailureCase {
    std::string name;
    std::string origin;  // empty: the fake site
    std::string path;
    Reply reply;
    core::SiteFailure failure;
};

// The page decides whether the site is away from this kind, never from the text it shows: a site
// that answers, even with an error status or a body nobody can read, was reached.
TEST_F(SiteTest, OnlyARequestThatNeverReachedTheSiteIsUnreachable) {
    const FailureCase cases[] = {
        {"closed port", "http://127.0.0.1:" + std::to_string(closed_port()), "/api/app/joueur", {}, core::SiteFailure::Unreachable},
        {"no address", "pas une adresse", "/api/app/joueur", {}, core::SiteFailure::Unreachable},
        {"503 with JSON", "", "/api/app/joueur", Reply{503, R"({"status":"erreur"})"}, core::SiteFailure::None},
        {"503 with HTML", "", "/api/app/joueur", Reply{503, "<html>Service Unavailable</html>", "text/html"},
         core::SiteFailure::Unreadable},
        {"500 empty", "", "/api/app/joueur", Reply{500, ""}, core::SiteFailure::Unreadable},
        {"refused path", "", "/api/app/../x", {}, core::SiteFailure::PathRefused},
    };
    // Called without the dispatcher because the failure kind is a field of this result, while the
    // app's answer carries a code text: "unreachable" for one kind, empty for a refused path or an
    // unreadable body.
    const auto& shared = app_->states().expect<core::Shared>();
    for (const auto& c : cases) {
        ::setenv("HALVO_API_URL", (c.origin.empty() ? site_.origin() : c.origin).c_str(), 1);
        site_.on("GET", "/api/app/joueur", c.reply);
        const auto answer = core::halvo_get(shared, c.path, {}, "fr");
        EXPECT_EQ(answer.failure, c.failure) << c.name;
        EXPECT_EQ(answer.ok(), c.failure == core::SiteFailure::None) << c.name;
    }
}

TEST(SiteOrigin, ComesFromTheEnvironmentOrTheBuiltInOrigin) {
    const std::pair<const char*, std::string> cases[] = {
        {nullptr, "https://halvo.gg"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://127.0.0.1:8080///", "http://127.0.0.1:8080"},
        {"", ""},
        {"/", ""},
        {" https://x.test/ ", " https://x.test/ "},
        {"https://x.test/\xff/", "https://halvo.gg"},  // not UTF-8: the built-in origin
    };
    for (const auto& [env, expected] : cases) {
        // A null entry stands for a variable that is not set, which differs from one set to an
        // empty text.
        if (env) ::setenv("HALVO_API_URL", env, 1);
        else ::unsetenv("HALVO_API_URL");
        EXPECT_EQ(core::site_origin(), expected) << (env ? env : "(unset)");
    }
    ::unsetenv("HALVO_API_URL");
}

}  // namespace
