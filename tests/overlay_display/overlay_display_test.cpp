#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/dispatcher.hpp"
#include "overlay/control_step.hpp"
#include "overlay/control_thread.hpp"
#include "overlay/overlay_commands.hpp"
#include "overlay/overlay_control.hpp"
#include "overlay/overlay_windows.hpp"
#include "overlay/scoreboard.hpp"
#include "platform/cursor.hpp"
#include "platform/game_window.hpp"
#include "platform/keyboard.hpp"
#include "platform/screen_grab.hpp"
#include "platform/screen_watch.hpp"
#include "platform/window_stacking.hpp"
#include "shell/headless/headless_app.hpp"
#include "tests/kit/fake_game_window.hpp"
#include "tests/kit/picom.hpp"
#include "tests/kit/temp_dir.hpp"
// Last: their macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

using namespace halvo;
using namespace std::chrono_literals;
using testkit::FakeGameWindow;
using testkit::FakeWindowOptions;

namespace {

template <class F>
bool eventually(F done, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

// Whether the window manager has put the window inside a frame of its own.
bool is_framed(std::uint64_t window) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    const bool ok = XQueryTree(d, window, &root, &parent, &children, &count);
    if (children) XFree(children);
    XCloseDisplay(d);
    return ok && parent != root;
}

FakeWindowOptions at(int x, int y, int width, int height) {
    FakeWindowOptions o;
    o.x = x;
    o.y = y;
    o.width = width;
    o.height = height;
    return o;
}

// Another program's window: not the game, managed by the window manager (it takes the focus).
FakeWindowOptions other_program(int x, int y, int width, int height) {
    auto o = at(x, y, width, height);
    o.title = "Éditeur";
    o.wm_instance = "editor";
    o.wm_class = "Editor";
    return o;
}

// A window that sits above everything without taking the focus (a tooltip, a notification).
FakeWindowOptions floating(int x, int y, int width, int height, std::uint32_t rgb = 0x000000) {
    auto o = other_program(x, y, width, height);
    o.override_redirect = true;
    o.rgb = rgb;
    return o;
}

class OverlayDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testkit::display_available()) GTEST_SKIP() << "no X display: run under tests/kit/with-display --wm";
    }
};

TEST_F(OverlayDisplay, ProbeFindsTheGameWindowAndItsClientRectangle) {
    EXPECT_FALSE(platform::probe_game_window().has_value());
    FakeGameWindow game(at(100, 50, 1280, 720));
    game.activate();
    const auto found = platform::probe_game_window();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, (platform::GameWindow{100, 50, 1280, 720, game.id(), true, true}));

    // The window moves to a second place, partly off the screen.
    game.move_resize(1200, 600, 1280, 720);
    const auto moved = platform::probe_game_window();
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->x, 1200);
    EXPECT_EQ(moved->y, 600);
    // Only the points (1520, 780) and (1840, 780) and the centre are on the screen; the game is
    // in front all the same.
    EXPECT_TRUE(moved->on_screen);
}

TEST_F(OverlayDisplay, ProbeFindsTheGameInWinesFormBeforeAWindowWithTheTitleAlone) {
    auto o = at(0, 0, 800, 600);
    o.wm_instance = o.wm_class = "explorer.exe";
    FakeGameWindow titled(o);
    auto found = platform::probe_game_window();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->window, titled.id());
    EXPECT_EQ(found->width, 800);

    // Mapped later, so listed after the other one: the game's executable in WM_CLASS names it.
    FakeGameWindow game(at(100, 100, 1024, 600));
    found = platform::probe_game_window();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->window, game.id());
}

// Renames a window as a program does (both title properties), from a connection of its own.
void rename_window(std::uint64_t window, const std::string& title) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XStoreName(d, window, title.c_str());
    XChangeProperty(d, window, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    XSync(d, False);
    XCloseDisplay(d);
}

// The probe keeps what it read of the windows between searches: every change the server made
// before a search counts in that search, with no wait.
TEST_F(OverlayDisplay, ProbeSeesRenamedNewAndClosedWindowsAtOnce) {
    FakeGameWindow editor(other_program(0, 0, 800, 600));
    EXPECT_FALSE(platform::probe_game_window().has_value());
    rename_window(editor.id(), "League of Legends (TM) Client");
    auto found = platform::probe_game_window();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->window, editor.id());
    rename_window(editor.id(), "Éditeur");
    EXPECT_FALSE(platform::probe_game_window().has_value());
    {
        FakeGameWindow game(at(100, 100, 1024, 600));
        found = platform::probe_game_window();
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->window, game.id());
        EXPECT_EQ(found->width, 1024);
        game.destroy();
        EXPECT_FALSE(platform::probe_game_window().has_value());
    }
    rename_window(editor.id(), "League of Legends (TM) Client");
    found = platform::probe_game_window();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->window, editor.id());
}

// A thread that looks again and again asks the server nothing while its last look found no game
// and the desktop is unchanged; every change counts at the first look after the server told of it.
TEST_F(OverlayDisplay, RepeatedLooksSeeEveryChangeTheServerToldOf) {
    FakeGameWindow editor(other_program(0, 0, 800, 600));
    auto* desk = platform::thread_desktop_windows();
    ASSERT_NE(desk, nullptr);
    auto settled_without_game = [&] { return !platform::look_for_game_window() && desk->unchanged(); };
    auto finds = [](std::uint64_t window) {
        return eventually([&] {
            const auto found = platform::look_for_game_window();
            return found && found->window == window;
        });
    };
    EXPECT_TRUE(eventually(settled_without_game));
    rename_window(editor.id(), "League of Legends (TM) Client");
    EXPECT_TRUE(finds(editor.id())) << "a window renamed to the game's title";
    rename_window(editor.id(), "Éditeur");
    EXPECT_TRUE(eventually(settled_without_game));
    {
        FakeGameWindow game(at(100, 100, 1024, 600));
        EXPECT_TRUE(finds(game.id())) << "a new game window";
        game.destroy();
        EXPECT_TRUE(eventually(settled_without_game)) << "the game closed";
    }
    FakeGameWindow late(other_program(0, 0, 800, 600));
    EXPECT_TRUE(eventually(settled_without_game));
    rename_window(late.id(), "League of Legends (TM) Client");
    EXPECT_TRUE(finds(late.id())) << "a window opened after the last look, then renamed";
}

