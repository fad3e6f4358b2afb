#include <gtest/gtest.h>

#include "app/launch_app.hpp"
#include "core/shared_state.hpp"
#include "league/live_game.hpp"
#include "record/clips/live_events.hpp"
#include "shell/headless/headless_app.hpp"
#include "tests/kit/fake_live_game.hpp"
#include "tests/kit/test_ca.hpp"

using namespace halvo;

namespace {

class LivePollTest : public ::testing::Test {
protected:
    LivePollTest() : app({}) {
        auto config = app::local_client_config();
        config.ca_file = testkit::test_certs().ca;
        std::string error;
        auto shared = std::make_shared<core::Shared>();
        shared->local_client = common::HttpClient::create(config, &error);
        EXPECT_TRUE(shared->local_client) << error;
        app.states().manage(shared);
        league::set_live_game_origin_for_tests(game.origin());
    }
    // This body runs before the members are destroyed, so the origin is dropped while the server
    // it names still exists. The setting lives outside the fixture and would otherwise reach later
    // tests.
    ~LivePollTest() override { league::set_live_game_origin_for_tests(""); }
    testkit::FakeLiveGame game;
    shell::HeadlessApp app;
};

TEST_F(LivePollTest, AGameAnswerFeedsTheRecordingAndFailuresAreNoAnswer) {
    const auto document = record::clips::poll_live_game(app);
    ASSERT_TRUE(document);
    record::state::ActiveRecording r;
    // Game clock 432.18 at recording clock 40: the kill at 401.7 s is 9.52 s into the recording.
    record::clips::read_live_events_at(r, *document, record::state::Wanted{}, 40.0);
    EXPECT_EQ(r.champion, "Ahri");
    EXPECT_EQ(r.kda, (record::state::Kda{2, 0, 1}));
    ASSERT_EQ(r.marks.size(), 1u);
    EXPECT_EQ(r.marks[0].mark, (record::state::EventMark{record::state::EventKind::kill, 401.7}));
    EXPECT_NEAR(r.marks[0].t, 9.52, 1e-9);

    // Either fault is enough: the 404 carries valid JSON, and the 200 carries a body that is not
    // JSON.
    for (const auto& reply : {testkit::Reply{404, R"({"errorCode":"RESOURCE_NOT_FOUND"})"},
                              testkit::Reply{200, "<html>chargement</html>", "text/html"}}) {
        game.on("GET", testkit::kAllGameDataPath, reply);
        EXPECT_FALSE(record::clips::poll_live_game(app)) << reply.status;
    }
    shell::HeadlessApp without_client({});
    EXPECT_FALSE(record::clips::poll_live_game(without_client));
}

}  // namespace
