/*
 * Drives the recorder's commands as the pages would, as JSON text through a headless app, and
 * checks the answer, the shared RecordControl and the events sent. A call goes from the app's
 * invoke hook to the dispatcher, then to a handler that works on the control the app manages. The
 * tests hold the same control, so they can prepare it and read it back without a command. The last
 * test leaves the app aside and checks how a game mode's text selects its switch.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/dispatcher.hpp"
#include "record/record_commands.hpp"
#include "record/state/game_mode.hpp"
#include "record/state/record_status.hpp"
#include "shell/headless/headless_app.hpp"

using namespace halvo;
using record::state::Settings;

namespace {

// Member order matters: the dispatcher is declared before the app whose hook calls it, and the
// control is built before the constructor's body hands it to the app.
class RecordCommandsTest : public ::testing::Test {
protected:
    RecordCommandsTest() : app({}, hooks()) {
        app.states().manage(control);
        // The grant callback reads the folder back from the control instead of being given it, so
        // what it notes also tells whether the new settings were already stored when it ran.
        record::register_record_commands(dispatcher, [this](shell::App&, record::state::RecordControl& c) {
            granted.push_back(record::state::settings_snapshot(c).folder);
        });
    }
    // Runs while app is still being initialised. The lambda keeps only this and reaches the
    // dispatcher when a command comes, by which time the commands are registered.
    shell::AppHooks hooks() {
        shell::AppHooks h;
        h.invoke = [this](shell::App& a, shell::CommandRequest r) { return dispatcher.invoke(a, std::move(r)); };
        return h;
    }
    core::Dispatcher dispatcher;
    shell::HeadlessApp app;
    std::shared_ptr<record::state::RecordControl> control = std::make_shared<record::state::RecordControl>();
    std::vector<std::string> granted;  // the folder setting seen by each grant
};

struct SettingsCase {
    std::string settings;                  // the argument's text
    std::function<void(Settings&)> change;  // from the defaults; unused when refused
    std::string refusal;                   // empty: accepted
};

const std::string kRefused = "invalid args `settings` for command `record_settings`: ";

// Accepted rows show what is tolerated: unknown keys are ignored, key case counts ("Capture"
// changes nothing), and structs may come as objects or as arrays in field order. Refused rows pin
// the exact message, so rewording one breaks its row.
const SettingsCase kSettingsCases[] = {
    {"{}", [](Settings&) {}, ""},
    {R"({"capture":"full"})", [](Settings& s) { s.capture = "full"; }, ""},
    {R"({"keep":true,"Capture":"off"})", [](Settings&) {}, ""},
    {R"(["full"])", [](Settings& s) { s.capture = "full"; }, ""},
    {R"({"modes":{"other":true}})", [](Settings& s) { s.modes.other = true; }, ""},
    {R"({"modes":[false],"events":{"deaths":false}})",
     [](Settings& s) {
         // A short array fills the first fields only: [false] sets rift and leaves the other modes
         // at their defaults.
         s.modes.rift = false;
         s.events.deaths = false;
     },
     ""},
    // Numbers are stored as received; the recorder bounds them where it uses them.
    {R"({"limitGb":0.5,"before":500,"after":0,"hotkeySeconds":4294967295,"fps":1000})",
     [](Settings& s) {
         s.limitGb = 0.5;
         s.before = 500;
         s.after = 0;
         // The largest u32; one more, 4294967296, is refused further down.
         s.hotkeySeconds = 4294967295u;
         s.fps = 1000;
     },
     ""},
    {R"({"limitGb":1e300})", [](Settings& s) { s.limitGb = 1e300; }, ""},
    {R"({"limitGb":7})", [](Settings& s) { s.limitGb = 7; }, ""},
    {R"(["off",{"rift":false},[true,true,true,false],2,1,5,"/vid\u00e9os",600,60,"ultra","none","window","windows"])",
     [](Settings& s) {
         s.capture = "off";
         s.modes.rift = false;
         // Fourth place in the events array. Reordering the fields of Settings, Modes or Events
         // would change what such arrays mean.
         s.events.objectives = false;
         s.before = 2;
         s.after = 1;
         s.hotkeySeconds = 5;
         s.folder = "/vidéos";
         s.limitGb = 600;
         s.fps = 60;
         s.quality = "ultra";
         s.audio = "none";
         s.method = "window";
         s.engine = "windows";
     },
     ""},
    {R"({"fps":45.5})", nullptr, "invalid type: floating point `45.5`, expected u32"},
    {R"({"fps":30.0})", nullptr, "invalid type: floating point `30.0`, expected u32"},
    {R"({"before":-1})", nullptr, "invalid value: integer `-1`, expected u32"},
    {R"({"hotkeySeconds":4294967296})", nullptr, "invalid value: integer `4294967296`, expected u32"},
    {R"({"after":"3"})", nullptr, "invalid type: string \"3\", expected u32"},
    {R"({"capture":"Off"})", nullptr, "unknown variant `Off`, expected one of `highlights`, `full`, `off`"},
    {R"({"engine":"OBS"})", nullptr, "unknown variant `OBS`, expected one of `windows`, `obs`"},
    {R"({"quality":1})", nullptr, "invalid type: integer `1`, expected a string"},
    {R"({"folder":null})", nullptr, "invalid type: null, expected a string"},
    {R"({"limitGb":"5"})", nullptr, "invalid type: string \"5\", expected f64"},
    {R"({"events":{"kills":1}})", nullptr, "invalid type: integer `1`, expected a boolean"},
    {R"({"modes":true})", nullptr, "invalid type: boolean `true`, expected struct Modes"},
    {R"({"modes":[true,true,true,true,true]})", nullptr, "invalid length 5, expected struct Modes with 4 elements"},
    {R"(["highlights",{},{},8,3,30,"",5,30,"balanced","game","screen","obs",null])", nullptr,
     "invalid length 14, expected struct Settings with 13 elements"},
    {R"("full")", nullptr, "invalid type: string \"full\", expected struct Settings"},
    {"null", nullptr, "invalid type: null, expected struct Settings"},
    {R"({"fps":30,"fps":60})", nullptr, "duplicate field `fps`"},
    {R"({"events":{"kills":true,"deaths":false,"kills":false}})", nullptr, "duplicate field `kills`"},
};

TEST_F(RecordCommandsTest, SettingsAreReadAsReceivedOrRefusedWithoutChange) {
    Settings stored;
    stored.capture = "off";
    stored.folder = "/avant";
    for (const auto& c : kSettingsCases) {
        // Each row starts again from the same stored settings, so a refusal is compared with a
        // known state and no row depends on the one before.
        record::state::store_settings(*control, stored);
        granted.clear();
        // The row's text is pasted in unparsed, so duplicate keys and the difference between 30
        // and 30.0 reach the command as written.
        const auto answer = app.call("record_settings", R"({"settings":)" + c.settings + "}");
        if (c.refusal.empty()) {
            ASSERT_TRUE(answer.ok) << c.settings << ": " << answer.payload;
            EXPECT_EQ(answer.payload, "null");
            // Built from the defaults, not from stored: a field missing from the argument goes
            // back to its default, so "{}" also drops the "/avant" folder.
            Settings want;
            c.change(want);
            EXPECT_EQ(record::state::settings_snapshot(*control), want) << c.settings;
            EXPECT_EQ(granted, std::vector<std::string>{want.folder}) << c.settings;
        } else {
            EXPECT_FALSE(answer.ok) << c.settings;
            EXPECT_EQ(answer.payload, kRefused + c.refusal);
            EXPECT_EQ(record::state::settings_snapshot(*control), stored) << c.settings;
            EXPECT_TRUE(granted.empty()) << c.settings;
        }
    }
}

TEST_F(RecordCommandsTest, StatusStartsIdleAndKeepsItsKeyOrder) {
    const auto initial = app.call("record_status", "{}");
    ASSERT_TRUE(initial.ok);
    EXPECT_EQ(initial.payload,
              R"({"state":"idle","startedAt":null,"manual":false,"note":"","clips":0,"keptFull":false,"detail":"","engine":""})");

    // Filled by position, in the order of the JSON keys. The largest 64-bit startedAt must come
    // out digit for digit, which a detour through a double would round, and quotes are escaped
    // while accented letters stay as they are.
    record::state::RecordStatus busy{"recording", 18446744073709551615u, true, "error", 4294967295u, true,
                              "moteur libobs : \"échec\"", "Windows · fenêtre du jeu"};
    EXPECT_EQ(record::state::record_status_json(busy),
              R"({"state":"recording","startedAt":18446744073709551615,"manual":true,"note":"error","clips":4294967295,)"
              R"("keptFull":true,"detail":"moteur libobs : \"échec\"","engine":"Windows · fenêtre du jeu"})");
}

TEST_F(RecordCommandsTest, StatusWriterEmitsOnlyRealChanges) {
    // The app's events pile up over the test, so the counts below are totals since its start. Only
    // events without a target are kept.
    auto state_events = [this] {
        std::vector<std::string> payloads;
        for (const auto& e : app.events()) {
            if (e.event == "record-state" && e.target.empty()) payloads.push_back(e.payload);
        }
        return payloads;
    };
    // The change function runs, but the status is already idle: the result equals what was there,
    // so the write returns false and sends nothing.
    EXPECT_FALSE(
        record::state::write_record_status(app, *control, [](record::state::RecordStatus& s) { s.state = "idle"; }));
    EXPECT_TRUE(state_events().empty());

    const auto start = [](record::state::RecordStatus& s) {
        s.state = "recording";
        s.startedAt = 0;  // present, even at zero, differs from absent
    };
    EXPECT_TRUE(record::state::write_record_status(app, *control, start));
    EXPECT_FALSE(record::state::write_record_status(app, *control, start));
    ASSERT_EQ(state_events().size(), 1u);
    // The event, the snapshot and the command's answer must be the same text, so pages can read
    // all of them alike.
    EXPECT_EQ(state_events()[0], record::state::record_status_json(record::state::status_snapshot(*control)));
    EXPECT_EQ(app.call("record_status", "").payload, state_events()[0]);
}

// The request is a flag, not a count: two toggles neither cancel out nor queue up, and taking the
// request clears it.
TEST_F(RecordCommandsTest, TogglesBetweenTwoPassesMakeOneRequest) {
    EXPECT_FALSE(record::state::take_toggle_request(*control));
    EXPECT_EQ(app.call("record_toggle", "{}").payload, "null");
    EXPECT_EQ(app.call("record_toggle", "{}").payload, "null");
    EXPECT_TRUE(record::state::take_toggle_request(*control));
    EXPECT_FALSE(record::state::take_toggle_request(*control));
}

TEST(GameMode, ModeTextsSelectTheirSwitch) {
    // The match is exact, case included: "classic" falls to other, as do unlisted modes and the
    // empty text.
    const std::pair<const char*, record::state::ModeSwitch> cases[] = {
        {"CLASSIC", record::state::ModeSwitch::rift}, {"SWIFTPLAY", record::state::ModeSwitch::rift},
        {"ARAM", record::state::ModeSwitch::aram},    {"CHERRY", record::state::ModeSwitch::arena},
        {"classic", record::state::ModeSwitch::other}, {"URF", record::state::ModeSwitch::other},
        {"", record::state::ModeSwitch::other},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(record::state::mode_switch(text), want) << text;

    record::state::Modes modes;  // rift, aram, arena on; other off
    EXPECT_TRUE(record::state::mode_wanted(modes, "CHERRY"));
    EXPECT_FALSE(record::state::mode_wanted(modes, "TUTORIAL"));
    // With both switches flipped the answers turn round: ARAM is refused, and the empty mode is
    // wanted because it goes by other.
    modes.aram = false;
    modes.other = true;
    EXPECT_FALSE(record::state::mode_wanted(modes, "ARAM"));
    EXPECT_TRUE(record::state::mode_wanted(modes, ""));
}

}  // namespace