TEST_F(OverlayDisplay, MinimisedOrTooSmallGivesTheZeroRecord) {
    {
        FakeGameWindow narrow(at(0, 0, 319, 600));
        const auto found = platform::probe_game_window();
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, (platform::GameWindow{0, 0, 0, 0, narrow.id(), false, false}));
    }
    FakeGameWindow game(at(0, 0, 1280, 720));
    game.iconify();
    const auto found = platform::probe_game_window();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, (platform::GameWindow{0, 0, 0, 0, game.id(), false, false}));
}

// The probe keeps its answers between passes: each change below comes after a probe that read the
// state before it, and must count in the very next probe.
TEST_F(OverlayDisplay, EveryAnswerFollowsTheChangesMadeSinceTheLastProbe) {
    FakeGameWindow game(at(0, 0, 1280, 720));
    game.activate();
    auto probe = [] { return platform::probe_game_window().value_or(platform::GameWindow{}); };
    const platform::GameWindow up{0, 0, 1280, 720, game.id(), true, true};
    EXPECT_EQ(probe(), up);
    EXPECT_EQ(probe(), up);  // asked again with nothing changed

    FakeGameWindow editor(other_program(0, 0, 1400, 800));
    editor.activate();
    EXPECT_FALSE(probe().on_screen) << "covered by another program's window in front";
    editor.destroy();
    game.activate();
    EXPECT_EQ(probe(), up);

    game.move_resize(200, 100, 1024, 600);
    EXPECT_EQ(probe(), (platform::GameWindow{200, 100, 1024, 600, game.id(), true, true}));

    game.iconify();
    EXPECT_EQ(probe(), (platform::GameWindow{0, 0, 0, 0, game.id(), false, false}));
    game.activate();
    EXPECT_TRUE(eventually([&] { return probe().visible; })) << "mapped again";
    EXPECT_EQ(probe(), (platform::GameWindow{200, 100, 1024, 600, game.id(), true, true}));

    game.destroy();
    EXPECT_FALSE(platform::probe_game_window().has_value());
}

TEST_F(OverlayDisplay, InFrontIsTheActiveWindowOrThreeUncoveredPoints) {
    // Sample points of a 1280x720 game at (0, 0): (640,360) (320,180) (960,180) (320,540) (960,540).
    FakeGameWindow game(at(0, 0, 1280, 720));
    FakeGameWindow editor(other_program(1500, 800, 300, 200));
    editor.activate();
    auto on_screen = [&](std::uint64_t overlay = 0) {
        const auto found = platform::probe_game_window(overlay, 0);
        return found && found->on_screen;
    };
    EXPECT_TRUE(on_screen());
    FakeGameWindow cover_a(floating(300, 160, 40, 40));
    FakeGameWindow cover_b(floating(940, 160, 40, 40));
    EXPECT_TRUE(on_screen());  // 3 of 5 still uncovered
    FakeGameWindow cover_c(floating(300, 520, 40, 40));
    EXPECT_FALSE(on_screen());
    // One of our own windows over the game counts as the game.
    EXPECT_TRUE(on_screen(cover_c.id()));
    // A window that lets the pointer through is looked through, like our click-through overlay.
    cover_c.make_click_through();
    EXPECT_TRUE(on_screen());
    FakeGameWindow cover_d(floating(940, 520, 40, 40));
    EXPECT_FALSE(on_screen());
    // The game itself in front counts whatever covers it.
    game.activate();
    EXPECT_TRUE(on_screen());
}

// Under a window manager our overlay sits inside a frame of its own; it must still be looked
// through where its input shape lets the pointer pass.
TEST_F(OverlayDisplay, InFrontLooksThroughAFramedClickThroughWindow) {
    FakeGameWindow game(at(0, 0, 1280, 720));
    FakeGameWindow editor(other_program(1500, 800, 300, 200));
    auto on_screen = [&](std::uint64_t own = 0) {
        const auto found = platform::probe_game_window(own, 0);
        return found && found->on_screen;
    };
    // Click-through from the start, as GTK shows our overlay, or made so once shown.
    for (const bool from_start : {true, false}) {
        auto o = other_program(0, 0, 1280, 720);
        o.title = "HALVO overlay";
        o.click_through = from_start;
        FakeGameWindow overlay(o);
        ASSERT_TRUE(is_framed(overlay.id())) << "the window manager did not frame the window";
        editor.activate();
        if (!from_start) {
            EXPECT_FALSE(on_screen());  // an ordinary window over the whole game covers it
            overlay.make_click_through();
        }
        EXPECT_TRUE(on_screen()) << from_start;  // the recorder passes no window of ours
        EXPECT_TRUE(on_screen(overlay.id())) << from_start;
    }
}

// The scoreboard's golden top border as the game draws it at 1920x1080 and HUD scale 0.3.
void draw_scoreboard(FakeGameWindow& game) { game.fill_rect(400, 236, 1120, 2, 0xC89632); }

// The window manager stacks the active fullscreen game above a window of ours until ours is
// transient for it; the query sees both, through the frames the window manager adds.
TEST_F(OverlayDisplay, StackingSeesTheFullscreenGameAboveUntilOurWindowIsTransientForIt) {
    auto game_options = at(0, 0, 1920, 1080);
    game_options.fullscreen = true;
    FakeGameWindow game(game_options);
    FakeGameWindow ours(other_program(100, 100, 400, 300));
    game.activate();
    std::optional<platform::Stacking> seen;
    // A busy window manager may still be restacking after the activation: both directions are
    // asked at the same settled moment.
    std::optional<platform::Stacking> reverse;
    ASSERT_TRUE(eventually([&] {
        seen = platform::stacking_against(ours.id(), game.id());
        reverse = platform::stacking_against(game.id(), ours.id());
        return seen && seen->game_above && reverse && !reverse->game_above;
    })) << "the active fullscreen game was not seen above a plain window, and that window below it";
    EXPECT_TRUE(seen->game_fullscreen);
    EXPECT_FALSE(seen->transient_for_game);

    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XSetTransientForHint(d, ours.id(), game.id());
    XSync(d, False);
    game.activate();
    EXPECT_TRUE(eventually([&] {
        seen = platform::stacking_against(ours.id(), game.id());
        return seen && !seen->game_above && seen->transient_for_game;
    })) << "a window transient for the game stayed below it";

    // Not viewable: no answer rather than a guess.
    ours.iconify();
    EXPECT_TRUE(eventually([&] { return !platform::stacking_against(ours.id(), game.id()).has_value(); }));
    XCloseDisplay(d);
}

