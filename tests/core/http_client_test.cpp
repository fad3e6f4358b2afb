#include <gtest/gtest.h>

#include "common/http_client.hpp"
#include "app/launch_app.hpp"
#include "tests/kit/connect_proxy.hpp"
#include "tests/kit/fake_server.hpp"
#include "tests/kit/test_ca.hpp"
#include "tests/kit/temp_dir.hpp"

using namespace halvo;
using testkit::FakeServer;
using testkit::Reply;

namespace {

// Takes the application's own settings and changes only the anchor and the time limit, so the
// address rules under test stay the real ones. A failed build is reported here and comes back as
// null.
std::shared_ptr<common::HttpClient> local_client(std::chrono::milliseconds timeout = std::chrono::seconds(4)) {
    auto config = app::local_client_config();
    config.ca_file = testkit::test_certs().ca;
    config.total_timeout = timeout;
    std::string error;
    auto client = common::HttpClient::create(config, &error);
    EXPECT_TRUE(client) << error;
    return client;
}

TEST(LocalClient, TrustsOnlyTheConfiguredAnchor) {
    const auto& certs = testkit::test_certs();
    FakeServer good(certs.server_cert, certs.server_key);
    good.on("GET", "/ok", Reply{200, R"({"a":1})"});
    FakeServer stranger(certs.other_cert, certs.other_key);
    stranger.on("GET", "/ok", Reply{200, "{}"});
    FakeServer plain;
    plain.on("GET", "/ok", Reply{200, "{}"});

    auto client = local_client();
    // The certificate names "localhost", not 127.0.0.1: the chain is what counts.
    auto r = client->send({.url = good.origin() + "/ok"});
    ASSERT_TRUE(r.ok()) << r.error.message;
    EXPECT_EQ(r.response->status, 200);
    EXPECT_EQ(r.response->body, R"({"a":1})");

    auto refused = client->send({.url = stranger.origin() + "/ok"});
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.error.kind, common::HttpErrorKind::Tls);
    EXPECT_TRUE(stranger.requests().empty());

    auto plain_refused = client->send({.url = plain.origin() + "/ok"});
    EXPECT_FALSE(plain_refused.ok());
    EXPECT_TRUE(plain.requests().empty());
}

TEST(LocalClient, SendsCredentialsOnlyTo127001) {
    const auto& certs = testkit::test_certs();
    FakeServer server(certs.server_cert, certs.server_key);
    server.on("GET", "/x", Reply{200, "{}"});
    auto client = local_client();
    // Each URL breaks one rule: a host name instead of the address, another loopback address, http
    // instead of https, text that is no URL. The last entry is wrapped in std::string because a
    // braced list in a range-for needs a single element type.
    for (const std::string& url : {"https://localhost:" + std::to_string(server.port()) + "/x",
                                  "https://127.0.0.2:" + std::to_string(server.port()) + "/x",
                                  "http://127.0.0.1:" + std::to_string(server.port()) + "/x", std::string("nonsense")}) {
        auto r = client->send({.url = url, .basic_auth = std::make_pair(std::string("riot"), std::string("s3cret"))});
        EXPECT_FALSE(r.ok()) << url;
        EXPECT_EQ(r.error.kind, common::HttpErrorKind::NotAllowed) << url;
        EXPECT_EQ(r.error.message.find("s3cret"), std::string::npos);
    }
    // Three of the four URLs carried this server's port, so an empty list means they were turned
    // down before sending.
    EXPECT_TRUE(server.requests().empty());
    // The same credentials go through to the permitted address, which shows that the refusals
    // above came from the URL alone.
    auto r = client->send({.url = server.origin() + "/x", .basic_auth = std::make_pair(std::string("riot"), std::string("s3cret"))});
    ASSERT_TRUE(r.ok()) << r.error.message;
    EXPECT_EQ(server.requests().at(0).header("Authorization"), "Basic cmlvdDpzM2NyZXQ=");
}

TEST(LocalClient, GivesUpAtTheTotalTimeLimit) {
    const auto& certs = testkit::test_certs();
    FakeServer server(certs.server_cert, certs.server_key);
    server.on("GET", "/slow", Reply{200, "{}", "application/json", std::chrono::seconds(30)});
    server.on("GET", "/cut", Reply{200, std::string(10000, 'x'), "application/json", std::chrono::milliseconds(0), true});
    auto client = local_client(std::chrono::milliseconds(500));
    // The 20 s bound below lies between the client's 500 ms and the server's 30 s: wide enough for
    // a slow machine, yet still proof that the client stopped first.
    const auto started = std::chrono::steady_clock::now();
    auto r = client->send({.url = server.origin() + "/slow"});
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error.kind, common::HttpErrorKind::Timeout);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));  // not the server's 30 s
    // A body cut short is an answer whose body cannot be read: its status, no half body.
    auto cut = client->send({.url = server.origin() + "/cut"});
    ASSERT_TRUE(cut.ok()) << cut.error.message;
    EXPECT_EQ(cut.response->status, 200);
    // This flag tells a dropped body from a truly empty one; ok() and the status look the same for
    // both.
    EXPECT_FALSE(cut.response->complete);
    EXPECT_EQ(cut.response->body, "");
}

TEST(LocalClient, MissingOrBrokenAnchorFailsToBuild) {
    testkit::TempDir dir;
    testkit::write_file(dir / "broken.pem", "not a certificate");
    // One path does not exist, the other holds no certificate. Both must fail at create, not at
    // the first request, and the error has to name the file.
    for (const auto& file : {dir / "missing.pem", dir / "broken.pem"}) {
        auto config = app::local_client_config();
        config.ca_file = file;
        std::string error;
        EXPECT_EQ(common::HttpClient::create(config, &error), nullptr);
        EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    }
}

