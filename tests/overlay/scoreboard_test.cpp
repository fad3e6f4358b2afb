/*
 * Checks how the scoreboard is found in the game's picture and how the overlay's state follows it.
 * The first tests call plain functions: scoreboard_band turns a window size and HUD scale into a
 * strip of pixels, is_golden judges one pixel and band_has_golden_row a whole strip. The rest
 * drive ScoreboardStep::pass with a chosen time, held keys, a foreground window and a FakeScreen
 * instead of real grabs, so nothing waits or needs a display. The step and its OverlayControl
 * carry state from pass to pass, so within a test the calls must keep their order.
 */
#include <gtest/gtest.h>

#include "overlay/scoreboard.hpp"

using namespace halvo;
using namespace std::chrono_literals;
using overlay::ScoreboardBand;

namespace {

struct BandCase {
    std::int32_t width, height;
    double scale;
    // In order: top row, number of rows, four column edges from left to right, and whether the
    // band fits the window. For 1920x1080 at 0.3 the tested blocks are columns 510 to 849 and 1070
    // to 1409, 340 each.
    ScoreboardBand expected;
};

// The columns are laid out from the middle of the window, and the band's width does not follow the
// window's: at 1080 high and scale 0.3 it is 900 columns, so it starts at 960 - 450 = 510 when
// 1920 wide.
TEST(ScoreboardBand, ScalesFromTheDesignedSize) {
    const BandCase cases[] = {
        {1920, 1080, 0.3, {228, 17, 510, 850, 1070, 1410, true}},
        {1280, 720, 0.3, {151, 13, 340, 567, 713, 940, true}},
        {2560, 1440, 0.3, {304, 23, 680, 1133, 1427, 1880, true}},
        {1024, 768, 0.5, {145, 13, 157, 425, 599, 868, true}},
        {1920, 1080, 1.0, {147, 17, 336, 808, 1114, 1586, true}},
        {1920, 1080, 0.0, {263, 17, 585, 868, 1051, 1335, true}},
        // The HUD scale is clamped to 0..1.
        {1920, 1080, -2.0, {263, 17, 585, 868, 1051, 1335, true}},
        {1920, 1080, 5.0, {147, 17, 336, 808, 1114, 1586, true}},
        // Just wide enough: the band starts at column 0.
        {900, 1080, 0.3, {228, 17, 0, 340, 560, 900, true}},
        // One column narrower: xa is -0.5, rounded away from zero to -1, so the band does not fit.
        {899, 1080, 0.3, {228, 17, -1, 340, 560, 900, false}},
        {0, 0, 0.3, {0, 1, 0, 0, 0, 0, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(overlay::scoreboard_band(c.width, c.height, c.scale), c.expected)
            << c.width << "x" << c.height << " @" << c.scale;
    }
}

// Arguments go blue, green, red, the byte order of a BGRA pixel. The first three pairs each change
// one channel across a limit; white fails because its channels do not differ.
TEST(ScoreboardPixels, GoldenNeedsRedAndGreenWellAboveBlue) {
    struct Case {
        std::uint8_t b, g, r;
        bool golden;
    };
    const Case cases[] = {
        {40, 60, 100, true},   {40, 55, 100, false},  // green must exceed blue + 15
        {0, 200, 90, false},   {0, 200, 91, true},    // red must reach 91
        {70, 100, 100, false}, {69, 100, 100, true},  // red must exceed blue + 30
        {255, 255, 255, false}, {0, 0, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(overlay::is_golden(c.b, c.g, c.r), c.golden) << int(c.b) << "," << int(c.g) << "," << int(c.r);
    }
}

// A 1920x1080 band: 900 x 17 pixels, 680 tested columns per row (340 left, 340 right).
platform::BgraImage band_image(const ScoreboardBand& band) {
    platform::BgraImage image;
    image.width = band.xd - band.xa;
    image.height = band.rows;
    image.pixels.assign(std::size_t(image.width) * image.height * 4, 0);
    return image;
}

// Columns count from the band's left edge and `to` is excluded: the right block, 1070 to 1410 in
// the window, is 560 to 900 here.
void paint(platform::BgraImage& image, int row, int from, int to) {
    for (int c = from; c < to; ++c) {
        auto* p = &image.pixels[(std::size_t(row) * image.width + c) * 4];
        p[0] = 40, p[1] = 60, p[2] = 100;
    }
}

TEST(ScoreboardPixels, ARowIsGoldenFromEightyPercentOfItsTestedColumns) {
    const auto band = overlay::scoreboard_band(1920, 1080, 0.3);
    struct Case {
        const char* name;
        std::function<void(platform::BgraImage&)> draw;
        bool found;
    };
    // The limit is 0.8 * 680 = 544 golden columns in a single row: 340 left + 204 right reaches
    // it, 340 + 203 does not. Painting 200 to 900 covers 700 columns, but only 140 + 340 = 480 of
    // them are tested.
    const Case cases[] = {
        {"nothing", [](auto&) {}, false},
        {"544 of 680 in the last row", [](auto& i) { paint(i, 16, 0, 340); paint(i, 16, 560, 764); }, true},
        {"543 of 680", [](auto& i) { paint(i, 3, 0, 340); paint(i, 3, 560, 763); }, false},
        // The middle of the band (the scoreboard's title) is not tested.
        {"whole first row", [](auto& i) { paint(i, 0, 0, 900); }, true},
        {"middle does not count", [](auto& i) { paint(i, 5, 200, 900); }, false},
        {"spread over two rows", [](auto& i) { paint(i, 1, 0, 340); paint(i, 2, 560, 900); }, false},
    };
    for (const auto& c : cases) {
        auto image = band_image(band);
        c.draw(image);
        EXPECT_EQ(overlay::band_has_golden_row(image, band), c.found) << c.name;
    }
    // A grab of another size is never read.
    auto wrong = band_image(band);
    // Row 0 is golden and survives the cut below, since resize drops pixels from the end. Only the
    // height, 16 against the band's 17 rows, can make the answer false.
    paint(wrong, 0, 0, 900);
    wrong.height -= 1;
    wrong.pixels.resize(std::size_t(wrong.width) * wrong.height * 4);
    EXPECT_FALSE(overlay::band_has_golden_row(wrong, band));
}

class FakeScreen : public overlay::ScoreboardScreen {
public:
    double hud_scale() override {
        ++hud_reads;
        return scale;
    }
    std::optional<platform::BgraImage> grab(std::uint64_t window, const platform::ScreenRect& area) override {
        // Recorded before the answer is decided, so a refused grab still counts in grabs.size().
        grabs.push_back(area);
        grabbed_window = window;
        if (!answer) return std::nullopt;
        platform::BgraImage image;
        image.width = area.width;
        image.height = area.height;
        image.pixels.assign(std::size_t(area.width) * area.height * 4, 0);
        if (scoreboard_open) {
            for (int c = 0; c < area.width; ++c) {
                // One golden line in the middle row (17 / 2 = 8) over the full width, so every
                // tested column of that row is golden.
                auto* p = &image.pixels[(std::size_t(area.height / 2) * area.width + c) * 4];
                p[0] = 30, p[1] = 150, p[2] = 200;
            }
        }
        return image;
    }
    double scale = 0.3;
    bool answer = true;
    bool scoreboard_open = false;
    int hud_reads = 0;
    std::uint64_t grabbed_window = 0;
    std::vector<platform::ScreenRect> grabs;
};

constexpr std::uint64_t kGame = 0x500, kOverlay = 0x100, kSheet = 0x200;

class ScoreboardWatch : public ::testing::Test {
protected:
    // t0 is declared before step, so it is already set when step's constructor receives it; keep
    // that order.
    ScoreboardWatch() : t0(std::chrono::steady_clock::time_point{} + 1h), step(kOverlay, kSheet, false, t0) {
        control.game_window = kGame;
        control.in_game = true;
        control.playing = true;
        // The leading 1 marks the rectangle as valid; with 0 no grab is made.
        control.game_rect = {1, 0, 0, 1920, 1080};
    }
    // Runs one pass at t0 + t, where t counts from the start of the test, not from the last call.
    // Keys not listed are up, so a call without `held` is how a test lets Tab go.
    overlay::ScoreboardOutput at(std::chrono::milliseconds t, std::initializer_list<std::uint32_t> held = {},
                                 std::uint64_t foreground = kGame) {
        overlay::ScoreboardInputs in;
        in.now = t0 + t;
        platform::KeyStates keys;
        for (auto vk : held) keys.set(vk);
        in.keys = keys;
        in.foreground = foreground;
        return step.pass(control, in, screen);
    }
    std::chrono::steady_clock::time_point t0;
    overlay::OverlayControl control;
    overlay::ScoreboardStep step;
    FakeScreen screen;
    static constexpr std::uint32_t kTab = platform::kVkTab;
};

TEST_F(ScoreboardWatch, HoldModeFollowsTabOnlyWithoutModifiersAndWithTheGameInFront) {
    struct Sample {
        std::initializer_list<std::uint32_t> held;
        std::uint64_t foreground;
        bool value;
    };
    const Sample samples[] = {
        {{kTab}, kGame, true},
        {{kTab, platform::kVkShift}, kGame, false},
        {{kTab}, kOverlay, true},
        {{kTab}, kSheet, true},
        {{kTab}, 0x999, false},  // another program in front
        {{kTab}, 0, false},
        {{kTab, platform::kVkControl}, kGame, false},
        {{kTab, platform::kVkMenu}, kGame, false},
        {{}, kGame, false},
    };
    // The state starts false, so the first sample must emit. All samples run on one step: true,
    // false, true, true again without an emit, then false once and silence for the last four.
    bool last = false;
    int t = 0;
    for (const auto& s : samples) {
        const auto out = at(std::chrono::milliseconds(t += 4), s.held, s.foreground);
        EXPECT_EQ(control.tab_state.load(), s.value) << t;
        // Only changes are sent.
        if (s.value != last) {
            ASSERT_TRUE(out.emit.has_value()) << t;
            EXPECT_EQ(*out.emit, s.value);
        } else {
            EXPECT_FALSE(out.emit.has_value()) << t;
        }
        last = s.value;
    }
    EXPECT_TRUE(screen.grabs.empty());  // hold mode never looks at the screen
}

TEST_F(ScoreboardWatch, TogglePressFlipsAtOnceAndTheScreenCorrectsItOnlyOnceProven) {
    control.tab_toggles = true;
    auto out = at(0ms, {kTab});
    EXPECT_TRUE(control.tab_open.load());
    ASSERT_TRUE(out.emit.has_value());
    EXPECT_TRUE(*out.emit);
    EXPECT_FALSE(at(4ms, {kTab}).emit.has_value());  // still held: no second press
    EXPECT_TRUE(control.tab_open.load());

    // No scoreboard on screen, but the check has not proven itself in this game yet.
    out = at(100ms);
    EXPECT_TRUE(control.tab_open.load());
    EXPECT_EQ(screen.grabs.size(), 1u);
    EXPECT_EQ(screen.grabs[0], (platform::ScreenRect{510, 228, 900, 17}));
    EXPECT_EQ(screen.grabbed_window, kGame);
    // The press is now older than 250 ms, so only the missing proof keeps the state open.
    out = at(300ms);
    EXPECT_TRUE(control.tab_open.load());
    EXPECT_TRUE(out.info_logs.empty());

    // Seen once: from then on a miss closes it.
    screen.scoreboard_open = true;
    at(400ms);
    EXPECT_TRUE(control.scoreboard_seen.load());
    screen.scoreboard_open = false;
    at(440ms);  // less than 80 ms since the last check: not examined
    EXPECT_EQ(screen.grabs.size(), 3u);
    out = at(500ms);
    EXPECT_FALSE(control.tab_open.load());
    ASSERT_EQ(out.info_logs.size(), 1u);
    EXPECT_EQ(out.info_logs[0], "tableau des scores recalé d'après l'écran : false");
    ASSERT_TRUE(out.emit.has_value());
    EXPECT_FALSE(*out.emit);

    // A press reopens it; a check within 250 ms of the press leaves it even though it misses.
    at(600ms, {kTab});
    EXPECT_TRUE(control.tab_open.load());
    at(620ms);
    at(700ms);
    EXPECT_TRUE(control.tab_open.load());
    // 300 ms after the press at 600 ms, so the miss counts; at 700 ms it was only 100 ms old.
    at(900ms);
    EXPECT_FALSE(control.tab_open.load());

    // The game opens the scoreboard by itself: the screen opens it here too.
    screen.scoreboard_open = true;
    out = at(1000ms);
    EXPECT_TRUE(control.tab_open.load());
    ASSERT_EQ(out.info_logs.size(), 1u);
    EXPECT_EQ(out.info_logs[0], "tableau des scores recalé d'après l'écran : true");
    EXPECT_EQ(screen.hud_reads, 1);  // once per game
}

TEST_F(ScoreboardWatch, WithoutScreenCheckOnlyPressesCount) {
    struct Setup {
        const char* name;
        bool no_screen_check;
        bool in_captures;
    };
    // Two separate ways to turn the check off: a flag in the control and a constructor argument of
    // the step. Each round has its own control, step and screen, so nothing carries over to the
    // second.
    for (const Setup s : {Setup{"screen check off", true, false}, Setup{"overlays in captures", false, true}}) {
        overlay::OverlayControl c;
        c.game_window = kGame;
        c.in_game = true;
        c.playing = true;
        c.tab_toggles = true;
        c.no_screen_check = s.no_screen_check;
        c.game_rect = {1, 0, 0, 1920, 1080};
        overlay::ScoreboardStep st(kOverlay, kSheet, s.in_captures, t0);
        FakeScreen scr;
        scr.scoreboard_open = true;
        auto run = [&](std::chrono::milliseconds t, bool tab) {
            overlay::ScoreboardInputs in;
            in.now = t0 + t;
            in.keys.emplace();
            if (tab) in.keys->set(kTab);
            in.foreground = kGame;
            return st.pass(c, in, scr);
        };
        // The scoreboard stays painted throughout, so a single check that ran would open the
        // state.
        for (int i = 0; i < 100; ++i) run(std::chrono::milliseconds(i * 10), false);
        EXPECT_FALSE(c.tab_open.load()) << s.name;
        run(1000ms, true);
        run(1010ms, false);
        // Closes what the press at 1000 ms opened. Without the release at 1010 ms Tab would count
        // as still held and this would be no press.
        run(2000ms, true);
        for (int i = 0; i < 100; ++i) run(std::chrono::milliseconds(2010 + i * 10), false);
        EXPECT_FALSE(c.tab_open.load()) << s.name;
        EXPECT_TRUE(scr.grabs.empty()) << s.name;
        EXPECT_EQ(run(3100ms, false).sleep, overlay::kUntilWoken) << s.name;
    }
}

TEST_F(ScoreboardWatch, ChecksThatCannotRunLeaveTheStateAlone) {
    control.tab_toggles = true;
    control.scoreboard_seen = true;
    // Open and already proven, with nothing painted and no recent press: a check that went through
    // would be a miss and close it.
    control.tab_open = true;
    // No usable grab, an invalid game rectangle, a band that does not fit.
    screen.answer = false;
    at(1000ms);
    EXPECT_TRUE(control.tab_open.load());
    screen.answer = true;
    control.game_rect = {0, 0, 0, 1920, 1080};
    at(2000ms);
    // At 400 wide xa is 200 - 450 = -250, so no grab is asked for. The one grab recorded is the
    // refused one at 1000 ms.
    control.game_rect = {1, 0, 0, 400, 1080};
    at(3000ms);
    EXPECT_TRUE(control.tab_open.load());
    EXPECT_EQ(screen.grabs.size(), 1u);
    // The HUD scale moves the band.
    overlay::ScoreboardStep scaled(kOverlay, kSheet, false, t0);
    // The scale is read once per game, hence the new step. At 1.0 the band runs from column 336 to
    // 1586, a width of 1250.
    screen.scale = 1.0;
    control.game_rect = {1, 0, 0, 1920, 1080};
    overlay::ScoreboardInputs in{t0 + 1s, platform::KeyStates{}, kGame};
    scaled.pass(control, in, screen);
    EXPECT_EQ(screen.grabs.back(), (platform::ScreenRect{336, 147, 1250, 17}));
}

TEST_F(ScoreboardWatch, LeavingTheGameEmitsFalseAndForgetsWhatTheGameProved) {
    control.tab_toggles = true;
    screen.scoreboard_open = true;
    at(0ms, {kTab});
    at(300ms);
    EXPECT_TRUE(control.scoreboard_seen.load());
    control.in_game = false;  // preview, or the game left
    const auto out = at(400ms);
    ASSERT_TRUE(out.emit.has_value());
    EXPECT_FALSE(*out.emit);
    EXPECT_FALSE(control.tab_state.load());
    EXPECT_FALSE(control.scoreboard_seen.load());
    EXPECT_TRUE(out.until_game_shown);
    // Back in a game the HUD settings are read again.
    control.in_game = true;
    at(1000ms);
    EXPECT_EQ(screen.hud_reads, 2);
    const auto in_game = at(1010ms);
    EXPECT_FALSE(in_game.until_game_shown);
    EXPECT_EQ(in_game.sleep, 70ms);  // the screen check 80 ms after the one at 1000 ms
}

// Between passes the watcher sleeps until a key or a new foreground window wakes it; only the
// screen check has a pace of its own, and only while it can run.
TEST_F(ScoreboardWatch, TheWatcherMaySleepUntilTheNextScreenCheck) {
    struct Case {
        const char* name;
        bool toggles, playing, no_screen_check;
        std::uint64_t foreground;
        std::chrono::milliseconds at, sleep;
    };
    // The first check is due 80 ms after the time given to the step's constructor: at 30 ms that
    // leaves 50 ms, at 79 ms 1 ms. At 85 ms the pass makes the check itself, so a full 80 ms
    // follow.
    const Case cases[] = {
        {"toggle mode, first check not due", true, true, false, kGame, 30ms, 50ms},
        {"toggle mode, check just made", true, true, false, kGame, 85ms, 80ms},
        {"toggle mode, check overdue", true, true, false, kOverlay, 79ms, 1ms},
        {"hold mode", false, true, false, kGame, 30ms, overlay::kUntilWoken},
        {"not playing", true, false, false, kGame, 30ms, overlay::kUntilWoken},
        {"screen check off", true, true, true, kGame, 30ms, overlay::kUntilWoken},
        {"another program in front", true, true, false, 0x999, 30ms, overlay::kUntilWoken},
    };
    for (const auto& c : cases) {
        overlay::OverlayControl ctl;
        ctl.game_window = kGame;
        ctl.in_game = true;
        ctl.playing = c.playing;
        ctl.tab_toggles = c.toggles;
        ctl.no_screen_check = c.no_screen_check;
        ctl.game_rect = {1, 0, 0, 1920, 1080};
        overlay::ScoreboardStep st(kOverlay, kSheet, false, t0);
        overlay::ScoreboardInputs in;
        in.now = t0 + c.at;
        in.keys.emplace();
        in.foreground = c.foreground;
        EXPECT_EQ(st.pass(ctl, in, screen).sleep, c.sleep) << c.name;
    }
}

TEST_F(ScoreboardWatch, PressesCountOnlyWhilePlaying) {
    control.tab_toggles = true;
    control.playing = false;
    at(0ms, {kTab});
    EXPECT_FALSE(control.tab_open.load());
    // A press is Tab going from up to down. Without this release, Tab would still be held at 20 ms
    // and the test would not show a new press.
    at(10ms);
    control.playing = true;
    at(20ms, {kTab});
    EXPECT_TRUE(control.tab_open.load());
}

}  // namespace