TEST_F(OverlayDisplay, ACompositingManagerIsTheOwnerOfTheScreensSelection) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const Atom selection = XInternAtom(d, ("_NET_WM_CM_S" + std::to_string(DefaultScreen(d))).c_str(), False);
    if (XGetSelectionOwner(d, selection) != 0) {
        XCloseDisplay(d);
        GTEST_SKIP() << "a compositing manager runs on this display";
    }
    EXPECT_FALSE(platform::compositor_running());
    // A stand-in compositor takes the selection, then goes.
    const Window owner = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, selection, owner, CurrentTime);
    XSync(d, False);
    EXPECT_TRUE(platform::compositor_running());
    XDestroyWindow(d, owner);
    XSync(d, False);
    EXPECT_FALSE(platform::compositor_running());
    XCloseDisplay(d);
}

TEST_F(OverlayDisplay, GrabsReadTheGamesOwnPixelsUnderWindowsDrawnOverIt) {
    FakeGameWindow game(at(0, 0, 1920, 1080));
    draw_scoreboard(game);
    // Something dark right over the band, as our overlay's widgets could be.
    FakeGameWindow cover(floating(500, 220, 920, 40, 0x101010));
    const auto band = overlay::scoreboard_band(1920, 1080, 0.3);
    const auto image = platform::grab_window_area(game.id(), {band.xa, band.top, band.xd - band.xa, band.rows});
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, 900);
    EXPECT_EQ(image->height, 17);
    EXPECT_TRUE(overlay::band_has_golden_row(*image, band));
    game.fill(0x203040);
    EXPECT_TRUE(eventually([&] {
        const auto again = platform::grab_window_area(game.id(), {band.xa, band.top, band.xd - band.xa, band.rows});
        return again && !overlay::band_has_golden_row(*again, band);
    }));
    // Outside the window nothing is grabbed.
    EXPECT_FALSE(platform::grab_window_area(game.id(), {1900, 0, 40, 10}).has_value());
    EXPECT_FALSE(platform::grab_window_area(0, {0, 0, 10, 10}).has_value());
}

// Whether the descriptor becomes readable within `limit`.
bool readable_within(int fd, std::chrono::milliseconds limit) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(limit.count())) > 0;
}

