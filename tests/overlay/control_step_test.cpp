#include <gtest/gtest.h>

#include <fmt/format.h>

#include "overlay/control_step.hpp"
#include "overlay/overlay_shape.hpp"

using namespace halvo;
using namespace std::chrono_literals;
using overlay::WindowAction;
using platform::GameWindow;
using platform::MonitorInfo;
using platform::ScreenRect;

namespace {

constexpr std::uint64_t kGame = 0x500, kOverlay = 0x100, kSheet = 0x200, kOther = 0x900;
const ScreenRect kFirst{0, 0, 1920, 1080};
const ScreenRect kSecond{1920, 0, 2560, 1440};

GameWindow game(ScreenRect r, bool on_screen = true) { return {r.x, r.y, r.width, r.height, kGame, on_screen, true}; }

TEST(SheetPlacement, OverTheGameKeepsTheDesignedRatioWithinMargins) {
    struct Case {
        ScreenRect game;
        ScreenRect sheet;
    };
    const Case cases[] = {
        {{0, 0, 1920, 1080}, {134, 93, 1651, 846}},
        {{0, 0, 640, 400}, {20, 37, 600, 307}},        // 640 lowered to 600
        {{100, 200, 700, 300}, {130, 216, 640, 260}},   // height limited by the margin
        {{1920, 0, 2560, 1440}, {1920 + 179, 124, 2201, 1128}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(overlay::sheet_over_game(game(c.game)), c.sheet) << c.game.width << "x" << c.game.height;
    }
}

TEST(SheetPlacement, OtherMonitorIsTheFirstWithoutTheGameCentre) {
    struct Case {
        const char* name;
        std::optional<std::vector<MonitorInfo>> monitors;
        ScreenRect game;
        overlay::OtherMonitor expected;
    };
    const Case cases[] = {
        {"second monitor", std::vector<MonitorInfo>{{"A", kFirst}, {"B", kSecond}}, kFirst,
         {true, {1960, 84, 2480, 1271}}},
        {"one monitor", std::vector<MonitorInfo>{{"A", kFirst}}, kFirst, {}},
        {"no list", std::nullopt, kFirst, {}},
        // Mostly off the first monitor: its centre is on the second, so the first is the other one.
        {"game partly off screen", std::vector<MonitorInfo>{{"A", kFirst}, {"B", kSecond}}, {1800, 0, 1920, 1080},
         {true, {40, 68, 1840, 943}}},
        // A small monitor: the minimum sizes hold, the ratio cuts the width.
        {"small monitor", std::vector<MonitorInfo>{{"A", kFirst}, {"B", {-400, 0, 400, 300}}}, kFirst,
         {true, {-400 + 40, 68, 320, 164}}},
    };
    for (const auto& c : cases) {
        const auto got = overlay::other_monitor_rect(c.monitors, game(c.game));
        EXPECT_EQ(got.found, c.expected.found) << c.name;
        if (c.expected.found) {
            EXPECT_EQ(got.rect, c.expected.rect) << c.name;
        }
    }
}

TEST(OverlayStatePayloads, KeepTheirKeyOrder) {
    overlay::OverlayState s{true, false, true, false, false, true, false, -1, "game"};
    EXPECT_EQ(common::dump_json(overlay::overlay_state_json(s)),
              R"({"visible":true,"tab":false,"key":true,"preview":false,"panel":false,"sheet":true,"edit":false,"over":-1,"mode":"game"})");
    EXPECT_EQ(common::dump_json(overlay::sheet_state_json({true, true, false})), R"({"visible":true,"game":true,"other":false})");
}

// The desktop as the control thread would find it, and the windows as its outputs leave them.
class ControlPasses : public ::testing::Test {
protected:
    ControlPasses() : step(kOverlay, kSheet, true) {}

    overlay::PassOutput pass(std::initializer_list<std::uint32_t> held = {}) {
        now += 50ms;
        const auto start = step.begin(control, now);
        std::optional<overlay::ProbeInputs> probe;
        if (start.probe) {
            ++probes;
            probe.emplace();
            probe->game = game_window;
            probe->monitors = monitors;
            if (start.preview_active) probe->preview_monitor = main_monitor;
            probe->overlay_visible = overlay_visible;
            probe->sheet_visible = sheet_visible;
        }
        // As the thread does: the desktop is asked only for what can change the answer.
        const overlay::InputNeeds needs = step.needs_inputs(start, probe);
        overlay::PassInputs in;
        platform::KeyStates keys;
        for (auto vk : held) keys.set(vk);
        if (needs.all) {
            in.foreground = foreground;
            in.cursor = cursor;
        }
        if (needs.keys) in.keys = keys;
        auto out = step.finish(control, start, probe, in);
        if (out.transient_for) transient = *out.transient_for;
        const bool was_visible = overlay_visible;
        apply(out.overlay_guard, overlay_visible, overlay_rect);
        apply(out.sheet_guard, sheet_visible, sheet_rect);
        apply(out.overlay, overlay_visible, overlay_rect);
        apply(out.sheet, sheet_visible, sheet_rect);
        if (!was_visible && overlay_visible) transient_at_showing.push_back(transient);
        if (out.overlay_state) overlay_states.push_back(*out.overlay_state);
        if (out.sheet_state) sheet_states.push_back(*out.sheet_state);
        for (const auto& l : out.logs) logs.push_back(l.level + " " + l.text);
        return out;
    }
    // Enough passes for a probe to have happened.
    void settle(std::initializer_list<std::uint32_t> held = {}) {
        for (int i = 0; i < 5; ++i) pass(held);
    }
    static void apply(const WindowAction& a, bool& visible, ScreenRect& rect) {
        if (a.kind == WindowAction::Place) {
            visible = true;
            rect = a.rect;
        } else if (a.kind == WindowAction::Hide) {
            visible = false;
        }
    }
    void start_game(ScreenRect r = kFirst) {
        control.enabled = true;
        game_window = game(r);
        foreground = kGame;
        settle();
    }

    overlay::OverlayControl control;
    overlay::ControlStep step;
    std::chrono::steady_clock::time_point now{std::chrono::steady_clock::time_point{} + 1h};
    int probes = 0;

    std::optional<GameWindow> game_window;
    std::optional<std::vector<MonitorInfo>> monitors = std::vector<MonitorInfo>{{"A", kFirst, true}};
    std::optional<ScreenRect> main_monitor = kFirst;
    std::uint64_t foreground = 0;
    std::optional<platform::ScreenPoint> cursor;

    bool overlay_visible = false;
    ScreenRect overlay_rect;
    bool sheet_visible = false;
    ScreenRect sheet_rect;
    std::uint64_t transient = 0;                      // the windows' transient-for hint
    std::vector<std::uint64_t> transient_at_showing;  // the hint each time the overlay showed
    std::vector<overlay::OverlayState> overlay_states;
    std::vector<overlay::SheetState> sheet_states;
    std::vector<std::string> logs;
};

TEST_F(ControlPasses, FirstPassReportsNoHoverAndProbesEveryFifthPass) {
    pass();
    ASSERT_EQ(overlay_states.size(), 1u);
    EXPECT_EQ(overlay_states[0], (overlay::OverlayState{false, false, false, false, false, false, false, -1, ""}));
    EXPECT_TRUE(sheet_states.empty());  // nothing changed from all false
    for (int i = 0; i < 19; ++i) pass();
    EXPECT_EQ(probes, 4);
    EXPECT_EQ(overlay_states.size(), 1u);
    EXPECT_TRUE(logs.empty());
}

TEST_F(ControlPasses, FollowsTheGameWhileEnabledAndHidesWithinFivePassesOfDisabling) {
    start_game({1920, 0, 1280, 720});
    EXPECT_TRUE(overlay_visible);
    EXPECT_EQ(overlay_rect, (ScreenRect{1920, 0, 1280, 720}));
    EXPECT_TRUE(control.shown.load());
    EXPECT_TRUE(control.in_game.load());
    EXPECT_EQ(control.game_window.load(), kGame);
    EXPECT_EQ(control.game_rect, (overlay::GameRect{1, 1920, 0, 1280, 720}));
    EXPECT_EQ(logs, std::vector<std::string>{"INFO overlays affichés"});
    EXPECT_EQ(overlay_states.back().mode, "game");
    EXPECT_TRUE(overlay_states.back().visible);

    // The game moves: the overlay follows at the next probe, without a new log line.
    game_window = game({0, 0, 1920, 1080});
    settle();
    EXPECT_EQ(overlay_rect, kFirst);
    EXPECT_EQ(logs.size(), 1u);

    control.sheet = true;
    control.enabled = false;
    pass();
    EXPECT_FALSE(control.sheet.load());  // cleared in the same pass
    settle();
    EXPECT_FALSE(overlay_visible);
    EXPECT_FALSE(control.shown.load());
    EXPECT_EQ(logs.back(), "INFO overlays masqués");
    EXPECT_FALSE(overlay_states.back().visible);
    EXPECT_EQ(overlay_states.back().mode, "");
}

TEST_F(ControlPasses, AGameNotInFrontOrMinimisedShowsNothingButStillCounts) {
    start_game();
    ASSERT_TRUE(overlay_visible);
    control.playing = true;
    control.tab_open = true;
    game_window = GameWindow{0, 0, 0, 0, kGame, false, false};  // minimised
    settle();
    EXPECT_FALSE(overlay_visible);
    EXPECT_TRUE(control.game_found.load());
    EXPECT_EQ(control.game_window.load(), kGame);
    // The rectangle is no longer valid but keeps its last numbers.
    EXPECT_EQ(control.game_rect, (overlay::GameRect{0, 0, 0, 1920, 1080}));
    EXPECT_TRUE(control.playing.load());
    EXPECT_TRUE(control.tab_open.load());
    EXPECT_TRUE(sheet_states.back().game);

    // The game window goes away: live data and the scoreboard are forgotten.
    game_window.reset();
    settle();
    EXPECT_FALSE(control.game_found.load());
    EXPECT_EQ(control.game_window.load(), 0u);
    EXPECT_FALSE(control.playing.load());
    EXPECT_FALSE(control.tab_open.load());
    EXPECT_FALSE(sheet_states.back().game);
}

// While idle() holds, the thread runs only the passes that look at the desktop (and those a command
// asks for): the passes between two looks must then have nothing to answer, and idle() must not
// hold while a game window exists or anything is shown.
TEST_F(ControlPasses, IdleOnlyWhileThePassesBetweenLooksAnswerNothing) {
    auto answers_nothing = [](const overlay::PassOutput& o) {
        return !o.transient_for && o.overlay_guard.kind == WindowAction::Keep &&
               o.sheet_guard.kind == WindowAction::Keep && o.overlay.kind == WindowAction::Keep &&
               o.sheet.kind == WindowAction::Keep && !o.sheet_state && !o.overlay_state &&
               o.logs.empty();
    };
    auto idle_passes_answer_nothing = [&] {
        for (int i = 0; i < 10; ++i) {
            if (!step.idle()) return false;
            const int looks = probes;
            const auto out = pass();
            if (probes == looks && !answers_nothing(out)) return false;
        }
        return true;
    };
    pass();  // the first pass tells the pages the state it starts from
    EXPECT_TRUE(idle_passes_answer_nothing());

    struct Case {
        const char* what;
        std::optional<GameWindow> window;
        bool enabled;
        bool preview;
    };
    const std::vector<Case> busy = {
        {"the game shown over", game(kFirst), true, false},
        {"a game window, the overlay disabled", game(kFirst), false, false},
        {"a minimised game window", GameWindow{0, 0, 0, 0, kGame, false, false}, true, false},
        {"a preview", std::nullopt, true, true},
    };
    for (const auto& c : busy) {
        control.enabled = c.enabled;
        game_window = c.window;
        if (c.preview) {
            std::lock_guard lock(control.preview_mutex);
            control.preview = overlay::Preview{now + 50ms + 1s, "game"};
        }
        settle();
        EXPECT_FALSE(step.idle()) << c.what;
        control.panel = true;
        control.playing = true;

        // Gone again: the look that finds nothing clears what the pages had set.
        game_window.reset();
        now += 2s;
        settle();
        EXPECT_TRUE(step.idle()) << c.what;
        EXPECT_FALSE(overlay_visible) << c.what;
        EXPECT_FALSE(control.panel.load()) << c.what;
        EXPECT_FALSE(control.playing.load()) << c.what;
        EXPECT_TRUE(idle_passes_answer_nothing()) << c.what;
    }
}

TEST_F(ControlPasses, CtrlXTogglesTheSheetOncePerPressWhileTheGameIsActive) {
    start_game();
    using platform::kVkControl, platform::kVkMenu;
    for (int i = 0; i < 4; ++i) pass({kVkControl, overlay::kVkX});  // held for several passes
    EXPECT_TRUE(control.sheet.load());
    EXPECT_TRUE(sheet_visible);
    EXPECT_EQ(sheet_rect, (ScreenRect{134, 93, 1651, 846}));
    EXPECT_EQ(sheet_states.back(), (overlay::SheetState{true, true, false}));
    EXPECT_TRUE(overlay_states.back().sheet);
    pass();
    pass({kVkControl, overlay::kVkX});
    EXPECT_FALSE(control.sheet.load());
    EXPECT_FALSE(sheet_visible);  // hidden in the same pass

    // Releasing Ctrl while X stays down, then pressing Ctrl again, is a new press.
    pass({overlay::kVkX});
    pass({kVkControl, overlay::kVkX});
    EXPECT_TRUE(control.sheet.load());
    pass();
    pass({kVkControl, overlay::kVkX});
    EXPECT_FALSE(control.sheet.load());

    pass();
    pass({kVkControl, kVkMenu, overlay::kVkX});
    EXPECT_FALSE(control.sheet.load());
    foreground = kOther;
    pass();
    pass({kVkControl, overlay::kVkX});
    EXPECT_FALSE(control.sheet.load());
    // Our own windows in front count as the game.
    foreground = kOverlay;
    pass();
    pass({kVkControl, overlay::kVkX});
    EXPECT_TRUE(control.sheet.load());
}

TEST_F(ControlPasses, CtrlShiftXMovesAShownSheetBetweenMonitors) {
    using platform::kVkControl, platform::kVkShift;
    monitors = std::vector<MonitorInfo>{{"A", kFirst, true}, {"B", kSecond}};
    start_game();
    pass({kVkControl, kVkShift, overlay::kVkX});  // hidden: shows it, monitor choice unchanged
    EXPECT_TRUE(control.sheet.load());
    EXPECT_FALSE(control.sheet_on_game_screen.load());
    EXPECT_EQ(sheet_rect, (ScreenRect{1960, 84, 2480, 1271}));
    EXPECT_TRUE(sheet_states.back().other);
    pass();
    pass({kVkControl, kVkShift, overlay::kVkX});  // shown: moves it over the game
    EXPECT_TRUE(control.sheet.load());
    EXPECT_TRUE(control.sheet_on_game_screen.load());
    EXPECT_EQ(sheet_rect, (ScreenRect{134, 93, 1651, 846}));
    EXPECT_FALSE(sheet_states.back().other);
    pass();
    pass({kVkControl, kVkShift, overlay::kVkX});
    EXPECT_EQ(sheet_rect, (ScreenRect{1960, 84, 2480, 1271}));
}

TEST_F(ControlPasses, CtrlShiftPFlipsPlacementMode) {
    using platform::kVkControl, platform::kVkShift;
    start_game();
    pass();
    EXPECT_FALSE(overlay_states.back().edit);
    for (int i = 0; i < 3; ++i) pass({kVkControl, kVkShift, overlay::kVkP});
    EXPECT_TRUE(control.edit.load());
    EXPECT_TRUE(overlay_states.back().edit);
    pass({kVkControl, overlay::kVkP});  // Ctrl+P alone does nothing
    pass({kVkControl, kVkShift, overlay::kVkP});
    EXPECT_FALSE(control.edit.load());
    EXPECT_FALSE(overlay_states.back().edit);
}

// Placement mode and a drag are ended by the page alone (a release, Ctrl+Shift+P); a page whose web
// process ended, or that loads again, never will. The window then takes the pointer over the
// widgets alone, so that the game gets every other click, and the new page hears that placement
// mode is over.
TEST_F(ControlPasses, APageGoneEndsPlacementModeAndDragsOnTheNativeSide) {
    using platform::kVkControl, platform::kVkShift;
    const std::vector<overlay::HotRect> widgets = {{40, 60, 200, 120}, {900, 20, 30, 30}};
    struct Case {
        const char* what;
        bool placement;  // Ctrl+Shift+P
        bool drag;       // the page's grab, as its command sets it
    };
    for (const Case c : {Case{"a drag", false, true}, Case{"placement mode", true, false},
                         Case{"a drag in placement mode", true, true}}) {
        SCOPED_TRACE(c.what);
        control.edit = false;
        control.grab = false;
        start_game();
        {
            std::lock_guard lock(control.hot_rects_mutex);
            control.hot_rects = widgets;
        }
        if (c.placement) {
            pass({kVkControl, kVkShift, overlay::kVkP});
            pass();
        }
        control.grab = c.drag;
        pass();
        ASSERT_EQ(overlay::overlay_input_region(overlay::takes_whole_window(control), widgets), std::nullopt);

        control.wake.wait_for(0ms);
        overlay::end_page_holds(control);
        EXPECT_TRUE(control.wake.wait_for(0ms, std::stop_token{}));  // the thread sets the region at once
        EXPECT_EQ(overlay::overlay_input_region(overlay::takes_whole_window(control), widgets), widgets);
        pass();
        EXPECT_FALSE(overlay_states.back().edit);
        // Later passes, a look at the desktop among them, keep it so.
        settle();
        EXPECT_EQ(overlay::overlay_input_region(overlay::takes_whole_window(control), widgets), widgets);
    }
}

TEST_F(ControlPasses, HoverIsReportedRelativeToTheOverlayOnlyInTheLiveGame) {
    start_game({1920, 100, 1280, 720});
    {
        std::lock_guard lock(control.watch_rects_mutex);
        control.watch_rects = {{0, 0, 10, 10}, {100, 100, 50, 50}, {100, 100, 500, 500}};
    }
    cursor = platform::ScreenPoint{1920 + 120, 100 + 120};
    pass();
    EXPECT_EQ(overlay_states.back().over, 1);
    cursor = platform::ScreenPoint{120, 220};  // on the other monitor
    pass();
    EXPECT_EQ(overlay_states.back().over, -1);
    // During a preview nothing is hovered.
    cursor = platform::ScreenPoint{120, 120};
    {
        std::lock_guard lock(control.preview_mutex);
        control.preview = overlay::Preview{now + 10s, "game"};
    }
    pass();
    EXPECT_TRUE(overlay_states.back().preview);
    EXPECT_EQ(overlay_states.back().over, -1);
    EXPECT_FALSE(control.in_game.load());
}

// The thread asks for the pointer only when its place can change an answer: a watched widget to
// hover over the live game. A hot rectangle needs no following: the server routes its clicks.
TEST_F(ControlPasses, ThePointerIsFollowedOnlyWhereThePageHasSomethingUnderIt) {
    EXPECT_FALSE(step.needs_pointer(control));  // no mode
    start_game({0, 0, 1920, 1080});
    struct Case {
        const char* name;
        std::vector<overlay::HotRect> hot;
        std::vector<overlay::HotRect> watch;
        bool edit;
        bool wanted;
    };
    const Case cases[] = {
        {"nothing drawn", {}, {}, false, false},
        {"only empty rectangles", {{10, 10, 0, 5}}, {{10, 10, 5, 0}}, false, false},
        {"a widget to hover", {}, {{10, 10, 50, 50}}, false, true},
        {"a button to click", {{10, 10, 50, 50}}, {}, false, false},
        {"placement mode takes every click", {{10, 10, 50, 50}}, {}, true, false},
        {"placement mode still hovers", {}, {{10, 10, 50, 50}}, true, true},
    };
    for (const auto& c : cases) {
        {
            std::lock_guard lock(control.hot_rects_mutex);
            control.hot_rects = c.hot;
        }
        {
            std::lock_guard lock(control.watch_rects_mutex);
            control.watch_rects = c.watch;
        }
        control.edit = c.edit;
        EXPECT_EQ(step.needs_pointer(control), c.wanted) << c.name;
    }
    // Over a preview nothing is hovered.
    main_monitor = kFirst;
    {
        std::lock_guard lock(control.preview_mutex);
        control.preview = overlay::Preview{now + 10s, "game"};
    }
    control.edit = false;
    pass();
    {
        std::lock_guard lock(control.watch_rects_mutex);
        control.watch_rects = {{10, 10, 50, 50}};
    }
    ASSERT_TRUE(step.mode().has_value());
    EXPECT_FALSE(step.needs_pointer(control));
}

TEST_F(ControlPasses, APreviewShowsOnTheMainMonitorWithinOnePassAndEnds) {
    main_monitor = kSecond;
    {
        std::lock_guard lock(control.preview_mutex);
        control.preview = overlay::Preview{now + 50ms + 3s, "loading"};
    }
    control.panel = true;
    pass();
    EXPECT_TRUE(overlay_visible);
    EXPECT_EQ(overlay_rect, kSecond);
    EXPECT_EQ(overlay_states.back(), (overlay::OverlayState{true, false, false, true, true, false, false, -1, "loading"}));
    EXPECT_EQ(logs, std::vector<std::string>{"INFO overlays affichés"});
    for (int i = 0; i < 59; ++i) pass();
    EXPECT_TRUE(overlay_visible);
    pass();  // the instant has passed: noticed in this pass
    EXPECT_FALSE(overlay_visible);
    EXPECT_EQ(logs.back(), "INFO overlays masqués");
    EXPECT_FALSE(control.panel.load());
    EXPECT_FALSE(overlay_states.back().preview);
    // Expired but kept.
    std::lock_guard lock(control.preview_mutex);
    EXPECT_TRUE(control.preview.has_value());
}

// Transient for the game keeps both windows above a fullscreen game: set before they show, moved to
// a new game window, and cleared for a preview on the desktop.
TEST_F(ControlPasses, TheWindowsAreTransientForTheGameFromBeforeTheyShowAndNotForAPreview) {
    start_game();
    EXPECT_EQ(transient_at_showing, std::vector<std::uint64_t>{kGame});

    // The game's window is replaced (the client restarted it): the hint follows while shown.
    game_window = GameWindow{0, 0, 1920, 1080, kOther, true, true};
    settle();
    EXPECT_TRUE(overlay_visible);
    EXPECT_EQ(transient, kOther);

    control.enabled = false;
    settle();
    ASSERT_FALSE(overlay_visible);
    {
        std::lock_guard lock(control.preview_mutex);
        control.preview = overlay::Preview{now + 10s, "game"};
    }
    pass();
    ASSERT_TRUE(overlay_visible);
    EXPECT_EQ(transient, 0u) << "a preview on the desktop is transient for nothing";
    {
        std::lock_guard lock(control.preview_mutex);
        control.preview.reset();
    }
    pass();
    control.enabled = true;
    settle();
    ASSERT_TRUE(overlay_visible);
    EXPECT_EQ(transient_at_showing, (std::vector<std::uint64_t>{kGame, 0, kOther}));
}

TEST_F(ControlPasses, APreviewWithoutMainMonitorHasNoMode) {
    main_monitor.reset();
    {
        std::lock_guard lock(control.preview_mutex);
        control.preview = overlay::Preview{now + 10s, "game"};
    }
    pass();
    EXPECT_FALSE(overlay_visible);
    EXPECT_TRUE(overlay_states.back().preview);
    EXPECT_FALSE(overlay_states.back().visible);
}

TEST_F(ControlPasses, TheOverlayKeyCountsOnlyWithTheGameActive) {
    control.hotkey = 0xC0;
    start_game();
    pass({0xC0});
    EXPECT_TRUE(overlay_states.back().key);
    pass();
    EXPECT_FALSE(overlay_states.back().key);
    foreground = kOther;
    pass({0xC0});
    EXPECT_FALSE(overlay_states.back().key);
    control.hotkey = 0;
    foreground = kGame;
    pass({0});
    EXPECT_FALSE(overlay_states.back().key);
}

TEST_F(ControlPasses, TabIsReportedOnlyInTheLiveGame) {
    control.tab_state = true;
    pass();
    EXPECT_FALSE(overlay_states.back().tab);
    start_game();
    EXPECT_TRUE(overlay_states.back().tab);
}

TEST_F(ControlPasses, WindowsShownBehindTheThreadsBackAreCorrected) {
    overlay_visible = true;
    sheet_visible = true;
    settle();
    EXPECT_FALSE(overlay_visible);
    EXPECT_FALSE(sheet_visible);
    EXPECT_EQ(logs, (std::vector<std::string>{"WARN overlays montrés sans avoir été placés : masqués",
                                              "WARN fiche des joueurs montrée sans avoir été placée : masquée"}));
    // A placed overlay hidden by someone else is shown again where it was.
    start_game();
    overlay_visible = false;
    settle();
    EXPECT_TRUE(overlay_visible);
    EXPECT_EQ(overlay_rect, kFirst);
}

}  // namespace

// A pass given only the inputs it needs answers exactly as one given all of them, from a desktop
// without a game, through a game behind another window (keys held meanwhile), in front, a preview,
// and the overlay turned off.
TEST(ControlInputs, APassAskingOnlyWhatItNeedsAnswersTheSame) {
    using platform::kVkControl, platform::kVkShift;
    struct Twin {
        overlay::OverlayControl control;
        overlay::ControlStep step{kOverlay, kSheet, true};
    };
    Twin full, lean;
    struct Stage {
        const char* name;
        std::optional<GameWindow> game;
        std::uint64_t foreground;
        std::vector<std::uint32_t> held;
        bool preview;
        bool enabled;
    };
    const std::vector<Stage> stages = {
        {"no game", std::nullopt, kOther, {}, false, true},
        {"game behind another window, Ctrl+X held", game(kFirst, false), kOther, {kVkControl, overlay::kVkX}, false, true},
        {"game in front, still held", game(kFirst), kGame, {kVkControl, overlay::kVkX}, false, true},
        {"released", game(kFirst), kGame, {}, false, true},
        {"Ctrl+X pressed", game(kFirst), kGame, {kVkControl, overlay::kVkX}, false, true},
        {"Ctrl+Shift+P pressed", game(kFirst), kGame, {kVkControl, kVkShift, overlay::kVkP}, false, true},
        {"preview", std::nullopt, kOther, {}, true, true},
        {"overlay off", game(kFirst), kGame, {kVkControl, overlay::kVkX}, false, false},
    };
    auto now = std::chrono::steady_clock::time_point{} + 1h;
    int lean_asks = 0;
    for (const auto& stage : stages) {
        for (Twin* t : {&full, &lean}) {
            t->control.enabled = stage.enabled;
            std::lock_guard lock(t->control.preview_mutex);
            t->control.preview = stage.preview ? std::optional<overlay::Preview>(overlay::Preview{now + 1h, "loading"})
                                               : std::nullopt;
        }
        for (int i = 0; i < 7; ++i) {
            now += 50ms;
            std::vector<std::string> answers;
            for (Twin* t : {&full, &lean}) {
                const auto start = t->step.begin(t->control, now);
                std::optional<overlay::ProbeInputs> probe;
                if (start.probe) {
                    probe.emplace();
                    probe->game = stage.game;
                    probe->monitors = std::vector<MonitorInfo>{{"A", kFirst, true}};
                    if (start.preview_active) probe->preview_monitor = kFirst;
                }
                platform::KeyStates keys;
                for (auto vk : stage.held) keys.set(vk);
                overlay::PassInputs in{stage.foreground, keys, platform::ScreenPoint{10, 10}};
                if (t == &lean) {
                    const auto needs = t->step.needs_inputs(start, probe);
                    if (!needs.all) in.foreground = 0, in.cursor.reset();
                    if (!needs.keys) in.keys.reset();
                    lean_asks += needs.keys;
                }
                const auto out = t->step.finish(t->control, start, probe, in);
                std::string text = fmt::format("{} {} {} {}|{}|{}", int(out.overlay_guard.kind), int(out.sheet_guard.kind),
                                               int(out.overlay.kind), int(out.sheet.kind),
                                               out.overlay_state ? common::dump_json(overlay::overlay_state_json(*out.overlay_state)) : "",
                                               out.sheet_state ? common::dump_json(overlay::sheet_state_json(*out.sheet_state)) : "");
                for (const auto& l : out.logs) text += "|" + l.text;
                text += fmt::format("|sheet={} edit={}", t->control.sheet.load(), t->control.edit.load());
                answers.push_back(text);
            }
            EXPECT_EQ(answers[0], answers[1]) << stage.name << ", pass " << i;
        }
        // A chord held since before the game came in front is no press; a new one is.
        if (std::string(stage.name) == "game in front, still held") {
            EXPECT_FALSE(lean.control.sheet.load());
        }
        if (std::string(stage.name) == "Ctrl+X pressed") {
            EXPECT_TRUE(lean.control.sheet.load());
        }
    }
    EXPECT_LT(lean_asks, 7 * int(stages.size()));  // the idle passes asked nothing
}
