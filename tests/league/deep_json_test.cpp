// Documents nested far deeper than any real one, from every source outside the program: each
// reader refuses them with its usual text. Copying or writing such a value used to exhaust the
// stack and end the program.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <functional>

#include "core/site_request.hpp"
#include "league/live_game.hpp"
#include "overlay/hud_settings.hpp"
#include "record/library/description_files.hpp"
#include "tests/kit/fake_live_game.hpp"
#include "tests/league/league_fixture.hpp"

using namespace halvo;
using testkit::Reply;

namespace {

// nested(2) gives [[]]: the brackets balance, so depth is the sole reason to refuse the text.
std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Puts a local server behind the web site and the game's interface, next to the scripted League
// client of the base fixture, so a test can make these sources answer with a document of its
// choice.
class DeepDocuments : public leaguetest::LeagueTest {
protected:
    DeepDocuments() {
        league::register_live_game_commands(dispatcher);
        core::register_site_commands(dispatcher);
        std::string error;
        // Built from the app's own site configuration, so the site command runs with the settings
        // the program uses; a null client is reported with its error text.
        shared().site_client = common::HttpClient::create(app::site_client_config(), &error);
        EXPECT_TRUE(shared().site_client) << error;
        ::setenv("HALVO_API_URL", site.origin().c_str(), 1);
        league::set_live_game_origin_for_tests(game.origin());
        connect();
    }
    ~DeepDocuments() override {
        ::unsetenv("HALVO_API_URL");
        // The environment variable and this origin belong to the process, not to the fixture. Left
        // set, they would point later tests at servers that have stopped.
        league::set_live_game_origin_for_tests("");
    }
    // Gives the error text of a refused command, or the word "accepted", so a reader that lets the
    // document through fails the comparison with a clear word.
    std::string refusal(const std::string& command, const std::string& body) {
        const auto answer = app.call(command, body);
        return answer.ok ? "accepted" : answer.payload;
    }

    testkit::FakeServer site;
    testkit::FakeServer game{testkit::test_certs().server_cert, testkit::test_certs().server_key};
};

TEST_F(DeepDocuments, NestingPastTheLimitIsUnreadable) {
    // Taken from the parser's own constant, so the cases below stay on the edge if the limit
    // changes.
    constexpr int limit = common::kJsonDepthLimit;
    // Closed containers no longer count: many siblings at the limit, each beside the last.
    std::string siblings = "[";
    // The outer array is level 1 and nested(limit - 1) fills the rest, so each round touches the
    // limit exactly and closes again. A counter that went up on opening but not down on closing
    // would refuse the text early; the small object checks the same for braces.
    for (int i = 0; i < 300; ++i) siblings += (i ? "," : "") + nested(limit - 1) + ",{\"a\":{}}";
    siblings += "]";
    const std::string too_deep = fmt::format("nesting deeper than {} levels", limit);
    struct Case {
        const char* name;
        std::string text;
        bool readable;
    };
    // An object counts as a level just like an array: one object around nested(limit) makes limit
    // + 1 and is refused, while limit - 1 arrays around {} make exactly limit and pass. The last
    // row cuts the closing bracket off siblings and adds nested(limit) inside the outer array, one
    // level too many after 300 good rounds.
    const Case cases[] = {
        {"arrays at the limit", nested(limit), true},
        {"arrays past it", nested(limit + 1), false},
        {"an object around arrays at the limit", "{\"a\":" + nested(limit) + "}", false},
        {"objects at the limit", std::string(limit - 1, '[') + "{}" + std::string(limit - 1, ']'), true},
        {"siblings at the limit", siblings, true},
        {"siblings, then one past it", siblings.substr(0, siblings.size() - 1) + "," + nested(limit) + "]", false},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(common::parse_json(c.text, &error).has_value(), c.readable) << c.name;
        // The error has to stay empty on success and name the limit on failure, so a refusal for
        // another reason, such as a syntax mistake, does not pass.
        EXPECT_EQ(error, c.readable ? "" : too_deep) << c.name;
        // The ordered parser must draw the line at the same depth as the plain one.
        EXPECT_EQ(common::parse_ordered_json(c.text).has_value(), c.readable) << c.name;
    }
}

TEST_F(DeepDocuments, EveryOutsideReaderRefusesThem) {
    const std::string deep = nested(100000);
    site.otherwise([&](const testkit::RecordedRequest&) { return Reply{200, deep}; });
    game.otherwise([&](const testkit::RecordedRequest&) { return Reply{200, deep}; });
    client.set_champ_select(Reply{200, deep});
    client.set_gameflow_session(Reply{200, deep});
    const std::string not_an_object = "invalid args for command `{}`: the arguments must be a JSON object";

    // read is a function, so building the table calls nothing: a reader runs in the loop below,
    // and a mismatch is reported under its source.
    struct Case {
        const char* source;
        std::function<std::string()> read;
        std::string expected;
    };
    // In the first two rows only one member is deep, yet the arguments are refused as a whole,
    // with the text used for arguments that are not an object. The file readers give no message:
    // two return an empty result, and the HUD settings come back as JSON null.
    const Case cases[] = {
        {"page arguments: settings",
         [&] {
             const auto args = core::read_command_args(*core::find_command("record_settings"), "{\"settings\":" + deep + "}");
             return std::holds_alternative<std::string>(args) ? std::get<std::string>(args) : "accepted";
         },
         fmt::format(fmt::runtime(not_an_object), "record_settings")},
        {"page arguments: rune page", [&] { return refusal("import_runes", "{\"page\":" + deep + "}"); },
         fmt::format(fmt::runtime(not_an_object), "import_runes")},
        {"League client: champion select", [&] { return refusal("champ_select", "{}"); }, "réponse illisible"},
        {"League client: game flow", [&] { return refusal("game_lineup", "{}"); }, "réponse illisible"},
        {"game's local interface", [&] { return refusal("live_game", "{}"); }, "réponse illisible"},
        {"web site", [&] { return refusal("halvo_get", R"({"path":"/api/app/joueur","query":[],"lang":"fr"})"); },
         "réponse illisible"},
        {"description file", [&] { return std::string(record::library::parse_meta(deep) ? "accepted" : "unreadable"); },
         "unreadable"},
        {"game summary file",
         [&] { return std::string(record::library::parse_game_summary(deep) ? "accepted" : "unreadable"); },
         "unreadable"},
        {"HUD settings file", [&] { return overlay::hud_settings_from_text(deep).dump(); }, "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.read(), c.expected) << c.source;
}

}  // namespace