// Keys as the server reports them, pressed with the XTEST extension as a real keyboard would.
TEST_F(OverlayDisplay, TheKeyWatchFollowsTheServersReportsWithoutLosingATap) {
    ASSERT_EQ(std::system("xdotool keydown shift"), 0);
    auto keys = platform::watch_keyboard();
    ASSERT_TRUE(keys);
    const int fd = keys->descriptor();
    ASSERT_GE(fd, 0) << "the X server reports no raw key events";
    auto held = [&](std::uint32_t vk) { return keys->take().value_or(platform::KeyStates{}).down(vk); };
    // Held before the watch began.
    EXPECT_TRUE(held(platform::kVkShift));
    ASSERT_EQ(std::system("xdotool keyup shift"), 0);
    EXPECT_TRUE(eventually([&] { return !held(platform::kVkShift); }));

    // No key, nothing to read: a watcher waiting on it sleeps.
    keys->take();
    EXPECT_FALSE(readable_within(fd, 200ms));
    ASSERT_EQ(std::system("xdotool keydown Tab"), 0);
    EXPECT_TRUE(readable_within(fd, 20000ms));
    EXPECT_TRUE(eventually([&] { return held(platform::kVkTab); }));
    EXPECT_TRUE(keys->settled());
    EXPECT_TRUE(held(platform::kVkTab));  // still held, nothing asked
    ASSERT_EQ(std::system("xdotool keyup Tab"), 0);
    EXPECT_TRUE(eventually([&] { return !held(platform::kVkTab); }));

    // Pressed and let go before anybody looks: seen held once, then up.
    ASSERT_EQ(std::system("xdotool key Tab"), 0);
    EXPECT_TRUE(eventually([&] { return held(platform::kVkTab); }));
    EXPECT_TRUE(eventually([&] { return !held(platform::kVkTab) && keys->settled(); }));

    // A chord let go in one piece after the last answer saw only its first key: answered whole.
    ASSERT_EQ(std::system("xdotool keydown ctrl"), 0);
    EXPECT_TRUE(eventually([&] { return held(platform::kVkControl); }));
    ASSERT_EQ(std::system("xdotool keydown x keyup x keyup ctrl"), 0);
    EXPECT_TRUE(eventually([&] {
        const auto now = keys->take().value_or(platform::KeyStates{});
        return now.down(platform::kVkControl) && now.down('X');
    })) << "the chord lost its Ctrl";
    EXPECT_TRUE(eventually([&] { return !held(platform::kVkControl) && keys->settled(); }));

    // Let go and pressed again before the next answer: answered up, then held, then up.
    ASSERT_EQ(std::system("xdotool keydown x"), 0);
    EXPECT_TRUE(eventually([&] { return held('X'); }));
    // Answers until X is seen up and settled after one press seen (from held): the presses seen.
    auto presses_seen = [&] {
        int presses = 0;
        bool was_held = true;
        eventually([&] {
            const bool now = held('X');
            presses += now && !was_held;
            was_held = now;
            return presses >= 1 && !now && keys->settled();
        });
        return presses;
    };
    ASSERT_EQ(std::system("xdotool keyup x keydown x keyup x"), 0);
    EXPECT_EQ(presses_seen(), 1);

    // Tapped, answered held once let go, and tapped again before the next answer: up in between.
    ASSERT_EQ(std::system("xdotool key x"), 0);
    EXPECT_TRUE(eventually([&] { return held('X'); }));
    EXPECT_FALSE(keys->settled());
    ASSERT_EQ(std::system("xdotool key x"), 0);
    EXPECT_EQ(presses_seen(), 1) << "after the second tap";

    // A game holding the keyboard for itself does not hide its keys.
    FakeGameWindow game(at(0, 0, 1920, 1080));
    game.activate();
    Display* grabber = XOpenDisplay(nullptr);
    ASSERT_NE(grabber, nullptr);
    ASSERT_TRUE(eventually([&] {
        return XGrabKeyboard(grabber, game.id(), False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    }));
    ASSERT_EQ(std::system("xdotool keydown Tab"), 0);
    EXPECT_TRUE(eventually([&] { return held(platform::kVkTab); }));
    ASSERT_EQ(std::system("xdotool keyup Tab"), 0);
    EXPECT_TRUE(eventually([&] { return !held(platform::kVkTab); }));
    XUngrabKeyboard(grabber, CurrentTime);
    XCloseDisplay(grabber);
}

// The pointer moved as a mouse moves it (the XTEST extension's device motion) is reported; a
// program warping it is not, which is why the control thread still asks at each look.
TEST_F(OverlayDisplay, ThePointerWatchReportsTheMouseMovingIt) {
    auto pointer = platform::watch_pointer();
    ASSERT_TRUE(pointer) << "the X server reports no raw motion events";
    const int fd = pointer->descriptor();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(pointer->take(), std::optional<bool>(false));
    ASSERT_EQ(std::system("xdotool mousemove 500 500 && xdotool mousemove_relative 40 30"), 0);
    EXPECT_TRUE(readable_within(fd, 20000ms));
    EXPECT_TRUE(eventually([&] { return pointer->take() == std::optional<bool>(true); }));
    const auto at = platform::cursor_position();
    ASSERT_TRUE(at);
    EXPECT_EQ(at->x, 540);
    EXPECT_EQ(at->y, 530);
    // Taken: nothing more until the next move.
    EXPECT_EQ(pointer->take(), std::optional<bool>(false));
}

// Whether `look` returns while another client holds the server: a question to the server would
// wait for the grab's end, an answer kept from the server's reports does not. `look` runs on this
// thread (the probe's questions belong to the calling thread's own connection); the grab is let go
// when it returns, or after 20 s so that a look that asks the server still ends.
template <class F>
bool answers_without_asking(F look) {
    Display* grabber = XOpenDisplay(nullptr);
    if (!grabber) return false;
    XGrabServer(grabber);
    XSync(grabber, False);
    std::promise<void> looked;
    auto released = std::async(std::launch::async, [grabber, answered = looked.get_future()] {
        const bool in_time = answered.wait_for(20s) == std::future_status::ready;
        XUngrabServer(grabber);
        XCloseDisplay(grabber);
        return in_time;
    });
    look();
    looked.set_value();
    return released.get();
}

const platform::MonitorInfo* monitor_named(const std::optional<std::vector<platform::MonitorInfo>>& monitors,
                                           const std::string& name) {
    if (!monitors) return nullptr;
    for (const auto& m : *monitors) {
        if (m.name == name) return &m;
    }
    return nullptr;
}

// Between two changes of the desktop, a thread looking again and again while the game is up asks
// the server nothing; each change counts once the server has told of it, and a look for other
// windows of ours is not answered from the last one.
TEST_F(OverlayDisplay, LooksAtAnUnchangedDesktopWithTheGameUpAskNothing) {
    // Sample points of a 1280x720 game at (0, 0): (640,360) (320,180) (960,180) (320,540) (960,540).
    FakeGameWindow game(at(0, 0, 1280, 720));
    FakeGameWindow editor(other_program(1500, 800, 300, 200));
    editor.activate();
    auto* desk = platform::thread_desktop_windows();
    ASSERT_NE(desk, nullptr);
    auto look = [](std::uint64_t overlay = 0) {
        return platform::look_for_game_window(overlay, 0).value_or(platform::GameWindow{});
    };
    // Settled: the last look saw every report, and a round trip of another client lets the server
    // send any that were still on their way.
    auto settled_on = [&](const platform::GameWindow& wanted, std::uint64_t overlay = 0) {
        auto settled = [&] { return look(overlay) == wanted && desk->unchanged(); };
        if (!eventually(settled)) return false;
        Display* d = XOpenDisplay(nullptr);
        XSync(d, False);
        XCloseDisplay(d);
        return eventually(settled);
    };
    auto asks_nothing = [&](const platform::GameWindow& wanted, std::uint64_t overlay = 0) {
        platform::GameWindow seen;
        const bool without_asking = answers_without_asking([&] { seen = look(overlay); });
        EXPECT_EQ(seen, wanted);
        return without_asking;
    };

    const platform::GameWindow uncovered{0, 0, 1280, 720, game.id(), true, true};
    ASSERT_TRUE(settled_on(uncovered));
    EXPECT_TRUE(asks_nothing(uncovered)) << "the game uncovered, another program in front";

    FakeGameWindow cover_a(floating(300, 160, 40, 40));
    FakeGameWindow cover_b(floating(940, 160, 40, 40));
    FakeGameWindow cover_c(floating(300, 520, 40, 40));
    auto covered = uncovered;
    covered.on_screen = false;
    ASSERT_TRUE(settled_on(covered)) << "three of five points covered";
    EXPECT_TRUE(asks_nothing(covered));
    // Nothing changed on the desktop, but one of the covers is now given as ours.
    EXPECT_EQ(look(cover_c.id()), uncovered);
    ASSERT_TRUE(settled_on(uncovered, cover_c.id()));
    EXPECT_TRUE(asks_nothing(uncovered, cover_c.id()));

    game.activate();
    ASSERT_TRUE(settled_on(uncovered)) << "the game in front";
    EXPECT_TRUE(asks_nothing(uncovered));
    // A question between two looks (the foreground, asked at each pass over the game) may be the
    // one that takes the change in.
    game.move_resize(200, 100, 1024, 600);
    const platform::GameWindow moved{200, 100, 1024, 600, game.id(), true, true};
    EXPECT_TRUE(eventually([&] {
        desk->foreground_window();
        return look() == moved;
    })) << "the game moved";
    ASSERT_TRUE(settled_on(moved));
    EXPECT_TRUE(asks_nothing(moved));
    game.destroy();
    EXPECT_TRUE(eventually([&] { return !platform::look_for_game_window(); })) << "the game closed";
}

// The screen's first CRTC turned off (its output shows nothing) or back on as it was.
class CrtcSwitch {
public:
    CrtcSwitch() : d_(XOpenDisplay(nullptr)) {
        if (!d_) return;
        resources_ = XRRGetScreenResources(d_, DefaultRootWindow(d_));
        if (resources_ && resources_->ncrtc > 0) was_ = XRRGetCrtcInfo(d_, resources_, resources_->crtcs[0]);
    }
    ~CrtcSwitch() {
        if (was_) on();
        if (was_) XRRFreeCrtcInfo(was_);
        if (resources_) XRRFreeScreenResources(resources_);
        if (d_) XCloseDisplay(d_);
    }
    bool usable() const { return was_ && was_->mode != 0; }
    // 0 when done, as std::system answers.
    int off() {
        return XRRSetCrtcConfig(d_, resources_, resources_->crtcs[0], CurrentTime, 0, 0, 0, RR_Rotate_0, nullptr, 0);
    }
    int on() {
        return XRRSetCrtcConfig(d_, resources_, resources_->crtcs[0], CurrentTime, was_->x, was_->y, was_->mode,
                                was_->rotation, was_->outputs, was_->noutput);
    }

private:
    Display* d_;
    XRRScreenResources* resources_ = nullptr;
    XRRCrtcInfo* was_ = nullptr;
};

// The screen changed as a desktop's settings change it: a monitor defined, resized, an output
// turned off and on, the monitor deleted. Each change is seen, and between changes the watch
// answers without a round trip.
TEST_F(OverlayDisplay, TheScreenWatchSeesEachChangeOfTheMonitorsAndAsksNothingBetween) {
    CrtcSwitch crtc;
    ASSERT_TRUE(crtc.usable()) << "the X server has no CRTC showing the screen";
    auto watch = platform::watch_screen();
    ASSERT_TRUE(watch) << "the X server reports no screen changes";
    const auto start = platform::list_monitors();
    ASSERT_TRUE(start);
    ASSERT_EQ(watch->monitors(), start);
    ASSERT_NE(monitor_named(start, "screen"), nullptr);
    // Whatever fails, the screen is left as it was for the tests after this one.
    struct Restore {
        ~Restore() {
            std::system("xrandr --delmonitor halvo-side >/dev/null 2>&1");
            std::system("xrandr --delmonitor halvo-far >/dev/null 2>&1");
        }
    } restore;

    using Areas = std::vector<std::pair<std::string, platform::ScreenRect>>;
    auto areas_of = [](const std::optional<std::vector<platform::MonitorInfo>>& monitors) {
        Areas out;
        for (const auto& m : monitors.value_or(std::vector<platform::MonitorInfo>{})) out.emplace_back(m.name, m.area);
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return out;
    };
    const auto screen = monitor_named(start, "screen")->area;
    const platform::ScreenRect side{1920, 0, 800, 600};
    const platform::ScreenRect far{2720, 0, 1280, 720};
    struct Case {
        const char* change;
        std::function<int()> make;  // 0 when made
        Areas monitors;             // by name
    };
    const Case cases[] = {
        {"a monitor added", [] { return std::system("xrandr --setmonitor halvo-side 800/200x600/150+1920+0 none"); },
         {{"halvo-side", side}, {"screen", screen}}},
        {"a second one added",
         [] { return std::system("xrandr --setmonitor halvo-far 1280/300x720/170+2720+0 none"); },
         {{"halvo-far", far}, {"halvo-side", side}, {"screen", screen}}},
        {"the output turned off", [&] { return crtc.off(); }, {{"halvo-far", far}, {"halvo-side", side}}},
        {"the output turned on", [&] { return crtc.on(); },
         {{"halvo-far", far}, {"halvo-side", side}, {"screen", screen}}},
        {"a monitor deleted", [] { return std::system("xrandr --delmonitor halvo-far"); },
         {{"halvo-side", side}, {"screen", screen}}},
        {"the other one deleted", [] { return std::system("xrandr --delmonitor halvo-side"); }, {{"screen", screen}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        EXPECT_TRUE(answers_without_asking([&] { return watch->monitors(); })) << "asked before the change";
        ASSERT_EQ(c.make(), 0);
        std::optional<std::vector<platform::MonitorInfo>> seen;
        EXPECT_TRUE(eventually([&] {
            seen = watch->monitors();
            return areas_of(seen) == c.monitors;
        })) << "not followed";
        EXPECT_EQ(seen, platform::list_monitors());
        // Reports of the change that came after the answer that saw it are taken in now (a round
        // trip of ours lets the server send them all first): the look under the grab has nothing
        // left to ask.
        Display* d = XOpenDisplay(nullptr);
        XSync(d, False);
        XCloseDisplay(d);
        watch->monitors();
    }
    EXPECT_EQ(watch->monitors(), start);
    EXPECT_TRUE(answers_without_asking([&] { return watch->monitors(); }));
}

Atom compositor_selection(Display* d) {
    return XInternAtom(d, ("_NET_WM_CM_S" + std::to_string(DefaultScreen(d))).c_str(), False);
}

// Whether a compositing manager owns the screen's selection, asked of the server now.
bool selection_owned() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    const bool owned = XGetSelectionOwner(d, compositor_selection(d)) != 0;
    XCloseDisplay(d);
    return owned;
}

// A stand-in compositing manager: a client of its own whose window holds the screen's selection.
struct StandInCompositor {
    StandInCompositor() {
        if (!d) return;
        owner = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(d, compositor_selection(d), owner, CurrentTime);
        XSync(d, False);
    }
    ~StandInCompositor() { close(); }
    void close() {
        if (d) XCloseDisplay(d);
        d = nullptr;
    }
    Display* d = XOpenDisplay(nullptr);
    Window owner = 0;
};

// A stand-in compositing manager takes the screen's selection and goes in each of the ways one
// goes; the watch follows each, and between changes answers without a round trip.
TEST_F(OverlayDisplay, TheScreenWatchFollowsACompositorTakingAndLeavingTheSelection) {
    if (selection_owned()) GTEST_SKIP() << "a compositing manager runs on this display";
    auto watch = platform::watch_screen();
    ASSERT_TRUE(watch) << "the X server reports no selection changes";
    EXPECT_FALSE(watch->compositor_running());
    struct Case {
        const char* leaves;
        std::function<void(StandInCompositor&)> leave;
    };
    const Case cases[] = {
        {"its window destroyed", [](StandInCompositor& c) { XDestroyWindow(c.d, c.owner); }},
        {"its connection closed", [](StandInCompositor& c) { c.close(); }},
        {"the selection let go",
         [](StandInCompositor& c) { XSetSelectionOwner(c.d, compositor_selection(c.d), None, CurrentTime); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leaves);
        EXPECT_TRUE(answers_without_asking([&] { return watch->compositor_running(); }));
        StandInCompositor compositor;
        ASSERT_NE(compositor.d, nullptr);
        EXPECT_TRUE(eventually([&] { return watch->compositor_running(); })) << "its start not followed";
        EXPECT_TRUE(answers_without_asking([&] { return watch->compositor_running(); }));
        EXPECT_TRUE(watch->compositor_running());
        c.leave(compositor);
        if (compositor.d) XSync(compositor.d, False);
        EXPECT_TRUE(eventually([&] { return !watch->compositor_running(); })) << "its end not followed";
    }
}

// The real compositing manager the display tests use, started and stopped.
TEST_F(OverlayDisplay, TheScreenWatchFollowsPicomStartingAndStopping) {
    if (selection_owned()) GTEST_SKIP() << "a compositing manager runs on this display";
    if (!testkit::picom_installed()) GTEST_SKIP() << "picom is not installed";
    auto watch = platform::watch_screen();
    ASSERT_TRUE(watch);
    EXPECT_FALSE(watch->compositor_running());
    testkit::Picom picom;
    ASSERT_TRUE(picom.started());
    EXPECT_TRUE(eventually([&] { return watch->compositor_running(); }, 60s)) << "picom's start not followed";
    EXPECT_TRUE(answers_without_asking([&] { return watch->compositor_running(); }));
    picom.stop();
    EXPECT_TRUE(eventually([&] { return !watch->compositor_running(); })) << "picom's end not followed";
    EXPECT_FALSE(selection_owned());
}

class OverlayThreads : public OverlayDisplay {
protected:
    void SetUp() override {
        OverlayDisplay::SetUp();
        if (IsSkipped()) return;
        // No League install: the HUD scale is the default one.
        setenv("WINEPREFIX", wine.path().c_str(), 1);
        overlay::register_overlay_commands(dispatcher);
        shell::AppHooks hooks;
        hooks.invoke = [this](shell::App& a, shell::CommandRequest r) { return dispatcher.invoke(a, std::move(r)); };
        app = std::make_unique<shell::HeadlessApp>(shell::HeadlessOptions{}, std::move(hooks));
        app->states().manage(std::make_shared<overlay::OverlayControl>());
        // The windows exactly as the program creates them; the thread is started by the test.
        overlay::start_overlay_with(*app, [](std::function<void()>) {});
    }
    overlay::OverlayControl& control() { return app->states().expect<overlay::OverlayControl>(); }
    std::jthread watch_scoreboard() {
        return std::jthread([this](std::stop_token stop) {
            overlay::watch_scoreboard(*app, app->window("overlay"), app->window("sheet"), stop);
        });
    }
    // A game window in front, shown over as a live game.
    overlay::OverlayControl& game_shown(const FakeGameWindow& game) {
        auto& c = control();
        c.game_window = game.id();
        overlay::set_in_game(c, true);
        return c;
    }
    std::vector<std::string> payloads(const std::string& event) {
        std::vector<std::string> out;
        for (const auto& e : app->events()) {
            if (e.event == event) out.push_back(e.payload);
        }
        return out;
    }
    bool emitted(const std::string& event, const std::string& payload) {
        for (const auto& p : payloads(event)) {
            if (p == payload) return true;
        }
        return false;
    }

    testkit::TempDir wine;
    core::Dispatcher dispatcher;
    std::unique_ptr<shell::HeadlessApp> app;
};

TEST_F(OverlayThreads, ScoreboardWatcherFlipsOnTheGamesPicture) {
    FakeGameWindow game(at(0, 0, 1920, 1080));
    game.activate();
    auto& c = control();
    c.game_window = game.id();
    c.in_game = true;
    c.playing = true;
    c.tab_toggles = true;
    {
        std::lock_guard lock(c.game_rect_mutex);
        c.game_rect = {1, 0, 0, 1920, 1080};
    }
    std::jthread watcher = watch_scoreboard();
    draw_scoreboard(game);
    ASSERT_TRUE(eventually([&] { return c.tab_open.load(); }));
    EXPECT_TRUE(eventually([&] { return emitted("overlay-tab", "true"); }));
    EXPECT_TRUE(c.scoreboard_seen.load());
    game.fill(0x203040);
    ASSERT_TRUE(eventually([&] { return !c.tab_open.load(); }));
    EXPECT_TRUE(eventually([&] { return payloads("overlay-tab").back() == "false"; }));
    for (const auto& e : app->events()) {
        if (e.event == "overlay-tab") {
            EXPECT_EQ(e.target, "overlay");
        }
    }
}

// Between two screen checks the watcher sleeps until something wakes it: a flag the page sets
// meanwhile must be one of those things, or the overlay's scoreboard state would stay as it was.
TEST_F(OverlayThreads, ScoreboardWatcherFollowsTheFlagsSetWhileItSleeps) {
    FakeGameWindow game(at(0, 0, 1920, 1080));
    game.activate();
    auto& c = game_shown(game);
    c.tab_toggles = true;
    c.tab_open = true;
    // Not playing: no screen check, so nothing is due.
    std::jthread watcher = watch_scoreboard();
    ASSERT_TRUE(eventually([&] { return emitted("overlay-tab", "true"); }));
    ASSERT_EQ(app->call("set_overlay_tab_open", R"({"value":false})").payload, "null");
    EXPECT_TRUE(eventually([&] { return payloads("overlay-tab").back() == "false"; }));
    ASSERT_EQ(app->call("set_overlay_tab_open", R"({"value":true})").payload, "null");
    EXPECT_TRUE(eventually([&] { return payloads("overlay-tab").back() == "true"; }));
    // The game ends: the watcher goes back to waiting for the next one.
    c.game_window = 0;
    overlay::set_in_game(c, false);
    watcher.request_stop();
    c.game_shown.notify();
    watcher.join();
}

// Between games the watcher reads nothing from its connection: that connection must be told of no
// window any more, or the server keeps for it an event for every menu and tooltip of the desktop.
// Seen through the root window's selections of all clients, hence without a window manager.
TEST_F(OverlayThreads, ScoreboardWatcherLetsGoOfTheDesktopBetweenGames) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    auto root_masks = [d] {
        XWindowAttributes a{};
        XGetWindowAttributes(d, DefaultRootWindow(d), &a);
        return a.all_event_masks;
    };
    if (root_masks() & SubstructureNotifyMask) {
        XCloseDisplay(d);
        GTEST_SKIP() << "another client follows the root's windows (a window manager): run without one";
    }
    FakeGameWindow game(at(0, 0, 1920, 1080));
    auto& c = control();
    c.game_window = game.id();
    c.playing = true;
    {
        std::lock_guard lock(c.game_rect_mutex);
        c.game_rect = {1, 0, 0, 1920, 1080};
    }
    overlay::set_in_game(c, true);
    std::jthread watcher = watch_scoreboard();
    EXPECT_TRUE(eventually([&] { return (root_masks() & SubstructureNotifyMask) != 0; })) << "the game is not followed";
    c.game_window = 0;
    overlay::set_in_game(c, false);
    EXPECT_TRUE(eventually([&] { return (root_masks() & SubstructureNotifyMask) == 0; }));
    // The next game is followed again.
    c.game_window = game.id();
    overlay::set_in_game(c, true);
    EXPECT_TRUE(eventually([&] { return (root_masks() & SubstructureNotifyMask) != 0; }));
    watcher.request_stop();
    c.game_shown.notify();
    watcher.join();
    XCloseDisplay(d);
}

// Without a game window the control loop only looks now and then and the watcher sleeps: a game
// opening later is still shown over, and its Tab key watched.
TEST_F(OverlayThreads, AGameOpeningWhileBothThreadsWaitIsShownAndItsTabKeyWatched) {
    auto overlay_window = std::dynamic_pointer_cast<shell::HeadlessWindow>(app->window("overlay"));
    control().enabled = true;
    std::jthread loop([&](std::stop_token stop) { overlay::run_overlay_control(*app, stop); });
    ASSERT_TRUE(eventually([&] { return emitted("overlay-state", R"({"visible":false,"tab":false,"key":false,"preview":false,"panel":false,"sheet":false,"edit":false,"over":-1,"mode":""})"); }));

    FakeGameWindow game(at(200, 100, 1280, 720));
    game.activate();
    ASSERT_TRUE(eventually([&] { return overlay_window->is_visible() && overlay_window->bounds() == shell::Rect{200, 100, 1280, 720}; }));
    ASSERT_EQ(std::system("xdotool keydown Tab"), 0);
    EXPECT_TRUE(eventually([&] { return emitted("overlay-tab", "true"); }));
    ASSERT_EQ(std::system("xdotool keyup Tab"), 0);
    EXPECT_TRUE(eventually([&] { return payloads("overlay-tab").back() == "false"; }));
}

// With the game covered the thread waits for the desktop to change, not for a time: each change
// that puts the game in front or covers it again is followed, and so is the overlay turned on.
TEST_F(OverlayThreads, AGameCoveredAndUncoveredIsFollowedWhileTheThreadWaits) {
    FakeGameWindow game(at(200, 100, 1280, 720));
    FakeGameWindow editor(other_program(0, 0, 1600, 900));
    editor.activate();
    auto overlay_window = std::dynamic_pointer_cast<shell::HeadlessWindow>(app->window("overlay"));
    std::jthread loop([&](std::stop_token stop) { overlay::run_overlay_control(*app, stop); });
    ASSERT_TRUE(eventually([&] { return control().game_window.load() == game.id(); }));
    game.activate();
    auto* desk = platform::thread_desktop_windows();
    ASSERT_NE(desk, nullptr);
    ASSERT_TRUE(eventually([&] { return desk->foreground_window() == game.id(); }));
    EXPECT_FALSE(overlay_window->is_visible()) << "shown while turned off";

    const shell::Rect over_game{200, 100, 1280, 720};
    control().enabled = true;  // as its command does, which wakes the thread
    control().wake.notify();
    EXPECT_TRUE(eventually([&] { return overlay_window->is_visible() && overlay_window->bounds() == over_game; }))
        << "turned on over the game in front";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        editor.activate();
        EXPECT_TRUE(eventually([&] { return !overlay_window->is_visible(); })) << "the game covered";
        game.activate();
        EXPECT_TRUE(eventually([&] { return overlay_window->is_visible() && overlay_window->bounds() == over_game; }))
            << "the game brought in front";
    }
    editor.activate();
    ASSERT_TRUE(eventually([&] { return !overlay_window->is_visible(); }));
    game.move_resize(300, 200, 1024, 768);
    game.activate();
    EXPECT_TRUE(eventually([&] {
        return overlay_window->is_visible() && overlay_window->bounds() == shell::Rect{300, 200, 1024, 768};
    })) << "the game moved while covered, then brought in front";
}

// While the overlay is shown over the game, a monitor added moves the sheet onto it and a
// compositing manager starting lets the overlay show whole, drawing only what its page draws; both
// going undo it.
TEST_F(OverlayThreads, ControlLoopFollowsTheMonitorsAndTheCompositorAsTheyChange) {
    if (selection_owned()) GTEST_SKIP() << "a compositing manager runs on this display";
    FakeGameWindow game(at(200, 100, 1280, 720));
    game.activate();
    auto overlay_window = std::dynamic_pointer_cast<shell::HeadlessWindow>(app->window("overlay"));
    auto sheet_window = std::dynamic_pointer_cast<shell::HeadlessWindow>(app->window("sheet"));
    control().enabled = true;
    control().sheet = true;
    std::jthread loop([&](std::stop_token stop) { overlay::run_overlay_control(*app, stop); });
    struct Restore {
        ~Restore() { std::system("xrandr --delmonitor halvo-side >/dev/null 2>&1"); }
    } restore;

    // The page reports what it draws once its window is shown and it has drawn there.
    ASSERT_TRUE(eventually([&] { return overlay_window->is_visible(); }));
    {
        std::lock_guard lock(control().drawn_rects_mutex);
        control().drawn_rects = {{10, 20, 300, 40}};
    }
    control().wake.notify();
    const std::vector<shell::Rect> drawn{{10, 20, 300, 40}};
    const auto over_game = overlay::sheet_over_game({200, 100, 1280, 720, game.id(), true, true});
    ASSERT_TRUE(eventually([&] {
        return overlay_window->is_visible() && overlay_window->shape() == drawn && sheet_window->is_visible() &&
               sheet_window->bounds() == shell::Rect{over_game.x, over_game.y, over_game.width, over_game.height};
    }));

    ASSERT_EQ(std::system("xrandr --setmonitor halvo-side 800/200x600/150+1920+0 none"), 0);
    const std::vector<platform::MonitorInfo> side{{"halvo-side", {1920, 0, 800, 600}}};
    const auto beside = overlay::other_monitor_rect(side, {200, 100, 1280, 720, game.id(), true, true});
    ASSERT_TRUE(beside.found);
    EXPECT_TRUE(eventually([&] {
        const auto& r = beside.rect;
        return sheet_window->bounds() == shell::Rect{r.x, r.y, r.width, r.height};
    })) << "the sheet did not move to the monitor added";
    EXPECT_TRUE(eventually([&] { return emitted("sheet-state", R"({"visible":true,"game":true,"other":true})"); }));
    ASSERT_EQ(std::system("xrandr --delmonitor halvo-side"), 0);
    EXPECT_TRUE(eventually([&] {
        return sheet_window->bounds() == shell::Rect{over_game.x, over_game.y, over_game.width, over_game.height};
    })) << "the sheet stayed on the monitor deleted";

    StandInCompositor compositor;
    ASSERT_NE(compositor.d, nullptr);
    EXPECT_TRUE(eventually([&] { return !overlay_window->shape() && overlay_window->paint_region() == drawn; }))
        << "still cut down, or drawing its whole page, with a compositor";
    // Placement mode dims the whole screen, which is not among the page's rectangles.
    control().edit = true;
    control().wake.notify();
    EXPECT_TRUE(eventually([&] { return !overlay_window->paint_region(); })) << "placement mode's dimmed screen cut off";
    control().edit = false;
    control().wake.notify();
    EXPECT_TRUE(eventually([&] { return overlay_window->paint_region() == drawn; }));
    compositor.close();
    EXPECT_TRUE(eventually([&] { return overlay_window->shape() == drawn && !overlay_window->paint_region(); }))
        << "left whole once the compositor went";
}

TEST_F(OverlayThreads, ControlLoopPlacesTheOverlayAndTheSheetOverTheGame) {
    FakeGameWindow game(at(200, 100, 1280, 720));
    game.activate();
    auto overlay_window = std::dynamic_pointer_cast<shell::HeadlessWindow>(app->window("overlay"));
    auto sheet_window = std::dynamic_pointer_cast<shell::HeadlessWindow>(app->window("sheet"));
    control().enabled = true;
    std::jthread loop([&](std::stop_token stop) { overlay::run_overlay_control(*app, stop); });

    const shell::Rect over_game{200, 100, 1280, 720};
    ASSERT_TRUE(eventually([&] { return overlay_window->is_visible() && overlay_window->bounds() == over_game; }));
    EXPECT_TRUE(control().shown.load());
    EXPECT_TRUE(eventually([&] {
        return emitted("overlay-state",
                       R"({"visible":true,"tab":false,"key":false,"preview":false,"panel":false,"sheet":false,"edit":false,"over":-1,"mode":"game"})");
    }));

    game.move_resize(300, 200, 1024, 768);
    EXPECT_TRUE(eventually([&] { return overlay_window->bounds() == shell::Rect{300, 200, 1024, 768}; }));

    // Ctrl+X over the game shows the players sheet over it.
    ASSERT_EQ(std::system("xdotool keydown ctrl+x && sleep 0.3 && xdotool keyup ctrl+x"), 0);
    const auto sheet_rect = overlay::sheet_over_game({300, 200, 1024, 768, game.id(), true, true});
    EXPECT_TRUE(eventually([&] {
        return sheet_window->is_visible() &&
               sheet_window->bounds() == shell::Rect{sheet_rect.x, sheet_rect.y, sheet_rect.width, sheet_rect.height};
    }));
    EXPECT_TRUE(eventually([&] { return emitted("sheet-state", R"({"visible":true,"game":true,"other":false})"); }));

    // The game goes away: everything hides and the sheet is forgotten.
    control().playing = true;
    game.iconify();
    EXPECT_TRUE(eventually([&] { return !overlay_window->is_visible() && !sheet_window->is_visible(); }));
    EXPECT_TRUE(control().sheet.load());  // the game window still exists, minimised
    EXPECT_TRUE(control().playing.load());
    control().enabled = false;  // as its command does, which wakes the thread
    control().wake.notify();
    EXPECT_TRUE(eventually([&] { return !control().sheet.load(); }));
    // A page that starts listening now and asks is given what was last sent to its window.
    loop.request_stop();
    loop.join();
    {
        std::lock_guard lock(control().sent_states_mutex);
        EXPECT_EQ(control().sent_overlay_state, payloads("overlay-state").back());
        EXPECT_EQ(control().sent_sheet_state, payloads("sheet-state").back());
    }
    for (const auto& e : app->events()) {
        if (e.event == "overlay-state") {
            EXPECT_EQ(e.target, "overlay");
        }
        if (e.event == "sheet-state") {
            EXPECT_EQ(e.target, "sheet");
        }
    }
}

}  // namespace

