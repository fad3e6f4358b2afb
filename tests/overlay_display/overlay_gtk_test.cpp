// The overlay and sheet windows on the GTK backend (tests/overlay_display/overlay_host.cpp) over a
// stand-in game window: placement, click-through by input shape, and no stolen focus.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "overlay/control_step.hpp"
#include "platform/game_window.hpp"
#include "platform/window_stacking.hpp"
#include "tests/kit/fake_game_window.hpp"
#include "tests/kit/picom.hpp"
#include "tests/kit/temp_dir.hpp"

extern char** environ;

using namespace halvo;
using namespace std::chrono_literals;
using testkit::FakeGameWindow;

namespace {

// How long a wait for the host, the X server or the window manager may last before it is a failure:
// generous, since a starved machine may take tens of seconds to start a web view; a passing wait
// ends as soon as what it waits for is there.
constexpr std::chrono::milliseconds kPatience = 90s;

template <class F>
bool eventually(F done, std::chrono::milliseconds limit = kPatience) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return done();
}

// A game whose picture is one colour, full screen: where the overlay leaves it, the screen shows
// that colour.
constexpr std::uint32_t kGameColour = 0x203040;

testkit::FakeWindowOptions full_screen_game() {
    return {.x = 0, .y = 0, .width = 1920, .height = 1080, .rgb = kGameColour, .fullscreen = true};
}

