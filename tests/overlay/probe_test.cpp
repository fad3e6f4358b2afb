/*
 * Checks how the game's window is picked out on a desktop, how its client area is reported and
 * when it counts as being on screen. The probe runs against an in-memory desktop whose one list of
 * windows serves both kinds of lookup: searches by name go from bottom to top, point lookups from
 * top to bottom. Each test fills the list, and where needed the foreground id and the failure
 * switch, before it probes. It then compares the returned record, or the points the probe asked
 * about. Id 0 stands for no window.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/game_window.hpp"

using namespace halvo;
using platform::GameWindow;
using platform::ScreenRect;

namespace {

// A desktop of top-level windows stacked bottom to top; the point lookup answers the topmost
// window covering the point.
class FakeDesk : public platform::DesktopWindows {
public:
    struct Win {
        std::uint64_t id;
        std::string klass;
        std::string title;
        ScreenRect rect;
        // Both flags default to an ordinary shown window, so a test can list just the id, class,
        // title and rectangle.
        bool minimised = false;
        bool mapped = true;
    };
    std::vector<Win> stack;
    std::uint64_t foreground = 0;
    bool client_rect_fails = false;

    // Each window's WM_CLASS carries its class in both fields, as Wine writes it.
    std::uint64_t find_window(const std::function<bool(const common::WindowNames&)>& wanted) override {
        // The first match from the bottom ends the search, so a loose predicate can stop at a
        // lower window although a better one is listed later.
        for (const auto& w : stack) {
            if (wanted({w.title, w.klass, w.klass})) return w.id;
        }
        return 0;
    }
    bool is_minimised(std::uint64_t id) override { return get(id).minimised; }
    std::optional<ScreenRect> client_rect(std::uint64_t id) override {
        if (client_rect_fails) return std::nullopt;
        return get(id).rect;
    }
    std::uint64_t foreground_window() override { return foreground; }
    std::uint64_t top_level_at(std::int32_t x, std::int32_t y) override {
        // Recorded before the search, so a point that hits no window is kept as well. The list
        // grows across probes until a test clears it.
        points.push_back({x, y});
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
            // Unmapped and minimised windows are passed over, so the point falls through to
            // whatever lies below them.
            if (it->mapped && !it->minimised && it->rect.contains(x, y)) return it->id;
        }
        return 0;
    }
    // Windows here have no parents, so an id is its own top level. No lookup is done, which lets a
    // test name a foreground window that is not in the stack.
    std::uint64_t top_level_of(std::uint64_t id) override { return id; }
    bool is_visible(std::uint64_t id) override { return get(id).mapped; }

    std::vector<std::pair<int, int>> points;

private:
    const Win& get(std::uint64_t id) {
        for (const auto& w : stack) {
            if (w.id == id) return w;
        }
        // Throwing makes a test fail if the probe asks about the state of an id that was never put
        // on the desk, such as 0 or an own window that was only passed as an argument.
        throw std::logic_error("unknown window");
    }
};

constexpr std::uint64_t kGame = 10, kOther = 20, kOverlay = 30, kSheet = 40;
const std::string kTitle(platform::kGameWindowTitle);
const std::string kClass(platform::kGameWindowClass);

FakeDesk::Win game_at(ScreenRect r) { return {kGame, kClass, kTitle, r}; }

TEST(GameWindowProbe, FindsTheGameByItsSpecThenByTitleAlone) {
    FakeDesk desk;
    EXPECT_FALSE(platform::probe_game_window(desk).has_value());
    desk.stack = {{kOther, "Other", "League of Legends", {0, 0, 800, 600}}};
    EXPECT_FALSE(platform::probe_game_window(desk).has_value());

    // Another program's window with the game's title is taken only when nothing better exists.
    desk.stack = {{kOther, "explorer.exe", kTitle, {0, 0, 1920, 1080}}};
    auto found = platform::probe_game_window(desk);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->window, kOther);
    EXPECT_TRUE(found->on_screen);

    // Listed after it, the game in Wine's form (its executable in WM_CLASS) or with its Windows
    // class wins.
    for (const std::string klass : {"League of Legends.exe", "league of legends.exe", kClass.c_str()}) {
        // The game is second in the stack, so a search by title alone would stop at the other
        // window. The stricter match therefore has to be tried before the title fallback. The
        // first two class texts differ only in letter case, and both must match.
        auto game = game_at({100, 50, 1280, 720});
        game.klass = klass;
        desk.stack = {{kOther, "explorer.exe", kTitle, {0, 0, 1920, 1080}}, game};
        found = platform::probe_game_window(desk);
        ASSERT_TRUE(found.has_value()) << klass;
        EXPECT_EQ(*found, (GameWindow{100, 50, 1280, 720, kGame, true, true})) << klass;
    }
}

// The window itself was found, so the result still has a value and keeps its id; only the
// rectangle is zeroed and both flags are false.
TEST(GameWindowProbe, UnusableClientAreasGiveTheZeroRecord) {
    struct Case {
        const char* name;
        ScreenRect rect;
        bool minimised;
        bool rect_fails;
    };
    // The smallest accepted area is 320 by 180. The cases with 319 and 179 each miss one limit by
    // a single pixel while the other dimension is ample.
    const Case cases[] = {
        {"minimised", {0, 0, 1920, 1080}, true, false},
        {"319 wide", {0, 0, 319, 600}, false, false},
        {"179 high", {0, 0, 800, 179}, false, false},
        {"unreadable", {0, 0, 1920, 1080}, false, true},
    };
    for (const auto& c : cases) {
        FakeDesk desk;
        auto w = game_at(c.rect);
        w.minimised = c.minimised;
        desk.stack = {w};
        // With the game in front, a false on-screen flag can only come from the unusable area, not
        // from another window.
        desk.foreground = kGame;
        desk.client_rect_fails = c.rect_fails;
        const auto found = platform::probe_game_window(desk, kOverlay, kSheet);
        ASSERT_TRUE(found.has_value()) << c.name;
        EXPECT_EQ(*found, (GameWindow{0, 0, 0, 0, kGame, false, false})) << c.name;
    }
    // The smallest usable size.
    FakeDesk desk;
    desk.stack = {game_at({0, 0, 320, 180})};
    EXPECT_EQ(platform::probe_game_window(desk)->width, 320);
}

TEST(GameWindowProbe, SamplesFivePointsOfTheClientArea) {
    FakeDesk desk;
    desk.stack = {game_at({0, 0, 1920, 1080})};
    platform::probe_game_window(desk);
    // The centre comes first, then the points at one and three quarters of each side: 1920 gives
    // 960, 480 and 1440, and 1080 gives 540, 270 and 810. Exact equality also means that sampling
    // does not stop early once three points have hit the game.
    const std::vector<std::pair<int, int>> expected = {{960, 540}, {480, 270}, {1440, 270}, {480, 810}, {1440, 810}};
    EXPECT_EQ(desk.points, expected);
    // On a second monitor, with an odd size.
    desk.points.clear();
    desk.stack = {game_at({1920, 30, 1281, 721})};
    platform::probe_game_window(desk);
    // Fractions are cut off and the window's origin is added: 1281 gives 640, 320 and 960, and 721
    // gives 360, 180 and 540.
    const std::vector<std::pair<int, int>> shifted = {
        {1920 + 640, 30 + 360}, {1920 + 320, 30 + 180}, {1920 + 960, 30 + 180}, {1920 + 320, 30 + 540}, {1920 + 960, 30 + 540}};
    EXPECT_EQ(desk.points, shifted);
}

struct CoverCase {
    const char* name;
    std::vector<ScreenRect> covers;  // other programs' windows above the game
    // May name a window that is not in the stack, since only the id matters for being in front.
    std::uint64_t foreground;
    bool give_own_windows;
    bool own_window_on_top;  // our overlay above the whole game
    bool on_screen;
};

// Either condition is enough. Two covers leave three of the five points on the game, which passes;
// the third cover leaves only the centre and (1440, 810), so the foreground must decide. Own
// windows count as the game in both checks, but only when their ids are passed to the probe.
TEST(GameWindowProbe, InFrontMeansForegroundOrThreeUncoveredPoints) {
    const ScreenRect top_left{0, 0, 700, 400};      // covers (480, 270)
    const ScreenRect top_right{1200, 0, 700, 400};  // covers (1440, 270)
    const ScreenRect bottom_left{0, 700, 700, 380};  // covers (480, 810)
    const CoverCase cases[] = {
        {"nothing over it, nothing in front", {}, 0, false, false, true},
        {"2 of 5 covered", {top_left, top_right}, kOther, false, false, true},
        {"3 of 5 covered", {top_left, top_right, bottom_left}, kOther, false, false, false},
        {"3 covered but the game in front", {top_left, top_right, bottom_left}, kGame, false, false, true},
        {"overlay given and in front", {top_left, top_right, bottom_left}, kOverlay, true, false, true},
        {"overlay in front but not given", {top_left, top_right, bottom_left}, kOverlay, false, false, false},
        {"no foreground at all", {top_left, top_right, bottom_left}, 0, true, false, false},
        {"our overlay over everything counts as the game", {}, kOther, true, true, true},
        {"an overlay that is not ours covers", {}, kOther, false, true, false},
    };
    for (const auto& c : cases) {
        FakeDesk desk;
        desk.stack = {game_at({0, 0, 1920, 1080})};
        // Cover ids start well above the named constants, so no cover can be mistaken for the game
        // or an own window.
        std::uint64_t id = 100;
        for (const auto& r : c.covers) desk.stack.push_back({id++, "Other", "Other", r});
        // Pushed last, so it is the topmost window and takes all five points.
        if (c.own_window_on_top) desk.stack.push_back({kOverlay, "halvo", "HALVO overlay", {0, 0, 1920, 1080}});
        desk.foreground = c.foreground;
        const auto found = c.give_own_windows ? platform::probe_game_window(desk, kOverlay, kSheet)
                                              : platform::probe_game_window(desk);
        ASSERT_TRUE(found.has_value()) << c.name;
        EXPECT_EQ(found->on_screen, c.on_screen) << c.name;
        // Being covered affects only the on-screen flag; the window still counts as visible.
        EXPECT_TRUE(found->visible) << c.name;
    }
}

}  // namespace
