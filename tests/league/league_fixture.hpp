#pragma once
// A headless application with the managed states in place and a local client that trusts the test
// CA, a fake League client in a temporary Wine prefix, and the log written to a temporary folder.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/launch_app.hpp"
#include "core/log.hpp"
#include "core/shared_state.hpp"
#include "league/league_commands.hpp"
#include "shell/headless/headless_app.hpp"
#include "tests/kit/fake_league_client.hpp"
#include "tests/kit/temp_dir.hpp"
#include "tests/kit/test_ca.hpp"

namespace halvo::leaguetest {

inline std::shared_ptr<common::HttpClient> test_local_client() {
    auto config = app::local_client_config();
    config.ca_file = testkit::test_certs().ca;
    std::string error;
    auto client = common::HttpClient::create(config, &error);
    if (!client) ADD_FAILURE() << error;
    return client;
}

inline shell::AppHooks dispatching_hooks(const core::Dispatcher& dispatcher) {
    shell::AppHooks hooks;
    hooks.invoke = [&dispatcher](shell::App& app, shell::CommandRequest r) { return dispatcher.invoke(app, std::move(r)); };
    return hooks;
}

inline core::Dispatcher league_dispatcher() {
    core::Dispatcher d;
    league::register_league_client_commands(d);
    return d;
}

class LeagueTest : public ::testing::Test {
protected:
    LeagueTest() : app(shell::HeadlessOptions{}, dispatching_hooks(dispatcher)) {
        app::place_managed_states(app.states(), test_local_client(), nullptr);
        core::reset_log_for_tests();
        core::set_log_clock_for_tests([] { return std::string("2026-03-01 21:05:09"); });
        core::init_log(log_dir.path());
    }
    ~LeagueTest() override {
        core::set_log_clock_for_tests(nullptr);
        core::reset_log_for_tests();
    }

    core::Shared& shared() { return app.states().expect<core::Shared>(); }
    // Hands the fake client's credentials over as the watcher would.
    void connect() {
        shared().set_credentials(core::LcuCredentials{client.password(), static_cast<std::uint16_t>(client.port())});
    }

    // The log's lines without their time stamp: "[LEVEL] message".
    std::vector<std::string> log_lines() const {
        std::vector<std::string> out;
        std::istringstream in(testkit::read_file(log_dir.path() / "halvo.log"));
        for (std::string line; std::getline(in, line);) {
            const auto stamp = std::string("2026-03-01 21:05:09 ");
            out.push_back(line.starts_with(stamp) ? line.substr(stamp.size()) : line);
        }
        return out;
    }

    testkit::TempDir log_dir;
    testkit::WinePrefix prefix;
    testkit::FakeLeagueClient client{prefix};
    core::Dispatcher dispatcher = league_dispatcher();
    shell::HeadlessApp app;
};

}  // namespace halvo::leaguetest
