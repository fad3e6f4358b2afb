/*
 * Calls the overlay commands by name through a headless app and checks what each one leaves
 * behind: flags, rectangles and a preview in the shared overlay control, a marker file in the data
 * folder, and log lines. The fixture gives each test its own folders and control, and a log with a
 * fixed clock so that whole lines can be compared. Flags are atomics, while the preview, the
 * rectangle lists and the sent states have mutexes that the tests take before touching them after
 * a command. A refused body must leave the earlier state as it was.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "core/dispatcher.hpp"
#include "core/log.hpp"
#include "overlay/overlay_commands.hpp"
#include "overlay/overlay_control.hpp"
#include "overlay/overlay_windows.hpp"
#include "shell/headless/headless_app.hpp"
#include "tests/kit/temp_dir.hpp"

using namespace halvo;
using namespace std::chrono_literals;

namespace {

shell::HeadlessOptions options(const std::filesystem::path& data) {
    shell::HeadlessOptions o;
    o.local_data_dir = data;
    return o;
}

// The hook holds a reference, so the dispatcher must outlive the app. Commands may be registered
// after the app is built, since the dispatcher is consulted at call time.
shell::AppHooks invoking(core::Dispatcher& dispatcher) {
    shell::AppHooks hooks;
    hooks.invoke = [&dispatcher](shell::App& a, shell::CommandRequest r) { return dispatcher.invoke(a, std::move(r)); };
    return hooks;
}

class OverlayCommands : public ::testing::Test {
protected:
    // The data folder is a path inside the temporary one that nobody has created yet, which lets
    // tests see it being created or put a plain file in its place.
    OverlayCommands()
        : app(options(data.path() / "halvo"), invoking(dispatcher)) {
        overlay::register_overlay_commands(dispatcher);
        app.states().manage(std::make_shared<overlay::OverlayControl>());
        // Log state is shared by the whole process, so what an earlier test left is dropped before
        // the clock and the folder are set.
        core::reset_log_for_tests();
        core::set_log_clock_for_tests([] { return std::string("2026-03-01 21:05:09"); });
        core::init_log(logs.path());
    }
    ~OverlayCommands() override {
        // Runs before the members are destroyed, so the log lets go of its folder while that
        // folder still exists.
        core::set_log_clock_for_tests(nullptr);
        core::reset_log_for_tests();
    }
    overlay::OverlayControl& control() { return app.states().expect<overlay::OverlayControl>(); }
    shell::HeadlessApp::Answer call(const std::string& name, const std::string& body) { return app.call(name, body); }
    // Reads the file afresh on each call, so a command's lines must have reached the disk by the
    // time it answers.
    std::vector<std::string> log_lines() {
        std::vector<std::string> out;
        std::istringstream in(testkit::read_file(logs.path() / "halvo.log"));
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    // Returns a copy made under the lock, so tests can examine it after the lock is released. The
    // mutex isn't held between two calls.
    std::optional<overlay::Preview> preview() {
        std::lock_guard lock(control().preview_mutex);
        return control().preview;
    }

    // Declaration order matters: the app's initialiser uses the data folder's path and the
    // dispatcher, so both come first and are destroyed after the app.
    testkit::TempDir data;
    testkit::TempDir logs;
    core::Dispatcher dispatcher;
    shell::HeadlessApp app;
};

TEST_F(OverlayCommands, EveryFlagStartsClearAndBothListsEmpty) {
    auto& c = control();
    // The list holds pointers because atomics can't be copied.
    for (const auto* flag : {&c.enabled, &c.tab_toggles, &c.tab_open, &c.playing, &c.game_found, &c.shown, &c.in_game,
                             &c.tab_state, &c.no_screen_check, &c.scoreboard_seen, &c.panel, &c.sheet,
                             &c.sheet_on_game_screen, &c.edit, &c.grab}) {
        EXPECT_FALSE(flag->load());
    }
    EXPECT_TRUE(c.hot_rects.empty());
    EXPECT_TRUE(c.watch_rects.empty());
    EXPECT_FALSE(c.preview.has_value());
    EXPECT_EQ(c.hotkey.load(), 0u);
    EXPECT_EQ(c.game_window.load(), 0u);
}

TEST_F(OverlayCommands, BooleanCommandsStoreTheirFlag) {
    struct Case {
        const char* command;
        std::atomic<bool> overlay::OverlayControl::*flag;
        // True when the command's value is stored negated: turning the screen check on clears
        // no_screen_check.
        bool inverse;
    };
    const Case cases[] = {
        {"set_overlay_enabled", &overlay::OverlayControl::enabled, false},
        {"set_overlay_screen_check", &overlay::OverlayControl::no_screen_check, true},
        {"set_overlay_tab_toggles", &overlay::OverlayControl::tab_toggles, false},
        {"set_overlay_playing", &overlay::OverlayControl::playing, false},
        {"set_overlay_tab_open", &overlay::OverlayControl::tab_open, false},
        {"set_overlay_sheet", &overlay::OverlayControl::sheet, false},
        {"set_overlay_edit", &overlay::OverlayControl::edit, false},
        {"set_overlay_panel", &overlay::OverlayControl::panel, false},
        {"set_overlay_grab", &overlay::OverlayControl::grab, false},
    };
    for (const auto& c : cases) {
        // Ends on true so that the refused call below has a known value to leave alone, and so
        // that each flag is seen changing in both directions.
        for (bool value : {true, false, true}) {
            const auto answer = call(c.command, value ? R"({"value":true})" : R"({"value":false})");
            ASSERT_TRUE(answer.ok) << c.command << answer.payload;
            EXPECT_EQ(answer.payload, "null");
            // The comparison acts as a negation when inverse is set: a value of true gives true !=
            // true, so the flag must be false.
            EXPECT_EQ((control().*c.flag).load(), value != c.inverse) << c.command << " " << value;
        }
        // A number isn't taken as a boolean, not even 1, and the flag keeps what the last accepted
        // call stored.
        EXPECT_FALSE(call(c.command, R"({"value":1})").ok) << c.command;
        EXPECT_EQ((control().*c.flag).load(), !c.inverse) << c.command;
    }
    // These commands neither emit events nor write to the log, even when they refuse a body.
    EXPECT_TRUE(app.events().empty());
    EXPECT_TRUE(log_lines().empty());
}

// Any 32-bit signed value is accepted and brought into 0 to 254: -5 becomes 0, 300 becomes 254 and
// 192 stays.
TEST_F(OverlayCommands, HotkeyIsClampedToAKeyCode) {
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"-5", 0}, {"300", 254}, {"192", 192}, {"0", 0}, {"254", 254}, {"-2147483648", 0}, {"2147483647", 254}};
    for (const auto& [vk, expected] : cases) {
        EXPECT_TRUE(call("set_overlay_hotkey", std::string(R"({"vk":)") + vk + "}").ok) << vk;
        EXPECT_EQ(control().hotkey.load(), expected) << vk;
    }
    // One past the largest 32-bit signed value is refused instead of clamped, so the 254 from the
    // last case in the table remains.
    EXPECT_FALSE(call("set_overlay_hotkey", R"({"vk":2147483648})").ok);
    EXPECT_EQ(control().hotkey.load(), 254u);
}

TEST_F(OverlayCommands, PreviewLastsAtMostThirtySecondsAndZeroEndsIt) {
    struct Case {
        const char* body;
        std::chrono::seconds lasting;  // 0: no preview stored
        const char* context;
    };
    // The largest 64-bit unsigned count is accepted and must be cut to 30 before it is added to
    // the clock, or the sum would overflow. A context other than exactly "loading" becomes "game":
    // case and trailing spaces count. Zero comes last so that there is a running preview for it to
    // end.
    const Case cases[] = {
        {R"({"seconds":8,"context":"loading"})", 8s, "loading"},
        {R"({"seconds":3600,"context":"game"})", 30s, "game"},
        {R"({"seconds":18446744073709551615,"context":"game"})", 30s, "game"},
        {R"({"seconds":5,"context":"Loading"})", 5s, "game"},
        {R"({"seconds":5,"context":""})", 5s, "game"},
        {R"({"seconds":5,"context":"loading "})", 5s, "game"},
        {R"({"seconds":0,"context":"loading"})", 0s, ""},
    };
    for (const auto& c : cases) {
        // The command reads the clock itself, somewhere between these two readings. For 8 seconds
        // the end must therefore lie between before + 8s and after + 8s, which needs no tolerance.
        const auto before = std::chrono::steady_clock::now();
        ASSERT_TRUE(call("overlay_preview", c.body).ok) << c.body;
        const auto after = std::chrono::steady_clock::now();
        const auto p = preview();
        if (c.lasting == 0s) {
            EXPECT_FALSE(p.has_value()) << c.body;
            continue;
        }
        ASSERT_TRUE(p.has_value()) << c.body;
        EXPECT_GE(p->until, before + c.lasting) << c.body;
        EXPECT_LE(p->until, after + c.lasting) << c.body;
        EXPECT_EQ(p->context, c.context) << c.body;
    }
}

TEST_F(OverlayCommands, RefusedPreviewLeavesTheRunningOne) {
    ASSERT_TRUE(call("overlay_preview", R"({"seconds":8,"context":"loading"})").ok);
    // The end instant is kept for comparison because checking presence alone would miss a refused
    // body that restarted or replaced the preview.
    const auto running = preview();
    // The seconds are, in turn, missing, negative, fractional, a string and null. None of them may
    // be rounded, converted or replaced by a default.
    for (const char* body : {R"({"context":"game"})", R"({"seconds":-1,"context":"game"})",
                             R"({"seconds":2.5,"context":"game"})", R"({"seconds":"8","context":"game"})",
                             R"({"seconds":null,"context":"game"})"}) {
        EXPECT_FALSE(call("overlay_preview", body).ok) << body;
        ASSERT_TRUE(preview().has_value()) << body;
        EXPECT_EQ(preview()->until, running->until) << body;
    }
}

TEST_F(OverlayCommands, HotRectsReplaceTheThreeListsOrNone) {
    ASSERT_TRUE(call("set_overlay_hot_rects", R"({"rects":[[10,20,30,40]],"watch":[],"drawn":[]})").ok);
    {
        std::lock_guard lock(control().hot_rects_mutex);
        ASSERT_EQ(control().hot_rects, (std::vector<overlay::HotRect>{{10, 20, 30, 40}}));
        // A rectangle is x, y, width, height, with the far edges left out: 10 + 30 = 40, so x runs
        // from 10 to 39, and 20 + 40 = 60, so y runs from 20 to 59.
        EXPECT_TRUE(control().hot_rects[0].contains(39, 59));
        EXPECT_FALSE(control().hot_rects[0].contains(40, 59));
    }
    // Several bodies pair a valid first list with a bad second one. A handler that stored each
    // list as soon as it was read would replace hot_rects before finding the error, which the
    // check after the loop would catch.
    const std::pair<const char*, const char*> refused[] = {
        {R"({"rects":[[1,1,1,1]],"watch":[[1,2,3]],"drawn":[]})", "invalid length 3, expected an array of length 4"},
        {R"({"rects":[[1,1,1,1]],"watch":[[1,2,3,4,5]],"drawn":[]})", "invalid length 5, expected an array of length 4"},
        {R"({"rects":[[1,1,1,1.5]],"watch":[],"drawn":[]})", "expected i32"},
        {R"({"rects":[[1,1,1,2147483648]],"watch":[],"drawn":[]})", "expected i32"},
        {R"({"rects":{},"watch":[],"drawn":[]})", "expected a sequence"},
        {R"({"rects":[{}],"watch":[],"drawn":[]})", "expected an array of length 4"},
        {R"({"rects":[["1",1,1,1]],"watch":[],"drawn":[]})", "expected i32"},
        {R"({"rects":[]})", "missing required key watch"},
        {R"({"rects":[],"watch":[]})", "missing required key drawn"},
        {R"({"rects":[],"watch":[],"drawn":[[1,2]]})", "invalid length 2, expected an array of length 4"},
    };
    for (const auto& [body, reason] : refused) {
        const auto answer = call("set_overlay_hot_rects", body);
        EXPECT_FALSE(answer.ok) << body;
        // Searches for the reason inside the payload, so the text around it isn't fixed by this
        // test.
        EXPECT_NE(answer.payload.find(reason), std::string::npos) << answer.payload;
    }
    {
        std::lock_guard lock(control().hot_rects_mutex);
        EXPECT_EQ(control().hot_rects, (std::vector<overlay::HotRect>{{10, 20, 30, 40}}));
    }
    // Negative positions and sizes are valid input, up to the 32-bit limits; the rectangles are
    // kept in the list instead of being refused or filtered out.
    ASSERT_TRUE(call("set_overlay_hot_rects",
                     R"({"rects":[],"watch":[[-5,0,0,9],[0,0,2147483647,-2147483648]],"drawn":[[0,0,300,80]]})")
                    .ok);
    {
        std::lock_guard lock(control().drawn_rects_mutex);
        EXPECT_EQ(control().drawn_rects, (std::vector<overlay::HotRect>{{0, 0, 300, 80}}));
    }
    std::lock_guard lock(control().watch_rects_mutex);
    ASSERT_EQ(control().watch_rects.size(), 2u);
    // Empty and negative sizes hold no point.
    EXPECT_FALSE(control().watch_rects[0].contains(-5, 0));
    // The height is the lowest 32-bit value, so even the rectangle's own corner lies outside it,
    // however large its width.
    EXPECT_FALSE(control().watch_rects[1].contains(0, 0));
}

TEST_F(OverlayCommands, CapturesMarkerIsCreatedOnceAndRemoved) {
    // The setting is the existence of this file, which is why the tests look at the disk and not
    // at the control's flags.
    const auto marker = data.path() / "halvo" / "overlays-dans-les-captures";
    EXPECT_FALSE(overlay::captures_marker_exists(app));
    EXPECT_EQ(call("set_overlay_in_captures", R"({"value":false})").payload, "null");
    EXPECT_TRUE(log_lines().empty());  // already in the wanted state

    EXPECT_EQ(call("set_overlay_in_captures", R"({"value":true})").payload, "null");  // creates the folder too
    EXPECT_EQ(testkit::read_file(marker), "1");
    EXPECT_TRUE(overlay::captures_marker_exists(app));
    EXPECT_EQ(call("set_overlay_in_captures", R"({"value":true})").payload, "null");
    // Still one line after two calls with true: the second found the marker in place and had
    // nothing to do or report.
    EXPECT_EQ(log_lines(), std::vector<std::string>{
                               "2026-03-01 21:05:09 [INFO] overlays dans les captures : true (au prochain lancement)"});

    EXPECT_EQ(call("set_overlay_in_captures", R"({"value":false})").payload, "null");
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(log_lines().back(), "2026-03-01 21:05:09 [INFO] overlays dans les captures : false (au prochain lancement)");
}

TEST_F(OverlayCommands, AFolderAtTheMarkerPathCountsAndIsNeverRemoved) {
    const auto marker = data.path() / "halvo" / "overlays-dans-les-captures";
    // The nested folder makes the marker path a folder with content, so a recursive removal would
    // show as lost data.
    std::filesystem::create_directories(marker / "inside");
    EXPECT_TRUE(overlay::captures_marker_exists(app));
    EXPECT_EQ(call("set_overlay_in_captures", R"({"value":false})").payload, "null");
    EXPECT_TRUE(std::filesystem::exists(marker / "inside"));
    ASSERT_EQ(log_lines().size(), 1u);
    // The system's error text is logged as a warning while the caller still gets null, so a page
    // can't tell this failure from success by the answer.
    EXPECT_EQ(log_lines()[0], "2026-03-01 21:05:09 [WARN] overlays dans les captures : Is a directory");
}

TEST_F(OverlayCommands, UnwritableMarkerIsLoggedAndStillAnswersNull) {
    // A plain file sits where the data folder should be, so neither the folder nor the marker in
    // it can be created.
    testkit::write_file(data.path() / "halvo", "a file where the folder should be");
    EXPECT_EQ(call("set_overlay_in_captures", R"({"value":true})").payload, "null");
    ASSERT_EQ(log_lines().size(), 1u);
    // Searching backwards from position 0 can match at the start alone, which makes this a prefix
    // test. The system's message after it is left open.
    EXPECT_EQ(log_lines()[0].rfind("2026-03-01 21:05:09 [WARN] overlays dans les captures : ", 0), 0u) << log_lines()[0];
}

TEST_F(OverlayCommands, TheStatesLastSentAreAnsweredAsSentAndNullBeforeTheFirst) {
    EXPECT_EQ(call("overlay_state", "{}").payload, "null");
    EXPECT_EQ(call("sheet_state", "{}").payload, "null");
    const std::string overlay = R"({"visible":true,"tab":false,"key":false,"preview":false,"panel":false,"sheet":false,"edit":false,"over":-1,"mode":"game"})";
    const std::string sheet = R"({"visible":false,"game":true,"other":false})";
    {
        std::lock_guard lock(control().sent_states_mutex);
        // Stored as ready JSON text; the commands must hand it back byte for byte, key order
        // included.
        control().sent_overlay_state = overlay;
        control().sent_sheet_state = sheet;
    }
    EXPECT_EQ(call("overlay_state", "{}").payload, overlay);
    EXPECT_EQ(call("sheet_state", "{}").payload, sheet);
}

TEST(OverlayCommandsWithoutDataFolder, DoNothing) {
    core::Dispatcher dispatcher;
    overlay::register_overlay_commands(dispatcher);
    // Uses default options without a data folder, which the fixture always sets, so there is no
    // marker path. Asking to create the marker then still answers null.
    shell::HeadlessApp app({}, invoking(dispatcher));
    EXPECT_FALSE(overlay::captures_marker_path(app).has_value());
    EXPECT_FALSE(overlay::captures_marker_exists(app));
    EXPECT_EQ(app.call("set_overlay_in_captures", R"({"value":true})").payload, "null");
}

TEST_F(OverlayCommands, HudSettingsReadTheInstallFolderFoundInTheWinePrefix) {
    testkit::TempDir prefix;
    const char* old = std::getenv("WINEPREFIX");
    // Copied at once because setenv may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    // The environment belongs to the whole process, so the old value is put back at the end of the
    // test. The checks until then are EXPECT ones, which don't return early and skip that step.
    setenv("WINEPREFIX", prefix.path().c_str(), 1);
    EXPECT_EQ(call("hud_settings", "{}").payload, "null");  // no install folder
    const auto folder = prefix.path() / "drive_c" / "Riot Games" / "League of Legends";
    std::filesystem::create_directories(folder);
    EXPECT_EQ(call("hud_settings", "{}").payload, "null");  // no file
    testkit::write_file(folder / "Config" / "PersistedSettings.json",
                        R"({"files":[{"sections":[{"name":"HUD","settings":[{"name":"GlobalScale","value":"0.5"}]},)"
                        R"({"name":"HUDEvents","settings":[{"name":"evtShowScoreBoard","value":"[Tab]"}]}]}]})");
    const auto answer = call("hud_settings", "{}");
    EXPECT_TRUE(answer.ok);
    // Both settings are strings in the file: "0.5" comes out as a number, and the "[Tab]" binding
    // is reported as 1.
    EXPECT_EQ(answer.payload, R"({"globalScale":0.5,"tabToggles":1})");
    // A file cut off in the middle gives null, the same answer as a missing file or folder.
    testkit::write_file(folder / "Config" / "PersistedSettings.json", "{");
    EXPECT_EQ(call("hud_settings", "{}").payload, "null");
    // A variable that was unset is removed again instead of being left set to an empty string.
    if (old) {
        setenv("WINEPREFIX", saved.c_str(), 1);
    } else {
        unsetenv("WINEPREFIX");
    }
}

}  // namespace