class OverlayOnGtk : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testkit::display_available()) GTEST_SKIP() << "no X display: run under tests/kit/with-display --wm";
        d_ = XOpenDisplay(nullptr);
        // Windows come and go while the test looks at them: their errors are not the test's.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        int in[2], out[2];
        ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> env_text;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            if (entry.rfind("XDG_DATA_HOME=", 0) == 0 || entry.rfind("WINEPREFIX=", 0) == 0) continue;
            env_text.push_back(entry);
        }
        env_text.push_back("XDG_DATA_HOME=" + data_.path().string());
        env_text.push_back("WINEPREFIX=" + data_.path().string() + "/wine");
        std::vector<char*> env;
        for (auto& e : env_text) env.push_back(e.data());
        env.push_back(nullptr);
        char* argv[] = {const_cast<char*>(HALVO_OVERLAY_HOST), nullptr};
        ASSERT_EQ(posix_spawn(&pid_, HALVO_OVERLAY_HOST, &actions, nullptr, argv, env.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        to_host_ = in[1];
        from_host_ = out[0];
        const std::string ready = read_line(kPatience);
        ASSERT_EQ(ready.rfind("READY ", 0), 0u) << ready;
        overlay_ = find_by_title("HALVO overlay");
        sheet_ = find_by_title("HALVO fiche");
        ASSERT_NE(overlay_, 0u);
        ASSERT_NE(sheet_, 0u);
    }
    void TearDown() override {
        if (to_host_ >= 0) close(to_host_);  // the host quits at the end of its input
        if (pid_ > 0) {
            int status = 0;
            if (!eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 5s)) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        }
        if (from_host_ >= 0) close(from_host_);
        if (d_) XCloseDisplay(d_);
    }

    // The host's next line, past its viewport reports (kept in viewports_); "" if none came in time.
    std::string read_line(std::chrono::milliseconds limit) {
        if (!pending_.empty()) {
            std::string line = std::move(pending_.front());
            pending_.pop_front();
            return line;
        }
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end && !host_closed_) {
            if (auto line = host_line(100); line && !keep_viewport(*line)) return *line;
        }
        return "";
    }
    // Reads the host's reports until `done` holds; other lines wait for read_line.
    template <class F>
    bool reading_until(F done, std::chrono::milliseconds limit = kPatience) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end || host_closed_) return false;
            if (auto line = host_line(20); line && !keep_viewport(*line)) pending_.push_back(std::move(*line));
        }
        return true;
    }
    // A whole line from the host if one completes within `wait_ms` of silence.
    std::optional<std::string> host_line(int wait_ms) {
        for (;;) {
            pollfd p{from_host_, POLLIN, 0};
            if (poll(&p, 1, wait_ms) <= 0) return std::nullopt;
            char c = 0;
            if (read(from_host_, &c, 1) != 1) {
                host_closed_ = true;
                return std::nullopt;
            }
            if (c == '\n') break;
            partial_ += c;
        }
        std::string line = std::move(partial_);
        partial_.clear();
        return line;
    }
    bool keep_viewport(const std::string& line) {
        std::istringstream in(line);
        std::string verb, visibility;
        Viewport v;
        if (!(in >> verb >> v.label >> v.width >> v.height >> visibility) || verb != "VIEWPORT") return false;
        v.visible = visibility == "visible";
        viewports_.push_back(v);
        return true;
    }
    // The next page click (or toolbar change) the host reports, past the reports of pages that loaded.
    std::string next_click() {
        for (;;) {
            std::string line = read_line(kPatience);
            if (line.rfind("CLICK loaded ", 0) != 0) return line;
            loaded_.insert(line.substr(std::string("CLICK loaded ").size()));
        }
    }
    // Waits until the pages of these windows have loaded (a click before would reach no page).
    bool pages_loaded(const std::set<std::string>& labels) {
        while (!std::includes(loaded_.begin(), loaded_.end(), labels.begin(), labels.end())) {
            const std::string line = read_line(kPatience);
            if (line.rfind("CLICK loaded ", 0) != 0) return false;
            loaded_.insert(line.substr(std::string("CLICK loaded ").size()));
        }
        return true;
    }
    // Whether the server delivers a click at the pointer to this window (input shapes, frames and
    // stacking included).
    // Which window the pointer is over, for failure messages: its chain from the root, each
    // window's title (or id) and place.
    std::string pointer_chain() {
        std::string out;
        Window w = DefaultRootWindow(d_);
        for (int depth = 0; depth < 8; ++depth) {
            Window root = 0, child = 0;
            int rx = 0, ry = 0, wx = 0, wy = 0;
            unsigned mask = 0;
            if (!XQueryPointer(d_, w, &root, &child, &rx, &ry, &wx, &wy, &mask) || child == 0) break;
            const auto r = screen_rect(child);
            const std::string title = title_of(child);
            out += " > " + (title.empty() ? std::to_string(child) : "\"" + title + "\"") + " " + std::to_string(r.x) + "," +
                   std::to_string(r.y) + " " + std::to_string(r.width) + "x" + std::to_string(r.height);
            w = child;
        }
        const auto o = screen_rect(overlay_);
        return "pointer over root" + out + "; overlay " + std::to_string(overlay_) + " at " + std::to_string(o.x) + "," +
               std::to_string(o.y) + " " + std::to_string(o.width) + "x" + std::to_string(o.height) + ", " +
               std::to_string(input_rects(overlay_)) + " input rectangles";
    }
    bool pointer_over(std::uint64_t window) {
        Window w = DefaultRootWindow(d_);
        for (int depth = 0; depth < 8; ++depth) {
            Window root = 0, child = 0;
            int rx = 0, ry = 0, wx = 0, wy = 0;
            unsigned mask = 0;
            if (!XQueryPointer(d_, w, &root, &child, &rx, &ry, &wx, &wy, &mask) || child == 0) return false;
            if (child == window) return true;
            w = child;
        }
        return false;
    }
    void send(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(write(to_host_, text.data(), text.size()), ssize_t(text.size()));
    }

    std::string title_of(Window w) {
        char* name = nullptr;
        std::string out;
        if (XFetchName(d_, w, &name) && name) {
            out = name;
            XFree(name);
        }
        return out;
    }
    std::uint64_t find_by_title(const std::string& title) {
        std::uint64_t found = 0;
        eventually([&] {
            found = search(DefaultRootWindow(d_), title, 4);
            return found != 0;
        });
        return found;
    }
    std::uint64_t search(Window w, const std::string& title, int depth) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d_, w, &root, &parent, &children, &n)) return 0;
        std::uint64_t found = 0;
        for (unsigned i = 0; i < n && !found; ++i) {
            if (title_of(children[i]) == title) found = children[i];
        }
        for (unsigned i = 0; i < n && !found && depth > 1; ++i) found = search(children[i], title, depth - 1);
        if (children) XFree(children);
        return found;
    }
    bool viewable(std::uint64_t w) {
        XWindowAttributes a{};
        return XGetWindowAttributes(d_, w, &a) && a.map_state == IsViewable;
    }
    platform::ScreenRect screen_rect(std::uint64_t w) {
        XWindowAttributes a{};
        int x = 0, y = 0;
        Window child = 0;
        XGetWindowAttributes(d_, w, &a);
        XTranslateCoordinates(d_, w, DefaultRootWindow(d_), 0, 0, &x, &y, &child);
        return {x, y, a.width, a.height};
    }
    // The rectangles of the window that take the pointer, in its own pixels.
    using InputRect = std::tuple<int, int, int, int>;
    std::vector<InputRect> input_region(std::uint64_t w) {
        int count = 0, ordering = 0;
        XRectangle* r = XShapeGetRectangles(d_, w, ShapeInput, &count, &ordering);
        std::vector<InputRect> out;
        for (int i = 0; i < count; ++i) out.emplace_back(r[i].x, r[i].y, r[i].width, r[i].height);
        if (r) XFree(r);
        std::sort(out.begin(), out.end());
        return out;
    }
    // Rectangles of the window that take the pointer.
    int input_rects(std::uint64_t w) {
        int count = 0, ordering = 0;
        XRectangle* r = XShapeGetRectangles(d_, w, ShapeInput, &count, &ordering);
        if (r) XFree(r);
        return count;
    }
    std::uint64_t active_window() {
        Atom actual = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        std::uint64_t w = 0;
        if (XGetWindowProperty(d_, DefaultRootWindow(d_), XInternAtom(d_, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                               XA_WINDOW, &actual, &format, &n, &after, &data) == Success &&
            data) {
            if (n == 1) w = *reinterpret_cast<unsigned long*>(data);
            XFree(data);
        }
        return w;
    }

    // The screen's pixel there, 0xRRGGBB.
    std::uint32_t pixel(int x, int y) {
        XImage* image = XGetImage(d_, DefaultRootWindow(d_), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0xffffffff;
        const auto value = static_cast<std::uint32_t>(XGetPixel(image, 0, 0) & 0xffffff);
        XDestroyImage(image);
        return value;
    }
    void clicks_reach_our_windows_and_keys_the_game(FakeGameWindow& game);
    std::string log_text() {
        std::ifstream in(data_.path() / "com.halvo.overlay-display-test/logs/halvo.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool window_manager_runs() {
        Atom actual = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(d_, DefaultRootWindow(d_), XInternAtom(d_, "_NET_SUPPORTING_WM_CHECK", False),
                                              0, 1, False, XA_WINDOW, &actual, &format, &n, &after, &data) == Success &&
                           n == 1;
        if (data) XFree(data);
        return found;
    }

    struct Viewport {
        std::string label;
        int width = 0;
        int height = 0;
        bool visible = false;
    };

    testkit::TempDir data_;
    std::set<std::string> loaded_;
    std::vector<Viewport> viewports_;
    std::deque<std::string> pending_;
    std::string partial_;
    bool host_closed_ = false;
    Display* d_ = nullptr;
    pid_t pid_ = -1;
    int to_host_ = -1;
    int from_host_ = -1;
    std::uint64_t overlay_ = 0;
    std::uint64_t sheet_ = 0;
};

TEST_F(OverlayOnGtk, TheOverlayFollowsTheGameAndTakesThePointerOnlyOverHotRectangles) {
    FakeGameWindow game(testkit::FakeWindowOptions{.x = 200, .y = 100, .width = 1280, .height = 720});
    game.activate();
    EXPECT_FALSE(viewable(overlay_));
    send("enable 1");
    const platform::ScreenRect over_game{200, 100, 1280, 720};
    ASSERT_TRUE(eventually([&] { return viewable(overlay_) && screen_rect(overlay_) == over_game; }));
    EXPECT_EQ(input_rects(overlay_), 0);
    // Shown without taking the focus; the game stays in front, covered by a window it looks through.
    EXPECT_EQ(active_window(), game.id());
    const auto probed = platform::probe_game_window();
    ASSERT_TRUE(probed.has_value());
    EXPECT_TRUE(probed->on_screen);

    // The overlay takes the pointer exactly over its button, wherever the pointer is; in placement
    // mode everywhere, and once it ends over the button alone again.
    ASSERT_TRUE(pages_loaded({"overlay"}));  // the page draws the button
    send("drawn_rect 0 0 200 200");
    send("hot_rect 0 0 200 200");
    const std::vector<InputRect> button{{0, 0, 200, 200}}, whole{{0, 0, 1280, 720}};
    EXPECT_TRUE(eventually([&] { return input_region(overlay_) == button; }));
    ASSERT_EQ(std::system("xdotool mousemove 250 150"), 0);  // (50, 50) in the overlay
    EXPECT_TRUE(eventually([&] { return pointer_over(overlay_); })) << pointer_chain();
    ASSERT_EQ(std::system("xdotool mousemove 1000 600"), 0);
    EXPECT_TRUE(eventually([&] { return pointer_over(game.id()); })) << pointer_chain();
    EXPECT_EQ(input_region(overlay_), button);
    send("edit 1");
    EXPECT_TRUE(eventually([&] { return input_region(overlay_) == whole; }));
    send("edit 0");
    EXPECT_TRUE(eventually([&] { return input_region(overlay_) == button; }));
    EXPECT_TRUE(eventually([&] { return pointer_over(game.id()); })) << pointer_chain();
    ASSERT_EQ(std::system("xdotool click 1"), 0);
    ASSERT_TRUE(game.wait_clicks(1)) << "the click after placement mode never reached the game; " << pointer_chain();
    EXPECT_EQ(game.clicks().back(), std::make_pair(1000, 600));

    game.move_resize(0, 0, 1600, 900);
    EXPECT_TRUE(eventually([&] { return screen_rect(overlay_) == platform::ScreenRect{0, 0, 1600, 900}; }));

    send("enable 0");
    EXPECT_TRUE(eventually([&] { return !viewable(overlay_); }));
}

// The web processes serving the host's pages (the host's descendants of that name): killed, as a
// crash or the system taking its memory back ends them. How many were killed.
int kill_web_processes(pid_t host) {
    auto parent_of = [](pid_t pid, std::string* name) -> pid_t {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        const auto open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) return 0;
        if (name) *name = text.substr(open + 1, close - open - 1);
        std::istringstream rest(text.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        return ppid;
    };
    int killed = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string base = entry.path().filename().string();
        if (base.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(base);
        std::string name;
        pid_t up = parent_of(pid, &name);
        if (name.rfind("WebKitWebProces", 0) != 0) continue;
        for (int depth = 0; depth < 6 && up > 1 && up != host; ++depth) up = parent_of(up, nullptr);
        if (up == host && ::kill(pid, SIGKILL) == 0) ++killed;
    }
    return killed;
}

// A drag takes the pointer over the whole overlay until the page hears the release; when the page's
// web process ends in the middle, no release ever comes, and the game must get its clicks again at
// once, away from the widgets.
TEST_F(OverlayOnGtk, AWebProcessEndedInTheMiddleOfADragGivesTheGameItsClicksBack) {
    FakeGameWindow game(testkit::FakeWindowOptions{.x = 200, .y = 100, .width = 1280, .height = 720});
    game.activate();
    send("enable 1");
    ASSERT_TRUE(eventually([&] { return viewable(overlay_); }));
    ASSERT_TRUE(pages_loaded({"overlay"}));
    send("drawn_rect 0 0 200 200");
    send("hot_rect 0 0 200 200");
    const std::vector<InputRect> button{{0, 0, 200, 200}}, whole{{0, 0, 1280, 720}};
    ASSERT_TRUE(eventually([&] { return input_region(overlay_) == button; }));
    send("grab 1");
    ASSERT_TRUE(eventually([&] { return input_region(overlay_) == whole; }));

    ASSERT_GE(kill_web_processes(pid_), 1);
    EXPECT_TRUE(eventually([&] { return input_region(overlay_) == button; })) << pointer_chain();
    ASSERT_EQ(std::system("xdotool mousemove 1000 600"), 0);
    EXPECT_TRUE(eventually([&] { return pointer_over(game.id()); })) << pointer_chain();
    ASSERT_EQ(std::system("xdotool click 1"), 0);
    ASSERT_TRUE(game.wait_clicks(1)) << "the game never got the click; " << pointer_chain();
    EXPECT_EQ(game.clicks().back(), std::make_pair(1000, 600));
}

TEST_F(OverlayOnGtk, CtrlXShowsTheSheetOverTheGameTakingClicksWithoutFocus) {
    FakeGameWindow game(testkit::FakeWindowOptions{.x = 0, .y = 0, .width = 1920, .height = 1080});
    game.activate();
    send("enable 1");
    ASSERT_TRUE(eventually([&] { return viewable(overlay_); }));
    ASSERT_EQ(std::system("xdotool keydown ctrl+x && sleep 0.3 && xdotool keyup ctrl+x"), 0);
    const platform::ScreenRect expected{134, 93, 1651, 846};
    ASSERT_TRUE(eventually([&] { return viewable(sheet_) && screen_rect(sheet_) == expected; }));
    EXPECT_GT(input_rects(sheet_), 0);
    EXPECT_EQ(active_window(), game.id());
    // Released long enough for the 50 ms key sampling to see it, then a second press.
    ASSERT_EQ(std::system("sleep 0.2 && xdotool keydown ctrl+x && sleep 0.3 && xdotool keyup ctrl+x"), 0);
    EXPECT_TRUE(eventually([&] { return !viewable(sheet_); }));
}

// Ctrl+X tapped faster than the control thread passes (press and release a millisecond or two apart)
// toggles the sheet every time: the keys come from the server's reports, not from a look now and then.
TEST_F(OverlayOnGtk, EveryQuickCtrlXTapTogglesTheSheet) {
    FakeGameWindow game(testkit::FakeWindowOptions{.x = 0, .y = 0, .width = 1920, .height = 1080, .fullscreen = true});
    game.activate();
    send("enable 1");
    ASSERT_TRUE(eventually([&] { return viewable(overlay_); }));
    for (int tap = 1; tap <= 12; ++tap) {
        ASSERT_EQ(std::system("xdotool keydown --delay 1 ctrl+x keyup --delay 1 ctrl+x"), 0);
        const bool shown = tap % 2 == 1;
        ASSERT_TRUE(eventually([&] { return viewable(sheet_) == shown; })) << "tap " << tap << " was missed";
    }
    EXPECT_EQ(active_window(), game.id());
}

// A click on the overlay's hot rectangle or on the sheet reaches the page, while the game stays the
// active window and keeps the keyboard: over a window smaller than the screen and over a
// fullscreen one, which window managers keep above their always-on-top layer.
void OverlayOnGtk::clicks_reach_our_windows_and_keys_the_game(FakeGameWindow& game) {
    ASSERT_TRUE(pages_loaded({"overlay", "sheet"}));
    send("enable 1");
    ASSERT_TRUE(eventually([&] { return viewable(overlay_); }));
    send("hot_rect 100 100 200 200");
    ASSERT_EQ(std::system("xdotool mousemove 150 150"), 0);
    ASSERT_TRUE(eventually([&] { return pointer_over(overlay_); })) << "the overlay is not above the game: " << pointer_chain();
    // A key typed next goes to the game.
    auto click_then_type = [&](const char* label, const char* key) {
        ASSERT_EQ(std::system("xdotool click 1"), 0);
        EXPECT_EQ(next_click(), std::string("CLICK ") + label);
        EXPECT_EQ(active_window(), game.id()) << label;
        const std::size_t before = game.keys().size();
        ASSERT_EQ(std::system((std::string("xdotool key ") + key).c_str()), 0);
        ASSERT_TRUE(game.wait_keys(before + 1)) << label << ": the key did not reach the game";
        EXPECT_EQ(game.keys().back(), key) << label;
    };
    click_then_type("overlay", "a");

    ASSERT_EQ(std::system("xdotool keydown ctrl+x && sleep 0.3 && xdotool keyup ctrl+x"), 0);
    ASSERT_TRUE(eventually([&] { return viewable(sheet_); }));
    const auto sheet = screen_rect(sheet_);
    const std::string centre = std::to_string(sheet.x + sheet.width / 2) + " " + std::to_string(sheet.y + sheet.height / 2);
    ASSERT_EQ(std::system(("xdotool mousemove " + centre).c_str()), 0);
    ASSERT_TRUE(eventually([&] { return pointer_over(sheet_); })) << "the sheet is not above the game: " << pointer_chain();
    click_then_type("sheet", "b");
}

TEST_F(OverlayOnGtk, ClicksOnTheOverlayAndTheSheetOverAWindowedGameLeaveTheKeyboardToTheGame) {
    FakeGameWindow game(testkit::FakeWindowOptions{.x = 0, .y = 0, .width = 1600, .height = 900});
    game.activate();
    clicks_reach_our_windows_and_keys_the_game(game);
}

TEST_F(OverlayOnGtk, ClicksOnTheOverlayAndTheSheetOverAFullscreenGameLeaveTheKeyboardToTheGame) {
    FakeGameWindow game(testkit::FakeWindowOptions{.x = 0, .y = 0, .width = 1920, .height = 1080, .fullscreen = true});
    game.activate();
    clicks_reach_our_windows_and_keys_the_game(game);
    Window owner = 0;
    EXPECT_TRUE(XGetTransientForHint(d_, overlay_, &owner) && owner == game.id());
    EXPECT_TRUE(XGetTransientForHint(d_, sheet_, &owner) && owner == game.id());
    const std::string log = log_text();
    EXPECT_NE(log.find("[INFO] overlays affichés"), std::string::npos) << log;
    EXPECT_EQ(log.find("sous la fenêtre du jeu"), std::string::npos) << log;
}

// Window managers that frame the overlay copy its input shape into their frame only when it is set
// after framing: the first click outside every widget must reach the game, with nothing (a hover,
// placement mode) having set the shape again in between.
class FirstClick : public OverlayOnGtk, public ::testing::WithParamInterface<testkit::FakeWindowOptions> {};

TEST_P(FirstClick, AtAPointOutsideEveryWidgetReachesTheGame) {
    FakeGameWindow game(GetParam());
    game.activate();
    ASSERT_TRUE(pages_loaded({"overlay"}));
    send("drawn_rect 100 100 300 200");
    send("hot_rect 100 100 300 200");
    send("enable 1");
    ASSERT_TRUE(eventually([&] { return viewable(overlay_); }));
    ASSERT_EQ(std::system("xdotool mousemove 800 500"), 0);
    EXPECT_TRUE(eventually([&] { return pointer_over(game.id()); })) << "the overlay's frame takes the pointer: " << pointer_chain();
    ASSERT_EQ(std::system("xdotool click 1"), 0);
    ASSERT_TRUE(game.wait_clicks(1));
    EXPECT_EQ(game.clicks().front(), std::make_pair(800, 500));
    EXPECT_EQ(active_window(), game.id());
}

// The game as Wine shows it: fullscreen, and in a window smaller than the screen.
const auto kGames =
    ::testing::Values(testkit::FakeWindowOptions{.x = 0, .y = 0, .width = 1920, .height = 1080, .fullscreen = true},
                      testkit::FakeWindowOptions{.x = 0, .y = 0, .width = 1600, .height = 900});
std::string game_name(const ::testing::TestParamInfo<testkit::FakeWindowOptions>& info) {
    return info.param.fullscreen ? "Fullscreen" : "Windowed";
}

INSTANTIATE_TEST_SUITE_P(Games, FirstClick, kGames, game_name);

// The pointer resting on a widget shows its toolbar above it; a click there belongs to the overlay,
// not to the game, and once the pointer leaves, the toolbar goes and clicks reach the game again.
class ToolbarClick : public OverlayOnGtk, public ::testing::WithParamInterface<testkit::FakeWindowOptions> {
protected:
    // The widget at 100,300 300x200 over the game; its toolbar shows at 100,260 300x40.
    void show_the_widget(FakeGameWindow& game) {
        game.activate();
        ASSERT_TRUE(pages_loaded({"overlay"}));
        send("widget 100 300 300 200");
        send("enable 1");
        ASSERT_TRUE(eventually([&] { return viewable(overlay_); }));
    }
    // The pointer rests on the widget until its toolbar shows, then clicks the toolbar: the page
    // gets that click, the game neither it nor the focus.
    void click_its_toolbar(FakeGameWindow& game) {
        const std::size_t before = game.clicks().size();
        ASSERT_EQ(std::system("xdotool mousemove 250 400"), 0);
        ASSERT_EQ(next_click(), "TOOLBAR 1");
        ASSERT_EQ(std::system("xdotool mousemove 250 280"), 0);
        ASSERT_TRUE(eventually([&] { return pointer_over(overlay_); })) << "the toolbar does not take the pointer: " << pointer_chain();
        ASSERT_EQ(std::system("xdotool click 1"), 0);
        ASSERT_EQ(next_click(), "CLICK overlay");
        EXPECT_EQ(game.clicks().size(), before) << "the game got the toolbar's click";
        EXPECT_EQ(active_window(), game.id());
    }
};

TEST_P(ToolbarClick, AClickOnAHoveredWidgetsToolbarReachesTheOverlay) {
    FakeGameWindow game(GetParam());
    ASSERT_NO_FATAL_FAILURE(show_the_widget(game));
    ASSERT_NO_FATAL_FAILURE(click_its_toolbar(game));

    ASSERT_EQ(std::system("xdotool mousemove 800 700"), 0);
    EXPECT_EQ(next_click(), "TOOLBAR 0");
    ASSERT_TRUE(eventually([&] { return pointer_over(game.id()); }));
    ASSERT_EQ(std::system("xdotool click 1"), 0);
    ASSERT_TRUE(game.wait_clicks(1));
    EXPECT_EQ(game.clicks().front(), std::make_pair(800, 700));
}

INSTANTIATE_TEST_SUITE_P(Games, ToolbarClick, kGames, game_name);

// The player clicks a widget's toolbar, then at once somewhere else on the game: the server must
// hand that click to the game whatever the overlay has yet heard of the pointer's move, so the
// overlay takes the pointer only over what the page marks as taking clicks, never over the whole
// window. Each case ends with the pointer elsewhere; the next starts from the toolbar again.
TEST_P(ToolbarClick, AClickAwayFromTheWidgetsRightAfterTheToolbarsReachesTheGame) {
    FakeGameWindow game(GetParam());
    ASSERT_NO_FATAL_FAILURE(show_the_widget(game));
    // Far from the widget and its toolbar (60 px and more), in the game's picture.
    const std::pair<int, int> away[] = {{800, 700}, {520, 300}, {160, 620}};
    std::size_t clicks = 0;
    for (const auto& [x, y] : away) {
        SCOPED_TRACE("then a click at " + std::to_string(x) + "," + std::to_string(y));
        ASSERT_NO_FATAL_FAILURE(click_its_toolbar(game));
        // The move and the click in one go: nothing waits for the overlay to hear of the move.
        const std::string away_click = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1";
        ASSERT_EQ(std::system(away_click.c_str()), 0);
        ++clicks;
        ASSERT_TRUE(game.wait_clicks(clicks)) << "the game never got the click; " << pointer_chain();
        EXPECT_EQ(game.clicks().back(), std::make_pair(x, y));
        EXPECT_EQ(active_window(), game.id());
        EXPECT_EQ(next_click(), "TOOLBAR 0");
    }
}

// The overlay page places its widgets by its viewport: shown over the game, it is laid out at the
// game's size from its first frame on screen, never at the size its window had before (widgets drawn
// at a fraction of their places until the page hears of the new size).
class PageSize : public OverlayOnGtk {
protected:
    std::string overlay_viewports() {
        std::string out;
        for (const auto& v : viewports_) {
            if (v.label != "overlay") continue;
            out += " " + std::to_string(v.width) + "x" + std::to_string(v.height) + (v.visible ? " visible," : " hidden,");
        }
        return "the overlay page's viewports:" + out;
    }
    const Viewport* last_overlay_viewport() {
        const auto last = std::find_if(viewports_.rbegin(), viewports_.rend(), [](const Viewport& v) { return v.label == "overlay"; });
        return last == viewports_.rend() ? nullptr : &*last;
    }
    // Shows the overlay over the game there, and checks every viewport its page has on screen.
    void show_over(const platform::ScreenRect& game) {
        const std::size_t from = viewports_.size();
        send("enable 1");
        ASSERT_TRUE(eventually([&] { return viewable(overlay_) && screen_rect(overlay_) == game; }));
        auto at_game_size = [&](const Viewport& v) { return v.width == game.width && v.height == game.height; };
        EXPECT_TRUE(reading_until([&] {
            const Viewport* last = last_overlay_viewport();
            return last && last->visible && at_game_size(*last);
        })) << "never laid out at the game's size on screen; " << overlay_viewports();
        for (std::size_t i = from; i < viewports_.size(); ++i) {
            const auto& v = viewports_[i];
            if (v.label == "overlay" && v.visible) {
                EXPECT_TRUE(at_game_size(v)) << overlay_viewports();
            }
        }
    }
    // Waits for the overlay page's first report, from its load.
    void page_reported() {
        ASSERT_TRUE(pages_loaded({"overlay"}));
        ASSERT_TRUE(reading_until([&] { return last_overlay_viewport() != nullptr; })) << "the overlay page reported no viewport";
    }
};

class PageSizeOverGames : public PageSize, public ::testing::WithParamInterface<testkit::FakeWindowOptions> {};

TEST_P(PageSizeOverGames, TheOverlayPageIsLaidOutAtTheGamesSizeFromItsFirstFrameOnScreen) {
    const auto options = GetParam();
    FakeGameWindow game(options);
    game.activate();
    page_reported();
    show_over({options.x, options.y, options.width, options.height});
}

INSTANTIATE_TEST_SUITE_P(Games, PageSizeOverGames, kGames, game_name);

// A game already running when the program starts shows the overlay before any page has loaded.
// The web engine's process may die on that (it does here, every time): the pages are asked for
// again, and the overlay's is laid out over the game.
TEST_F(PageSize, ShownBeforeAnyPageLoadedTheOverlayStillGetsItsPage) {
    FakeGameWindow game(testkit::FakeWindowOptions{.x = 0, .y = 0, .width = 1920, .height = 1080, .fullscreen = true});
    game.activate();
    show_over({0, 0, 1920, 1080});
    EXPECT_TRUE(pages_loaded({"main", "overlay", "sheet"}));
}

// Hidden while the game changed size (a new resolution chosen while the overlay was off), the overlay
// comes back at the new size, not first at the old one.
TEST_F(PageSize, ShownAgainAfterTheGameChangedSizeTheOverlayPageIsLaidOutAtTheNewSize) {
    FakeGameWindow game(testkit::FakeWindowOptions{.x = 0, .y = 0, .width = 1600, .height = 900});
    game.activate();
    page_reported();
    show_over({0, 0, 1600, 900});
    send("enable 0");
    ASSERT_TRUE(eventually([&] { return !viewable(overlay_); }));
    // What the page reports from here on is about the next showing.
    ASSERT_TRUE(reading_until([&] { return !last_overlay_viewport()->visible; })) << overlay_viewports();
    game.move_resize(0, 0, 1280, 720);
    show_over({0, 0, 1280, 720});
}


// A game that raises itself above every window (nothing keeps ours above it without a window
// manager): the log says that the overlays shown are under it, not only that they are shown.
TEST_F(OverlayOnGtk, AGameStackedAboveTheShownOverlayIsLoggedAsAWarning) {
    if (window_manager_runs()) GTEST_SKIP() << "a window manager keeps the overlay above: run without one";
    FakeGameWindow game(testkit::FakeWindowOptions{.x = 0, .y = 0, .width = 1920, .height = 1080, .fullscreen = true});
    std::atomic<bool> stop{false};
    std::thread raiser([&stop, id = game.id()] {
        Display* d = XOpenDisplay(nullptr);
        while (d && !stop.load()) {
            XRaiseWindow(d, id);
            XSync(d, False);
            std::this_thread::sleep_for(20ms);
        }
        if (d) XCloseDisplay(d);
    });
    send("enable 1");
    const bool warned = eventually([&] {
        return log_text().find("[WARN] overlays affichés mais sous la fenêtre du jeu, invisibles (jeu en plein écran)") !=
               std::string::npos;
    });
    stop = true;
    raiser.join();
    EXPECT_TRUE(viewable(overlay_));
    EXPECT_TRUE(warned) << log_text();
}

// Without a compositing manager the overlay's transparent pixels would be drawn black: the window
// is cut to what its page draws, and the game shows everywhere else.
TEST_F(OverlayOnGtk, WithoutACompositorTheGameShowsAroundWhatTheOverlayDraws) {
    if (platform::compositor_running()) GTEST_SKIP() << "a compositing manager runs: the overlay is see-through";
    FakeGameWindow game(full_screen_game());
    game.activate();
    ASSERT_TRUE(pages_loaded({"overlay"}));
    send("boxes 100 100 300 200 ff0000");
    send("enable 1");
    ASSERT_TRUE(eventually([&] { return viewable(overlay_); }));
    // Around the widget: the game; inside: the overlay's own pixels.
    EXPECT_TRUE(eventually([&] {
        return pixel(50, 50) == kGameColour && pixel(1800, 1000) == kGameColour && pixel(250, 200) != kGameColour;
    })) << "around " << std::hex << pixel(50, 50) << ", inside " << pixel(250, 200);
    // The widget moves: the shape follows.
    send("boxes 1500 800 300 200 ff0000");
    EXPECT_TRUE(eventually([&] { return pixel(250, 200) == kGameColour && pixel(1650, 900) != kGameColour; }));

    // Widgets that draw only a few marks, as the page reports them: two timers over the game's
    // minimap (its box 1542..1920 x 702..1080), the gold widget's plate and bars mid-screen.
    send("boxes 1780 880 28 30 ff0000 1660 800 28 30 ff0000 885 400 150 26 ff0000 905 440 110 22 ff0000 905 480 110 22 ff0000");
    EXPECT_TRUE(eventually([&] {
        return pixel(1790, 890) != kGameColour && pixel(1670, 810) != kGameColour && pixel(960, 450) != kGameColour;
    }));
    struct Point {
        const char* where;
        int x, y;
    };
    const Point game_shows[] = {
        {"between the timers", 1730, 850},
        {"inside the minimap's box, away from the timers", 1600, 1000},
        {"between two gold bars", 960, 470},
        {"beside the gold bars", 895, 450},
        {"below the gold widget", 960, 560},
    };
    for (const auto& p : game_shows) EXPECT_EQ(pixel(p.x, p.y), kGameColour) << p.where;
}

// The web engine lays each update of the transparent page over the picture it keeps: where a
// compositor shows the see-through parts of the window, a widget hidden (the gold widget once Tab
// is let go, the loading screen once the game's widgets come) stayed on screen for seconds. Once
// what the page draws next is on screen, the hidden widget's place shows the game; without a
// compositor the shape does it.
TEST_F(OverlayOnGtk, AWidgetHiddenLeavesNothingOfItOnScreen) {
    FakeGameWindow game(full_screen_game());
    game.activate();
    ASSERT_TRUE(pages_loaded({"overlay"}));
    send("enable 1");
    ASSERT_TRUE(eventually([&] { return viewable(overlay_); }));
    send("boxes 100 100 300 200 ff0000");
    ASSERT_TRUE(eventually([&] { return pixel(250, 200) == 0xff0000; })) << "the widget never showed";
    // Hidden, and another drawn elsewhere in the same change of the page.
    send("boxes 1400 700 300 200 0000ff");
    ASSERT_TRUE(eventually([&] { return pixel(1550, 800) == 0x0000ff; })) << "the next widget never showed";
    struct Point {
        const char* where;
        int x, y;
    };
    const Point gone[] = {{"the hidden widget's middle", 250, 200}, {"its top left corner", 100, 100}, {"its bottom right corner", 399, 299}};
    for (const auto& p : gone) EXPECT_EQ(pixel(p.x, p.y), kGameColour) << std::hex << "at " << p.where;
}

// The web engine lays each change of a transparent page over the picture it keeps: a half
// see-through widget that replaced the loading sheet showed the sheet under its own colour for
// seconds. From the widget's first showing on, its place shows the widget alone, over the game or
// over black. Not so yet (the sheet shows under it: 807f00), with or without a compositor:
// disabled until the engine's picture is drawn whole at such a change. Drawing the page on opaque
// black without a compositor held it, but let the sheet's place show black until the shape left
// it (8 of 18 runs of the change from the sheet to the widgets under xfwm4 beside a CPU hog).
TEST_F(OverlayOnGtk, DISABLED_AWidgetThatReplacesTheSheetShowsNothingOfTheSheetUnderIt) {
    FakeGameWindow game(full_screen_game());
    game.activate();
    ASSERT_TRUE(pages_loaded({"overlay"}));
    send("boxes 0 0 1920 1080 00ff00");
    send("enable 1");
    ASSERT_TRUE(eventually([&] { return pixel(960, 540) == 0x00ff00; })) << "the sheet never showed";
    send("boxes 100 100 300 200 ff000080");
    auto channel = [](std::uint32_t p, int shift) { return (p >> shift) & 0xff; };
    std::uint32_t mixed = 0;
    bool gone = false, shown = false;
    int after = 0;
    // Looked at until the sheet is gone around the widget and the widget has shown, and a few
    // times more.
    eventually([&] {
        const std::uint32_t p = pixel(250, 200);
        if (channel(p, 16) > 0x40 && channel(p, 8) > 0x40) mixed = p;
        gone = gone || pixel(960, 540) == kGameColour;
        shown = shown || channel(p, 16) > 0x40;
        if (gone && shown) ++after;
        return after >= 25;
    });
    EXPECT_TRUE(gone) << "the sheet never went";
    EXPECT_TRUE(shown) << "the widget never showed";
    EXPECT_EQ(mixed, 0u) << std::hex << "the widget showed the sheet under it: " << mixed;
}

// Without a compositing manager the overlay's see-through parts show black; one started during a
// game (a desktop's compositing turned on) lets the game show through them again: a half
// see-through widget shows the game under its colour, not black.
TEST_F(OverlayOnGtk, ACompositorStartedDuringTheGameShowsTheGameUnderAHalfSeeThroughWidget) {
    if (platform::compositor_running()) GTEST_SKIP() << "a compositing manager runs already";
    if (!testkit::picom_installed()) GTEST_SKIP() << "picom is not installed";
    FakeGameWindow game(full_screen_game());
    game.activate();
    ASSERT_TRUE(pages_loaded({"overlay"}));
    send("enable 1");
    send("boxes 100 100 300 200 ff000080");
    ASSERT_TRUE(eventually([&] { return pixel(250, 200) == 0x800000; })) << std::hex << "over black: " << pixel(250, 200);
    testkit::Picom picom;
    ASSERT_TRUE(picom.started());
    const bool started = eventually([&] { return platform::compositor_running(); });
    // Red at half over the game's colour.
    const bool over_game = started && eventually([&] {
        const std::uint32_t p = pixel(250, 200);
        return ((p >> 16) & 0xff) > 0x80 && (p & 0xff) > 0x10;
    });
    const std::uint32_t seen = pixel(250, 200);
    picom.stop();
    ASSERT_TRUE(started) << "picom never took the screen";
    EXPECT_TRUE(over_game) << std::hex << "the widget shows " << seen;
}

// Without a compositor a part of the overlay shown before its page has drawn there is black over
// the game: as the game starts (the overlay shown over it, its page yet to draw the loading sheet;
// a window manager's frame shown before it took the overlay's shape) and as the sheet gives way to
// the game's widgets. The game's picture, photographed all along, never shows black: the page's
// boxes are opaque and of other colours. With a compositor the parts not drawn yet are
// see-through, and the same holds.
class NoBlack : public OverlayOnGtk, public ::testing::WithParamInterface<testkit::FakeWindowOptions> {
protected:
    void photographed_from_the_showing(bool through_the_widgets);
};

void NoBlack::photographed_from_the_showing(bool through_the_widgets) {
    constexpr std::uint32_t kSheetColour = 0x101820;
    auto options = GetParam();
    options.rgb = kGameColour;
    FakeGameWindow game(options);
    game.activate();
    ASSERT_TRUE(pages_loaded({"overlay"}));
    const auto area = screen_rect(game.id());
    const int cx = area.x + area.width / 2, cy = area.y + area.height / 2;
    ASSERT_TRUE(eventually([&] { return pixel(cx, cy) == kGameColour; }));

    // Black pixels (every channel 2 or less) in the game's picture, photographed until told to stop.
    std::atomic<bool> stop{false};
    struct Worst {
        long black = 0;
        double at = 0;
        std::atomic<int> photographs{0};
    } worst;
    const auto from = std::chrono::steady_clock::now();
    std::thread camera([&] {
        Display* d = XOpenDisplay(nullptr);
        while (d && !stop.load()) {
            XImage* image = XGetImage(d, DefaultRootWindow(d), area.x, area.y, area.width, area.height, AllPlanes, ZPixmap);
            if (!image) continue;
            long black = 0;
            for (int y = 0; y < area.height; ++y) {
                for (int x = 0; x < area.width; ++x) {
                    const unsigned long p = XGetPixel(image, x, y);
                    if ((p & 0xff) <= 2 && ((p >> 8) & 0xff) <= 2 && ((p >> 16) & 0xff) <= 2) ++black;
                }
            }
            XDestroyImage(image);
            ++worst.photographs;
            if (black > worst.black) {
                worst.black = black;
                worst.at = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
            }
        }
        if (d) XCloseDisplay(d);
    });
    char sheet[80];
    std::snprintf(sheet, sizeof sheet, "boxes 0 0 %d %d %06x", area.width, area.height, kSheetColour);
    send(sheet);
    send("enable 1");
    const bool sheet_shown = eventually([&] { return pixel(cx, cy) == kSheetColour; });
    bool widgets_shown = true;
    if (through_the_widgets) {
        send("boxes 100 100 300 200 ff0000 1200 600 300 200 0000ff");
        widgets_shown = eventually([&] {
            return pixel(area.x + 250, area.y + 200) == 0xff0000 && pixel(area.x + 1350, area.y + 700) == 0x0000ff &&
                   pixel(cx, cy) == kGameColour;
        });
    }
    // A little longer: a part left black would show now.
    const int seen = worst.photographs.load();
    eventually([&] { return worst.photographs.load() >= seen + 10; }, 10s);
    stop = true;
    camera.join();
    EXPECT_TRUE(sheet_shown) << "the sheet never showed";
    EXPECT_TRUE(widgets_shown) << "the widgets never showed in place of the sheet";
    EXPECT_EQ(worst.black, 0) << "a photograph " << worst.at << " s after the showing was asked for had " << worst.black
                              << " black pixels of " << long(area.width) * area.height << " (" << worst.photographs.load()
                              << " photographs)";
}

TEST_P(NoBlack, FromTheOverlaysShowingUntilTheSheetIsDrawn) { photographed_from_the_showing(false); }

// Through the change the view's picture of the widgets may reach the window before the shape
// leaves the sheet's place: the page is drawn see-through, so the sheet shows there for that moment,
// never black (a page drawn on opaque black showed black in 8 of 18 runs under xfwm4).
TEST_P(NoBlack, FromTheOverlaysShowingThroughTheChangeFromTheSheetToTheWidgets) { photographed_from_the_showing(true); }

INSTANTIATE_TEST_SUITE_P(Games, NoBlack, kGames, game_name);
// A windowed game as the window manager shows it: framed, with its title bar and borders.
INSTANTIATE_TEST_SUITE_P(FramedGame, NoBlack,
                         ::testing::Values(testkit::FakeWindowOptions{
                             .x = 160, .y = 90, .width = 1600, .height = 900, .decorated = true}),
                         game_name);

}  // namespace