namespace {

// Each report of the page's rectangles is counted in the command's answer, and told back to the
// overlay page once the window's regions follow it, only then: a page swapping one widget for
// another (Tab) keeps drawing the old one until the new one is shown.
TEST_F(OverlayThreads, ThePageIsToldOnceTheRegionsFollowItsRectangles) {
    if (selection_owned()) GTEST_SKIP() << "a compositing manager runs on this display";
    auto overlay_window = std::dynamic_pointer_cast<shell::HeadlessWindow>(app->window("overlay"));
    control().enabled = true;
    std::jthread loop([&](std::stop_token stop) { overlay::run_overlay_control(*app, stop); });
    const auto told = [&](const char* drawn) {
        const auto answer = app->call("set_overlay_hot_rects", fmt::format(R"({{"rects":[],"watch":[],"drawn":{}}})", drawn));
        EXPECT_TRUE(answer.ok) << answer.payload;
        return answer.payload;
    };
    const auto set_told = [&] {
        std::vector<std::string> out;
        for (const auto& e : app->events()) {
            if (e.event != "overlay-rects-set") continue;
            EXPECT_EQ(e.target, "overlay");
            out.push_back(e.payload);
        }
        return out;
    };

    // No game: the window is not shown and its regions are not set.
    EXPECT_EQ(told("[[10,20,300,40]]"), "1");
    ASSERT_TRUE(eventually([&] { return control().game_found.load() == false && overlay_window->shape() == std::nullopt; }));
    EXPECT_TRUE(set_told().empty());

    FakeGameWindow game(at(200, 100, 1280, 720));
    game.activate();
    ASSERT_TRUE(eventually([&] { return overlay_window->is_visible(); }));
    // Shown anew, the window forgot what was reported before: a report made once shown counts.
    EXPECT_EQ(told("[[10,20,300,40]]"), "2");
    ASSERT_TRUE(eventually([&] { return set_told() == std::vector<std::string>{"2"}; })) << fmt::format("{}", set_told());
    EXPECT_EQ(overlay_window->shape(), (std::vector<shell::Rect>{{10, 20, 300, 40}}));

    // A swap: both drawn, then the new one alone; each told back once its regions are set.
    EXPECT_EQ(told("[[10,20,300,40],[600,300,700,60]]"), "3");
    ASSERT_TRUE(eventually([&] { return !set_told().empty() && set_told().back() == "3"; }));
    EXPECT_EQ(overlay_window->shape(), (std::vector<shell::Rect>{{10, 20, 300, 40}, {600, 300, 700, 60}}));
    EXPECT_EQ(told("[[600,300,700,60]]"), "4");
    ASSERT_TRUE(eventually([&] { return set_told().back() == "4"; }));
    EXPECT_EQ(overlay_window->shape(), (std::vector<shell::Rect>{{600, 300, 700, 60}}));
}

}  // namespace
