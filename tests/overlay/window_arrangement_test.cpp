// The overlay's shape without a compositor, the part it draws with one, the part that takes the pointer, and the check of where the window manager stacked it.
#include <gtest/gtest.h>

#include "overlay/overlay_shape.hpp"
#include "overlay/stacking_check.hpp"

using namespace halvo;
using overlay::HotRect;
using Rects = std::vector<HotRect>;

namespace {

TEST(OverlayShape, WholeWindowWithACompositorElseTheUnionOfWhatThePageDraws) {
    const Rects drawn{{10, 10, 300, 80}, {1600, 900, 280, 160}};
    const Rects hot{{200, -24, 96, 24}};  // a hover handle above its widget's frame
    const Rects watch{{10, 10, 300, 80}, {0, 0, 0, 50}};
    struct Case {
        const char* name;
        bool compositor;
        Rects drawn, hot, watch;
        std::optional<Rects> expected;
    };
    const Case cases[] = {
        {"compositor", true, drawn, hot, watch, std::nullopt},
        {"no compositor", false, drawn, hot, watch,
         Rects{{10, 10, 300, 80}, {1600, 900, 280, 160}, {200, -24, 96, 24}, {10, 10, 300, 80}}},
        // Nothing drawn yet: nothing of the window shows (never the whole window, black).
        {"no compositor, nothing drawn", false, {}, {}, {}, Rects{}},
        {"empty and negative sizes", false, {{5, 5, -3, 10}}, {{0, 0, 10, 0}}, {}, Rects{}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(overlay::overlay_shape(c.compositor, c.drawn, c.hot, c.watch), c.expected) << c.name;
    }
}

// With a compositor the window shows what it draws, stale pixels included: it draws only where the
// page says it draws, except in placement mode, whose dimmed screen covers everything.
TEST(OverlayShape, PaintRegionIsWhatThePageDrawsWithACompositorOutsidePlacementMode) {
    const Rects drawn{{10, 10, 300, 80}};
    const Rects hot{{200, -24, 96, 24}};
    const Rects watch{{10, 10, 300, 80}, {0, 0, 0, 50}};
    struct Case {
        const char* name;
        bool compositor, placing;
        Rects drawn, hot, watch;
        std::optional<Rects> expected;
    };
    const Case cases[] = {
        {"compositor", true, false, drawn, hot, watch, Rects{{10, 10, 300, 80}, {200, -24, 96, 24}, {10, 10, 300, 80}}},
        // A widget hidden, nothing else drawn: nothing of the page is drawn (its old picture included).
        {"compositor, nothing drawn", true, false, {}, {}, {}, Rects{}},
        {"compositor, placement mode", true, true, drawn, hot, watch, std::nullopt},
        {"no compositor: the shape cuts", false, false, drawn, hot, watch, std::nullopt},
        {"no compositor, placement mode", false, true, drawn, hot, watch, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(overlay::overlay_paint_region(c.compositor, c.placing, c.drawn, c.hot, c.watch), c.expected) << c.name;
    }
}

// The server routes each click by the input region alone, whatever the control thread knows of the
// pointer: outside placement mode and drags it is exactly the page's hot rectangles, never the
// whole window, so a click away from them reaches the game even right after one on a toolbar.
TEST(OverlayShape, InputRegionIsTheHotRectanglesOutsidePlacementModeAndDrags) {
    const Rects hot{{200, -24, 96, 24}, {10, 10, 0, 40}, {400, 300, 120, 30}};
    struct Case {
        const char* name;
        bool takes_all;
        Rects hot;
        std::optional<Rects> expected;
    };
    const Case cases[] = {
        {"a toolbar and a button", false, hot, Rects{{200, -24, 96, 24}, {400, 300, 120, 30}}},
        // Nothing to click: the pointer goes through everywhere (never the whole window).
        {"nothing to click", false, {}, Rects{}},
        {"only empty rectangles", false, {{5, 5, -3, 10}, {0, 0, 10, 0}}, Rects{}},
        {"placement mode or a drag", true, hot, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(overlay::overlay_input_region(c.takes_all, c.hot), c.expected) << c.name;
    }
}

TEST(OverlayShape, FollowsTheCompositorAndThePageOnlyWhenSomethingChanged) {
    overlay::RegionFollower follow;
    const Rects a{{0, 0, 100, 100}};
    const Rects b{{50, 0, 100, 100}};
    // The first answer is always given: the window starts unshaped.
    auto first = follow.next(overlay::overlay_shape(false, a, {}, {}));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, std::optional<Rects>(a));
    EXPECT_FALSE(follow.next(overlay::overlay_shape(false, a, {}, {})).has_value());
    // A compositor starts: the whole window, once.
    auto started = follow.next(overlay::overlay_shape(true, a, {}, {}));
    ASSERT_TRUE(started.has_value());
    EXPECT_FALSE(started->has_value());
    EXPECT_FALSE(follow.next(overlay::overlay_shape(true, b, {}, {})).has_value()) << "the page's rectangles do not matter then";
    // It stops: the page's current rectangles.
    auto stopped = follow.next(overlay::overlay_shape(false, b, {}, {}));
    ASSERT_TRUE(stopped.has_value());
    EXPECT_EQ(*stopped, std::optional<Rects>(b));
    // An empty region is a region, not the whole window.
    auto emptied = follow.next(Rects{});
    ASSERT_TRUE(emptied.has_value());
    EXPECT_EQ(*emptied, std::optional<Rects>(Rects{}));
}

constexpr std::uint64_t kGame = 0x500, kOtherGame = 0x900;

TEST(StackingCheck, OneWarningPerShowingOnceTheWindowManagerHasPlacedTheOverlay) {
    const platform::Stacking below_fullscreen{true, true, false};
    overlay::StackingCheck check;
    EXPECT_FALSE(check.wanted());
    check.follow(true, kGame);
    ASSERT_TRUE(check.wanted());
    EXPECT_EQ(check.game(), kGame);
    // Not placed yet, then placed: the answer counts on the second placed look.
    EXPECT_FALSE(check.seen(std::nullopt));
    EXPECT_FALSE(check.seen(below_fullscreen));
    EXPECT_EQ(check.seen(below_fullscreen),
              "overlays affichés mais sous la fenêtre du jeu, invisibles (jeu en plein écran, overlays non rattachés à "
              "la fenêtre du jeu)");
    EXPECT_FALSE(check.wanted());
    check.follow(true, kGame);
    EXPECT_FALSE(check.wanted()) << "still the same showing";

    // Another game window, then a new showing: a new check each.
    check.follow(true, kOtherGame);
    EXPECT_TRUE(check.wanted());
    check.follow(false, 0);
    EXPECT_FALSE(check.wanted());
    check.follow(true, kGame);
    EXPECT_TRUE(check.wanted());
    // Above the game: no warning, and the check is over.
    EXPECT_FALSE(check.seen(platform::Stacking{false, true, true}));
    EXPECT_FALSE(check.seen(platform::Stacking{false, true, true}));
    EXPECT_FALSE(check.wanted());
}

TEST(StackingCheck, GivesUpWhenTheWindowIsNeverPlaced) {
    overlay::StackingCheck check;
    check.follow(true, kGame);
    int looks = 0;
    while (check.wanted() && looks < 1000) {
        EXPECT_FALSE(check.seen(std::nullopt));
        ++looks;
    }
    EXPECT_FALSE(check.wanted());
    EXPECT_LT(looks, 1000);
}

TEST(StackingCheck, TheWarningSaysWhyWhenItIsKnown) {
    const std::pair<platform::Stacking, const char*> cases[] = {
        {{true, true, true}, "overlays affichés mais sous la fenêtre du jeu, invisibles (jeu en plein écran)"},
        {{true, false, false},
         "overlays affichés mais sous la fenêtre du jeu, invisibles (overlays non rattachés à la fenêtre du jeu)"},
        {{true, false, true}, "overlays affichés mais sous la fenêtre du jeu, invisibles"},
    };
    for (const auto& [stacking, text] : cases) EXPECT_EQ(overlay::stacking_warning(stacking), text);
}

}  // namespace