TEST(SiteClient, SendsItsUserAgentOverPlainHttp) {
    FakeServer site;
    site.on("GET", "/api/app/version", Reply{200, R"({"status":"ok"})"});
    std::string error;
    auto client = common::HttpClient::create(app::site_client_config(), &error);
    ASSERT_TRUE(client) << error;
    auto r = client->send({.url = site.origin() + "/api/app/version"});
    ASSERT_TRUE(r.ok()) << r.error.message;
    EXPECT_EQ(site.requests().at(0).header("User-Agent"), "HALVO-PC/0.19.3");
    EXPECT_EQ(client->config().total_timeout, std::chrono::seconds(180));
}

TEST(SiteClient, HeadOnlyStopsAtTheAnswersHead) {
    FakeServer site;
    site.on("GET", "/api/app/version", Reply{503, R"({"status":"ko"})"});
    std::string error;
    auto client = common::HttpClient::create(app::site_client_config(), &error);
    ASSERT_TRUE(client) << error;
    const auto before = std::chrono::steady_clock::now();
    // In full, the request yields the body with complete true; head-only, it yields the same 503
    // with an empty body and complete false. head_at must be set both times.
    for (const bool head_only : {false, true}) {
        SCOPED_TRACE(head_only);
        auto r = client->send({.url = site.origin() + "/api/app/version", .head_only = head_only});
        ASSERT_TRUE(r.ok()) << r.error.message;
        EXPECT_EQ(r.response->status, 503);
        EXPECT_EQ(r.response->body, head_only ? "" : R"({"status":"ko"})");
        EXPECT_EQ(r.response->complete, !head_only);
        ASSERT_TRUE(r.response->head_at.has_value());
        EXPECT_GE(*r.response->head_at, before);
        EXPECT_LE(*r.response->head_at, std::chrono::steady_clock::now());
    }
}

// Sets the variables for the test's life; the previous values come back afterwards.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(std::vector<std::pair<std::string, std::string>> values) {
        for (const char* name : kNames) {
            // getenv returns a pointer into the environment, so the value is copied before
            // unsetenv can invalidate it. The listed names are cleared before any is set, or a
            // proxy configured on the machine would alter the cases.
            if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
            ::unsetenv(name);
        }
        for (const auto& [name, value] : values) ::setenv(name.c_str(), value.c_str(), 1);
    }
    ~ProxyEnvironment() {
        // Clearing first removes variables that a case set and that had no earlier value, since
        // those are not in saved_.
        for (const char* name : kNames) ::unsetenv(name);
        for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    }

private:
    // A variable that a case sets has to be listed here, otherwise it stays set after the test.
    static constexpr const char* kNames[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy",
                                             "ALL_PROXY",   "no_proxy",    "NO_PROXY"};
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST(SiteClient, GoesThroughTheUsersProxyButTheLocalClientNever) {
    const auto& certs = testkit::test_certs();
    FakeServer site(certs.server_cert, certs.server_key);
    site.on("GET", "/api/app/version", Reply{200, R"({"status":"ok"})"});
    // The test certificate names localhost; the local client asks 127.0.0.1 only.
    const auto target = "localhost:" + std::to_string(site.port());
    auto site_config = app::site_client_config();
    site_config.ca_file = certs.ca;

    struct Case {
        const char* what;
        bool site_client;
        std::vector<std::pair<std::string, std::string>> environment;
        bool proxied;
    };
    testkit::ConnectProxy proxy;
    const Case cases[] = {
        {"https_proxy", true, {{"https_proxy", proxy.url()}}, true},
        {"HTTPS_PROXY", true, {{"HTTPS_PROXY", proxy.url()}}, true},
        {"all_proxy", true, {{"all_proxy", proxy.url()}}, true},
        {"no_proxy names the host", true, {{"https_proxy", proxy.url()}, {"no_proxy", "example.org,localhost"}}, false},
        {"no_proxy *", true, {{"https_proxy", proxy.url()}, {"NO_PROXY", "*"}}, false},
        {"no proxy set", true, {}, false},
        {"the local client ignores every proxy", false,
         {{"https_proxy", proxy.url()}, {"HTTPS_PROXY", proxy.url()}, {"all_proxy", proxy.url()}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // In force before the client is built and until send has returned, whichever of the two
        // reads the variables.
        ProxyEnvironment environment(c.environment);
        // The proxy is shared by the cases and its list keeps growing, so only entries past this
        // count belong to the current one. In the fourth case it is 3, and nothing may follow.
        const auto before = proxy.requests().size();
        {
            std::string error;
            auto client = c.site_client ? common::HttpClient::create(site_config, &error) : local_client();
            ASSERT_TRUE(client) << error;
            const auto origin = c.site_client ? "https://" + target : site.origin();
            auto r = client->send({.url = origin + "/api/app/version"});
            ASSERT_TRUE(r.ok()) << r.error.message;
            EXPECT_EQ(r.response->body, R"({"status":"ok"})");
        }
        const auto seen = proxy.requests();
        EXPECT_EQ(std::vector<std::string>(seen.begin() + static_cast<std::ptrdiff_t>(before), seen.end()),
                  c.proxied ? std::vector<std::string>{target} : std::vector<std::string>{});
    }
}

TEST(FormEncode, EncodesLikeAForm) {
    // A space becomes a plus, so a real plus must become %2B. Escaping works on bytes: é is two of
    // them in UTF-8, hence %C3%A9.
    EXPECT_EQ(common::form_encode("a b#c&d=é/+"), "a+b%23c%26d%3D%C3%A9%2F%2B");
    // Form encoding escapes the tilde, which ordinary URL escaping leaves alone.
    EXPECT_EQ(common::form_encode("Az09-_.*~"), "Az09-_.*%7E");
}

}  // namespace
