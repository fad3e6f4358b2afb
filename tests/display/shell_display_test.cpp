// The GTK backend end to end: halvo-shell-host (the program's start-up with test pages) runs under
// the private X server of tests/kit/with-display; each test starts its own instance with private
// folders and reads the page reports it prints.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/json.hpp"
#include "platform/game_window.hpp"
#include "record/clips/movie_length.hpp"
#include "tests/kit/fake_game_window.hpp"
#include "tests/kit/fake_league_client.hpp"
#include "tests/kit/fake_server.hpp"
#include "tests/kit/private_x_server.hpp"
#include "tests/kit/temp_dir.hpp"
#include "tests/kit/test_ca.hpp"
#include "tests/kit/update_package.hpp"
// Last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// How long a test waits for what must happen: on a loaded or two-core machine the program and its
// web engine take many times what they take on a quiet one. A wait for what must not happen
// stays short.
constexpr auto kPatience = std::chrono::milliseconds(180s);

// Open until kPatience has passed since it was made.
class Deadline {
public:
    bool open() const { return std::chrono::steady_clock::now() < end_; }

private:
    std::chrono::steady_clock::time_point end_ = std::chrono::steady_clock::now() + kPatience;
};

// Folders of one "user": a second start must find the first one's runtime folder.
struct UserFolders {
    halvo::testkit::TempDir root;
    UserFolders() { ::mkdir((root.path() / "run").c_str(), 0700); }
    std::vector<std::string> extra;
    std::vector<std::string> environment() const {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string s = *e;
            if (s.rfind("XDG_", 0) == 0 || s.rfind("HOME=", 0) == 0) continue;
            const std::string name = s.substr(0, s.find('=') + 1);
            if (std::any_of(extra.begin(), extra.end(), [&](const std::string& x) { return x.rfind(name, 0) == 0; })) continue;
            env.push_back(s);
        }
        env.push_back("XDG_RUNTIME_DIR=" + (root.path() / "run").string());
        env.push_back("XDG_DATA_HOME=" + (root.path() / "data").string());
        env.push_back("XDG_CONFIG_HOME=" + (root.path() / "config").string());
        env.push_back("HOME=" + root.path().string());
        const bool own_anchor = std::any_of(extra.begin(), extra.end(),
                                            [](const std::string& x) { return x.rfind("HALVO_LEAGUE_CA=", 0) == 0; });
        if (!own_anchor) env.push_back("HALVO_LEAGUE_CA=" HALVO_SOURCE_DIR "/resources/league-root-ca.pem");
        env.push_back("NO_AT_BRIDGE=1");
        env.insert(env.end(), extra.begin(), extra.end());
        return env;
    }
};

class Host {
public:
    // Runs halvo-shell-host, or another program of the tests driven the same way.
    Host(const UserFolders& user, std::vector<std::string> args, const char* program = HALVO_SHELL_HOST) {
        int in[2];
        int out[2];
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> argv_text{program};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argv_text) argv.push_back(a.data());
        argv.push_back(nullptr);
        auto env_text = user.environment();
        std::vector<char*> env;
        for (auto& e : env_text) env.push_back(e.data());
        env.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, program, &actions, nullptr, argv.data(), env.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        to_host_ = in[1];
        reader_ = std::thread([this, fd = out[0]] { read_lines(fd); });
    }

    ~Host() {
        // A start that failed left no process: a kill of pid 0 would end the test runner's whole
        // process group instead.
        if (!exit_code_ && pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait_exit(10s);
        }
        ::close(to_host_);
        reader_.join();
    }

    pid_t pid() const { return pid_; }

    void send(const std::string& line) {
        const std::string text = line + "\n";
        [[maybe_unused]] auto n = ::write(to_host_, text.data(), text.size());
    }

    // The first line so far or within the time that satisfies the test.
    std::optional<std::string> wait_line(const std::function<bool(const std::string&)>& test,
                                         std::chrono::milliseconds within = kPatience) {
        std::unique_lock lock(mutex_);
        std::optional<std::string> found;
        changed_.wait_for(lock, within, [&] {
            for (const auto& l : lines_) {
                if (test(l)) {
                    found = l;
                    return true;
                }
            }
            return closed_;
        });
        return found;
    }
    std::optional<std::string> wait_prefix(const std::string& prefix, std::chrono::milliseconds within = kPatience) {
        return wait_line([&](const std::string& l) { return l.rfind(prefix, 0) == 0; }, within);
    }
    // Whether `count` lines beginning with `prefix` come, counting those already there.
    bool wait_count(const std::string& prefix, std::size_t count, std::chrono::milliseconds within = kPatience) {
        std::unique_lock lock(mutex_);
        const auto enough = [&] {
            return std::count_if(lines_.begin(), lines_.end(),
                                 [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }) >= std::ptrdiff_t(count);
        };
        changed_.wait_for(lock, within, [&] { return enough() || closed_; });
        return enough();
    }
    std::size_t count(const std::string& prefix) {
        std::lock_guard lock(mutex_);
        return std::count_if(lines_.begin(), lines_.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }
    bool seen(const std::string& prefix) {
        std::lock_guard lock(mutex_);
        for (const auto& l : lines_) {
            if (l.rfind(prefix, 0) == 0) return true;
        }
        return false;
    }

    struct WindowState {
        bool visible = false;
        unsigned long xid = 0;
        int x = 0, y = 0, width = 0, height = 0;
    };
    std::map<std::string, WindowState> state() {
        {
            std::lock_guard lock(mutex_);
            std::erase_if(lines_, [](const std::string& l) { return l.rfind("STATE", 0) == 0; });
        }
        send("state");
        std::map<std::string, WindowState> windows;
        if (!wait_prefix("STATE end", kPatience)) return windows;
        std::lock_guard lock(mutex_);
        const std::regex re(R"(STATE (\w+) visible=(\d) xid=(\d+) bounds=(-?\d+),(-?\d+),(\d+),(\d+))");
        for (const auto& l : lines_) {
            std::smatch m;
            if (!std::regex_match(l, m, re)) continue;
            windows[m[1]] = WindowState{m[2] == "1", std::stoul(m[3]), std::stoi(m[4]), std::stoi(m[5]),
                                        std::stoi(m[6]), std::stoi(m[7])};
        }
        return windows;
    }
    // Polls until the main window's visibility is `visible`.
    bool main_becomes(bool visible, std::chrono::milliseconds within = kPatience) {
        const auto end = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < end) {
            const auto s = state();
            if (s.count("main") && s.at("main").visible == visible) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    std::string tray_texts() {
        {
            std::lock_guard lock(mutex_);
            std::erase_if(lines_, [](const std::string& l) { return l.rfind("TRAY", 0) == 0; });
        }
        send("tray_texts");
        return wait_prefix("TRAY ", kPatience).value_or("none");
    }

    // Whether the program counts its tray icon as shown by a host now.
    bool tray_shown() {
        {
            std::lock_guard lock(mutex_);
            std::erase_if(lines_, [](const std::string& l) { return l.rfind("TRAY_SHOWN", 0) == 0; });
        }
        send("tray_shown");
        return wait_prefix("TRAY_SHOWN ", kPatience) == std::optional<std::string>("TRAY_SHOWN 1");
    }

    std::optional<int> wait_exit(std::chrono::milliseconds within) {
        const auto end = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return exit_code_;
            }
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }

private:
    void read_lines(int fd) {
        std::string pending;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(n));
            std::size_t nl;
            while ((nl = pending.find('\n')) != std::string::npos) {
                std::lock_guard lock(mutex_);
                lines_.push_back(pending.substr(0, nl));
                pending.erase(0, nl + 1);
                changed_.notify_all();
            }
        }
        ::close(fd);
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }

    pid_t pid_ = 0;
    int to_host_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> lines_;
    bool closed_ = false;
    std::optional<int> exit_code_;
};

class ShellDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no X display: run under tests/kit/with-display";
    }
    UserFolders user;
};

constexpr std::uint32_t kPageColour = 0x12ab34;   // the test pages' background
constexpr std::uint32_t kPagesBackground = 0x0b0d10;  // the configuration's colour of the main window
constexpr std::uint32_t kThemeWindow = 0xf6f5f4;      // a GTK window the program has not coloured
constexpr std::uint32_t kThemeView = 0xffffff;        // a web view before any background is set

// One grab of the screen.
struct ScreenGrab {
    std::string data;
    int width = 0, height = 0, offset = 0;
    const unsigned char* pixels() const { return reinterpret_cast<const unsigned char*>(data.data() + offset + 1); }
};

ScreenGrab grab_screen() {
    ScreenGrab g;
    FILE* p = ::popen("import -window root -depth 8 ppm:-", "r");
    if (!p) return g;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) g.data.append(buffer, n);
    ::pclose(p);
    int maxval = 0;
    if (std::sscanf(g.data.c_str(), "P6 %d %d %d%n", &g.width, &g.height, &maxval, &g.offset) != 3 || maxval != 255 ||
        g.data.size() < static_cast<size_t>(g.offset + 1 + g.width * g.height * 3)) {
        return {};
    }
    return g;
}

// The share of the rectangle's pixels that have `colour`.
double colour_share(const ScreenGrab& g, const Host::WindowState& w, std::uint32_t colour) {
    long hits = 0, total = 0;
    for (int y = std::max(0, w.y); y < std::min(g.height, w.y + w.height); ++y) {
        for (int x = std::max(0, w.x); x < std::min(g.width, w.x + w.width); ++x) {
            const unsigned char* c = g.pixels() + (static_cast<size_t>(y) * g.width + x) * 3;
            hits += (c[0] == ((colour >> 16) & 0xff) && c[1] == ((colour >> 8) & 0xff) && c[2] == (colour & 0xff));
            ++total;
        }
    }
    return total ? double(hits) / double(total) : 0;
}

double colour_share(const Host::WindowState& w, std::uint32_t colour) { return colour_share(grab_screen(), w, colour); }

double page_colour_share(const Host::WindowState& w) { return colour_share(w, kPageColour); }

// The page may need a few frames to reach the screen: looks for up to ten seconds.
double page_colour_share_once_painted(const Host::WindowState& w) {
    double share = 0;
    for (Deadline d; d.open() && share < 0.9;) {
        share = page_colour_share(w);
        if (share < 0.9) std::this_thread::sleep_for(250ms);
    }
    return share;
}

// Keeps a picture of the window for a person to look at, where HALVO_SHOTS says (else nowhere).
void keep_shot(const Host::WindowState& w, const std::string& name) {
    const char* shots = std::getenv("HALVO_SHOTS");
    if (!shots || !*shots) return;
    fs::create_directories(shots);
    const auto command = fmt::format("import -window root -crop {}x{}+{}+{} '{}/{}.png'", w.width, w.height, w.x, w.y, shots, name);
    [[maybe_unused]] const int rc = std::system(command.c_str());
}

// What a window manager sends when the user closes a window (title bar, Alt+F4).
void send_close_request(unsigned long xid) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = xid;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, xid, False, NoEventMask, &e);
    XFlush(d);
    XCloseDisplay(d);
}

TEST_F(ShellDisplay, StartsAndShowsTheMainPage) {
    Host host(user, {});
    ASSERT_TRUE(host.wait_prefix("REPORT main ready halvo://localhost/probe.html"));
    ASSERT_TRUE(host.main_becomes(true));
    const auto main = host.state().at("main");
    EXPECT_NE(main.xid, 0u);
    EXPECT_GE(page_colour_share_once_painted(main), 0.9) << "the main window does not show the page";
    // The configuration's minimum size holds.
    host.send("bounds main 10 10 500 400");
    auto shrunk = host.state().at("main");
    for (Deadline d; d.open() && (shrunk.width != 1040 || shrunk.height != 680);) {
        std::this_thread::sleep_for(100ms);
        shrunk = host.state().at("main");
    }
    EXPECT_EQ(shrunk.width, 1040);
    EXPECT_EQ(shrunk.height, 680);
    const fs::path log = user.root.path() / "data/app.halvo.desktop/logs/halvo.log";
    EXPECT_NE(halvo::testkit::read_file(log).find("HALVO 0.19.3 lancé · "), std::string::npos);
}

// The icon a window shows the window manager (_NET_WM_ICON): width, height, then the pixels.
std::vector<unsigned long> window_icon(unsigned long xid) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return {};
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(d, xid, XInternAtom(d, "_NET_WM_ICON", False), 0, 1 << 20, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        // Format 32 comes as longs, sign-extended: keep the 32 bits.
        for (unsigned long i = 0; i < count; ++i) out.push_back(values[i] & 0xFFFFFFFFul);
    }
    if (data) XFree(data);
    XCloseDisplay(d);
    return out;
}

// A busy web process paints its first frame late, and paints again late when a hidden window comes
// back: meanwhile the window shows the pages' background, never the theme's white.
TEST_F(ShellDisplay, UntilItsPagePaintsTheMainWindowShowsThePagesBackground) {
    user.extra.push_back("HALVO_TEST_MAIN_PAGE=/held.html");
    Host host(user, {});
    ASSERT_TRUE(host.main_becomes(true));
    const auto main = host.state().at("main");
    // Looks while the page is held (a grab counts only if the page was still held after it); the
    // window manager's frame and the first exposure may take a few looks.
    double share = 0;
    int looks = 0;
    while (share < 0.9 && !host.seen("REPORT main ready")) {
        const double now = colour_share(main, kPagesBackground);
        if (host.seen("REPORT main ready")) break;
        ++looks;
        share = now;
        keep_shot(main, "main-window-before-first-frame");
        if (share < 0.9) std::this_thread::sleep_for(100ms);
    }
    if (looks == 0) GTEST_SKIP() << "the page painted before the window was looked at";
    EXPECT_GE(share, 0.9) << "before its page paints, the main window is not the pages' background (" << looks << " looks)";

    ASSERT_TRUE(host.wait_prefix("REPORT main ready"));
    ASSERT_GE(page_colour_share_once_painted(main), 0.9) << "the page never showed";
    host.send("hide main");
    ASSERT_TRUE(host.main_becomes(false));
    host.send("show main");
    ASSERT_TRUE(host.main_becomes(true));
    // Mapped again, the window is first exposed and drawn by the program's main loop, late on a busy
    // machine: until then it shows neither. What it shows must never be the theme's own colours.
    const auto again = host.state().at("main");
    double page_again = 0;
    double background_again = 0;
    for (Deadline d; d.open() && page_again + background_again < 0.9;) {
        const ScreenGrab grab = grab_screen();
        page_again = colour_share(grab, again, kPageColour);
        background_again = colour_share(grab, again, kPagesBackground);
        const double theme = colour_share(grab, again, kThemeWindow) + colour_share(grab, again, kThemeView);
        ASSERT_LT(theme, 0.5) << "shown again, the main window shows the theme's background";
        if (page_again + background_again < 0.9) std::this_thread::sleep_for(50ms);
    }
    keep_shot(again, "main-window-shown-again");
    if (host.seen("REPORT main shown again")) GTEST_SKIP() << "the page painted before the window was looked at again";
    EXPECT_GE(page_again + background_again, 0.9) << "shown again, the main window is neither its page nor the pages' background";
}

// What the main window shows of the picture page (tests/display/shell_host.cpp): its green above and
// gold below, those turned the other way, the pages' background alone, or none of these (not drawn
// yet, or a mix).
enum class Shows { Other, Background, Picture, Turned };

Shows what_main_shows(const Host::WindowState& main) {
    constexpr std::uint32_t kGold = 0xc89b3c;
    const ScreenGrab g = grab_screen();
    // Bands inside each half, clear of the frame a window manager may count in the bounds.
    const Host::WindowState top{true, main.xid, main.x, main.y + main.height / 8, main.width, main.height / 4};
    const Host::WindowState bottom{true, main.xid, main.x, main.y + 5 * main.height / 8, main.width, main.height / 4};
    if (colour_share(g, top, kPageColour) >= 0.9 && colour_share(g, bottom, kGold) >= 0.9) return Shows::Picture;
    if (colour_share(g, top, kGold) >= 0.9 && colour_share(g, bottom, kPageColour) >= 0.9) return Shows::Turned;
    if (colour_share(g, main, kPagesBackground) >= 0.9) return Shows::Background;
    return Shows::Other;
}

// Hidden long enough, the engine lets its copy of the view's picture go; shown again, the view has
// nothing to draw until its web process paints anew, which a busy one does seconds later. The
// window shows its last picture from its first frame, and the page's own drawing once it comes.
TEST_F(ShellDisplay, AMainWindowShownAgainShowsItsLastPictureUntilThePagePaintsAgain) {
    user.extra.push_back("HALVO_TEST_MAIN_PAGE=/picture.html");
    Host host(user, {});
    ASSERT_TRUE(host.wait_prefix("REPORT main ready"));
    ASSERT_TRUE(host.main_becomes(true));
    const auto main = host.state().at("main");
    Shows seen = Shows::Other;
    for (Deadline d; d.open() && seen != Shows::Picture;) seen = what_main_shows(main);
    ASSERT_EQ(seen, Shows::Picture) << "the page never showed";
    host.send("hide main");
    ASSERT_TRUE(host.main_becomes(false));
    // The engine keeps a hidden view's picture ten seconds after its last drawing; nothing tells
    // when it lets it go.
    std::this_thread::sleep_for(12s);
    // Hidden, the page turns its picture over, then holds its web process busy for six seconds.
    host.send("eval main document.body.classList.add('turned'); window.__HALVO__.invoke('test_report', {text: "
              "'main holding'}); { const end = Date.now() + 6000; while (Date.now() < end); }");
    ASSERT_TRUE(host.wait_prefix("REPORT main holding"));
    host.send("show main");
    ASSERT_TRUE(host.main_becomes(true));
    seen = Shows::Other;
    for (Deadline d; d.open() && seen == Shows::Other;) seen = what_main_shows(main);
    keep_shot(main, "main-window-shown-again-first-frame");
    if (seen == Shows::Turned || host.seen("REPORT main shown again")) {
        GTEST_SKIP() << "the page painted before the window was looked at again";
    }
    EXPECT_EQ(seen, Shows::Picture) << "shown again, the main window's first frame is the pages' background, not its "
                                       "last picture";
    // Once the page paints, its new picture replaces the kept one.
    ASSERT_TRUE(host.wait_prefix("REPORT main shown again"));
    for (Deadline d; d.open() && seen != Shows::Turned;) seen = what_main_shows(main);
    EXPECT_EQ(seen, Shows::Turned) << "the kept picture stays over the page's new one";
    keep_shot(main, "main-window-shown-again-painted");
}

TEST_F(ShellDisplay, EveryWindowCarriesTheProgramsIcon) {
    Host host(user, {});
    ASSERT_TRUE(host.wait_prefix("REPORT main ready"));
    ASSERT_TRUE(host.wait_prefix("REPORT stranger ready"));
    const auto windows = host.state();
    ASSERT_EQ(windows.size(), 3u);
    for (const auto& [label, w] : windows) {
        SCOPED_TRACE(label);
        ASSERT_NE(w.xid, 0u);
        const auto icon = window_icon(w.xid);
        ASSERT_EQ(icon.size(), 2u + 32 * 32);
        EXPECT_EQ(icon[0], 32u);
        EXPECT_EQ(icon[1], 32u);
        // ARGB: the gold border, the dark ground inside it.
        EXPECT_EQ(icon[2], 0xFFC89B3Cu);
        EXPECT_EQ(icon[2 + 5 * 32 + 5], 0xFF0B0D10u);
    }
}

TEST_F(ShellDisplay, CommandsResolveAndRejectWithTheirTexts) {
    Host host(user, {});
    ASSERT_TRUE(host.wait_prefix("REPORT main ready"));
    ASSERT_TRUE(host.wait_prefix("REPORT stranger ready"));
    const std::string data = (user.root.path() / "data/app.halvo.desktop").string();
    const std::pair<const char*, std::string> expected[] = {
        {"main", "version ok \"0.19.3\""},
        {"main", "paths ok {\"data\":\"" + data + "\",\"logs\":\"" + data + "/logs\"}"},
        // An answer given later from a worker thread, with its French text intact.
        {"main", "late err délai dépassé"},
        // A failure with a code: an Error carrying the code, its message the same text.
        {"main", "coded err [unreachable] site injoignable"},
        {"main", "spells err command set_spells missing required key spell2"},
        {"main", "unknown err Command no_such_command not found"},
        {"main", "opener err adresse refusée : file:///etc/passwd"},
        // The framework's services only for the program's three windows; its commands for any.
        {"stranger", "version err plugin:app|version not allowed on window `stranger`"},
        {"stranger", "paths ok {\"data\":\"" + data + "\",\"logs\":\"" + data + "/logs\"}"},
    };
    for (const auto& [label, text] : expected) {
        const std::string line = std::string("REPORT ") + label + " " + text;
        EXPECT_TRUE(host.wait_line([&](const std::string& l) { return l == line; }, kPatience)) << line;
    }
    // No notification server on the private bus: a clean failure at once, not a wait.
    EXPECT_TRUE(host.wait_prefix("REPORT main notify err notification impossible : ", kPatience));
}

// Messages a page can post past the bridge's own script: the command's reader sees the page's
// text (a key given twice is refused), and a message nested past any sane depth or past the size
// limit is refused instead of crashing the program or holding its windows when the bridge reads it.
TEST_F(ShellDisplay, CommandsReadThePagesOwnTextAndDeepOrHugeMessagesAreRefused) {
    Host host(user, {});
    ASSERT_TRUE(host.wait_prefix("REPORT main ready"));
    // `["no_such_command",""]` is 22 bytes: these messages are 1 MiB and one byte more.
    const std::pair<const char*, const char*> cases[] = {
        {"'[\"record_settings\",{\"settings\":{\"fps\":1,\"fps\":2}}]'",
         "invalid args `settings` for command `record_settings`: duplicate field `fps`"},
        {"'[\"record_settings\",{\"settings\":' + '['.repeat(100000) + ']'.repeat(100000) + '}]'",
         "invalid message from the page"},
        {"'[\"no_such_command\",\"' + 'a'.repeat(1048576 - 22) + '\"]'", "Command no_such_command not found"},
        {"'[\"no_such_command\",\"' + 'a'.repeat(1048576 - 21) + '\"]'",
         "message from the page larger than 1048576 bytes"},
        {"'[\"set_overlay_hot_rects\",{\"rects\":[' + '[10,20,30,40],'.repeat(1000000) + "
         "'[0,0,1,1]],\"watch\":[],\"drawn\":[]}]'",
         "message from the page larger than 1048576 bytes"},
    };
    for (const auto& [message, refusal] : cases) {
        host.send(std::string("eval main window.webkit.messageHandlers.halvo.postMessage(") + message +
                  ").then(a => window.__HALVO__.invoke('test_report', {text: 'posted ' + JSON.parse(a).error}))");
        const std::string line = std::string("REPORT posted ") + refusal;
        EXPECT_TRUE(host.wait_line([&](const std::string& l) { return l == line; }, kPatience)) << line;
    }
    host.send("eval main window.__HALVO__.invoke('test_report', {text: 'still here'})");
    EXPECT_TRUE(host.wait_prefix("REPORT still here", kPatience));
}

TEST_F(ShellDisplay, AnEventReachesOnlyTheWindowItNames) {
    Host host(user, {});
    for (const char* label : {"main", "overlay", "stranger"}) {
        ASSERT_TRUE(host.wait_prefix(std::string("REPORT ") + label + " ready")) << label;
    }
    host.send(R"(emit_to overlay ping {"n":1,"é":"ü"})");
    EXPECT_TRUE(host.wait_prefix(R"(REPORT overlay event ping {"n":1,"é":"ü"})", kPatience));
    host.send(R"(emit ping {"n":2})");
    for (const char* label : {"main", "overlay", "stranger"}) {
        EXPECT_TRUE(host.wait_prefix(std::string("REPORT ") + label + R"( event ping {"n":2})", kPatience)) << label;
    }
    EXPECT_FALSE(host.seen(R"(REPORT main event ping {"n":1)"));
    EXPECT_FALSE(host.seen(R"(REPORT stranger event ping {"n":1)"));
}

// A window over the whole screen that no window manager moves (as a fullscreen game may be).
class ScreenCover {
public:
    ScreenCover() : d_(XOpenDisplay(nullptr)) {
        if (!d_) return;
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = BlackPixel(d_, DefaultScreen(d_));
        w_ = XCreateWindow(d_, DefaultRootWindow(d_), 0, 0, DisplayWidth(d_, DefaultScreen(d_)),
                           DisplayHeight(d_, DefaultScreen(d_)), 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWOverrideRedirect | CWBackPixel, &a);
        XMapRaised(d_, w_);
        XSync(d_, False);
    }
    ~ScreenCover() {
        if (d_) XCloseDisplay(d_);
    }
    ScreenCover(const ScreenCover&) = delete;
    ScreenCover& operator=(const ScreenCover&) = delete;
    bool up() const { return w_ != 0; }
    void remove() {
        XDestroyWindow(d_, w_);
        XSync(d_, False);
    }

private:
    Display* d_;
    Window w_ = 0;
};

// The web engine tells a page when its window is hidden or minimised, not when other windows cover
// it entirely: the program does, so that the page stops drawing meanwhile.
TEST_F(ShellDisplay, APageHearsWhenItsWindowIsCoveredAndUncovered) {
    Host host(user, {});
    ASSERT_TRUE(host.wait_prefix("REPORT main ready halvo://localhost/probe.html"));
    ASSERT_TRUE(host.main_becomes(true));
    host.send("eval main window.__HALVO__.listen('window-covered', (c) => window.__HALVO__.invoke('test_report', "
              "{text: 'covered ' + JSON.stringify(c)}));"
              " window.__HALVO__.invoke('test_report', {text: 'listening'})");
    ASSERT_TRUE(host.wait_prefix("REPORT listening"));
    ScreenCover cover;
    ASSERT_TRUE(cover.up());
    EXPECT_TRUE(host.wait_prefix("REPORT covered true", kPatience));
    cover.remove();
    EXPECT_TRUE(host.wait_prefix("REPORT covered false", kPatience));
}

// Every living descendant of `root`: its pid and its process name (comm).
std::map<pid_t, std::string> descendants(pid_t root) {
    struct Process {
        pid_t parent;
        std::string name;
        char state;
    };
    std::map<pid_t, Process> processes;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = halvo::testkit::read_file(entry.path() / "stat");
        // pid (comm) state ppid ...: the name may hold spaces and parentheses, so read from the last ')'.
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2) continue;
        processes[std::stoi(name)] = {parent, stat.substr(open + 1, close - open - 1), state};
    }
    std::map<pid_t, std::string> found;
    for (const auto& [pid, process] : processes) {
        if (process.state == 'Z') continue;  // ended, not yet reaped
        for (pid_t up = process.parent; up > 1;) {
            if (up == root) {
                found[pid] = process.name;
                break;
            }
            const auto it = processes.find(up);
            if (it == processes.end()) break;
            up = it->second.parent;
        }
    }
    return found;
}

std::vector<std::string> descendant_names(pid_t root) {
    std::vector<std::string> names;
    for (const auto& [pid, name] : descendants(root)) names.push_back(name);
    return names;
}

// The pages' web process (comm is cut at 15 characters: "WebKitWebProces"), or 0.
pid_t web_process(pid_t root) {
    for (const auto& [pid, name] : descendants(root)) {
        if (name.rfind("WebKitWebProc", 0) == 0) return pid;
    }
    return 0;
}

// The program's windows share one web process, yet each page still has its own bridge: its own
// label, its own events and its own commands.
TEST_F(ShellDisplay, TheWindowsShareOneWebProcessAndKeepTheirOwnBridges) {
    Host host(user, {});
    for (const char* label : {"main", "overlay", "stranger"}) {
        ASSERT_TRUE(host.wait_prefix(std::string("REPORT ") + label + " ready")) << label;
    }
    const auto names = descendant_names(host.pid());
    const auto web = std::count_if(names.begin(), names.end(),
                                   [](const std::string& n) { return n.rfind("WebKitWebProc", 0) == 0; });
    EXPECT_EQ(web, 1) << fmt::format("{}", fmt::join(names, ", "));
    EXPECT_TRUE(host.seen("REPORT main version ok "));
    EXPECT_TRUE(host.seen("REPORT overlay version ok "));
    EXPECT_TRUE(host.seen("REPORT stranger version err plugin:app|version not allowed on window `stranger`"));
    host.send(R"(emit_to stranger ping {"n":3})");
    EXPECT_TRUE(host.wait_prefix(R"(REPORT stranger event ping {"n":3})", kPatience));
    host.send(R"(emit_to overlay ping {"n":4})");
    EXPECT_TRUE(host.wait_prefix(R"(REPORT overlay event ping {"n":4})", kPatience));
    for (const char* line : {R"(REPORT main event ping {"n":3})", R"(REPORT overlay event ping {"n":3})",
                             R"(REPORT main event ping {"n":4})", R"(REPORT stranger event ping {"n":4})"}) {
        EXPECT_FALSE(host.seen(line)) << line;
    }
}

// The pages' one web process may end at any time in a program that runs for days (a crash, the
// system taking its memory back): after every end the pages are loaded again, the fourth end and
// later ones too, as long as the ends do not come back to back.
TEST_F(ShellDisplay, ThePagesComeBackAfterEveryEndOfTheirWebProcess) {
    Host host(user, {});
    for (const char* label : {"main", "overlay"}) {
        ASSERT_TRUE(host.wait_prefix(std::string("REPORT ") + label + " ready")) << label;
    }
    auto last_end = std::chrono::steady_clock::now() - 1h;
    for (std::size_t end = 1; end <= 4; ++end) {
        SCOPED_TRACE(fmt::format("end {}", end));
        // Never more than three ends within a minute: spread out, not back to back.
        std::this_thread::sleep_until(last_end + 21s);
        const pid_t web = web_process(host.pid());
        ASSERT_GT(web, 0);
        ASSERT_EQ(::kill(web, SIGKILL), 0);
        last_end = std::chrono::steady_clock::now();
        for (const char* label : {"main", "overlay"}) {
            EXPECT_TRUE(host.wait_count(std::string("REPORT ") + label + " ready", end + 1)) << label;
        }
        EXPECT_NE(web_process(host.pid()), web);
    }
}

// A desktop's notification server that answers late (one that is slow to come up, or stuck): the
// page that asked has gone meanwhile, its web process ended and the page loaded again, which asks
// again. The answer to the page that went is dropped; the program goes on, and the page that is
// there gets its own answer.
TEST_F(ShellDisplay, ANotificationAnsweredAfterItsPageWentIsDroppedAndTheProgramGoesOn) {
    Host server(user, {"--hold"}, HALVO_NOTIFICATION_SERVER);
    ASSERT_TRUE(server.wait_prefix("SERVING"));
    Host host(user, {});
    ASSERT_TRUE(host.wait_prefix("REPORT main ready"));
    ASSERT_TRUE(server.wait_count("NOTIFY HALVO|essai", 1));
    const pid_t web = web_process(host.pid());
    ASSERT_GT(web, 0);
    ASSERT_EQ(::kill(web, SIGKILL), 0);
    ASSERT_TRUE(host.wait_count("REPORT main ready", 2));
    ASSERT_TRUE(server.wait_count("NOTIFY HALVO|essai", 2));
    server.send("answer");
    ASSERT_TRUE(server.wait_prefix("ANSWERED 2"));
    EXPECT_TRUE(host.wait_prefix("REPORT main notify ok null"));
    // The program still runs and its page still hears it.
    host.send(R"(emit_to main ping {"n":5})");
    EXPECT_TRUE(host.wait_prefix(R"(REPORT main event ping {"n":5})"));
    EXPECT_EQ(host.count("REPORT main notify "), 1u);
    const fs::path log = user.root.path() / "data/app.halvo.desktop/logs/halvo.log";
    const std::string dropped = "[INFO] réponse abandonnée : la page de la fenêtre main n'est plus là";
    std::string text;
    for (Deadline d; d.open() && text.find(dropped) == std::string::npos;) {
        text = halvo::testkit::read_file(log);
        if (text.find(dropped) == std::string::npos) std::this_thread::sleep_for(100ms);
    }
    EXPECT_NE(text.find(dropped), std::string::npos) << text;
}

// A desktop's tray watcher that comes after the program: the program's item registers with it, and
// the watcher acts on it as a panel would.
TEST_F(ShellDisplay, TheTrayIsAStatusNotifierItemThatBringsMainBackAndQuits) {
    Host host(user, {});
    ASSERT_TRUE(host.wait_prefix("REPORT main ready"));
    ASSERT_TRUE(host.main_becomes(true));
    Host watcher(user, {}, HALVO_TRAY_WATCHER);
    ASSERT_TRUE(watcher.wait_prefix("WATCHING"));
    ASSERT_TRUE(watcher.wait_prefix("REGISTERED org.kde.StatusNotifierItem-"));
    watcher.send("tooltip");
    EXPECT_TRUE(watcher.wait_line([](const std::string& l) { return l == "TOOLTIP HALVO"; }, kPatience));
    watcher.send("menu");
    EXPECT_TRUE(watcher.wait_line([](const std::string& l) { return l == "MENU Ouvrir HALVO|Quitter|"; }, kPatience));

    // A close request hides `main` while a host shows the icon; a left click (Activate) brings it back.
    send_close_request(host.state().at("main").xid);
    EXPECT_TRUE(host.main_becomes(false));
    EXPECT_FALSE(host.wait_exit(500ms)) << "the process ended on a close request";
    watcher.send("activate");
    EXPECT_TRUE(host.main_becomes(true));

    // The page's language gives the exported menu its texts; its "Quit" ends the program with 0.
    host.send("eval main window.__HALVO__.invoke('set_tray_lang', {lang: 'en'})");
    std::optional<std::string> menu;
    for (Deadline d; d.open() && !menu;) {
        watcher.send("menu");
        menu = watcher.wait_line([](const std::string& l) { return l == "MENU Open HALVO|Quit|"; }, 200ms);
    }
    EXPECT_TRUE(menu) << "the exported menu kept its French texts";
    watcher.send("click Quit");
    EXPECT_EQ(host.wait_exit(kPatience), 0);
}

// The two ways a player closes `main`: the window manager's close (title bar, Alt+F4) and the
// page's own close button (the title bar's cross, drawn by the page).
struct CloseWay {
    const char* name;
    void (*close)(Host& host);
};
const CloseWay kCloseWays[] = {
    {"window manager", [](Host& host) { send_close_request(host.state().at("main").xid); }},
    {"page's cross", [](Host& host) { host.send("eval main window.__HALVO__.invoke('plugin:window|hide')"); }},
};

// An older panel: an XEmbed tray (the owner of the system tray selection) shows the icon instead.
TEST_F(ShellDisplay, UnderAnXEmbedTrayACloseHidesMainAndTheIconBringsItBack) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const Window tray = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False), tray, CurrentTime);
    XSync(d, False);
    Host host(user, {});
    ASSERT_TRUE(host.wait_prefix("REPORT main ready"));
    ASSERT_TRUE(host.main_becomes(true));
    for (const auto& way : kCloseWays) {
        way.close(host);
        EXPECT_TRUE(host.main_becomes(false)) << way.name;
        EXPECT_FALSE(host.wait_exit(500ms)) << way.name << ": the process ended on a close";
        host.send("tray_click 1");
        EXPECT_TRUE(host.main_becomes(true)) << way.name;
    }
    XCloseDisplay(d);
}

// No watcher and no XEmbed tray: nothing would bring a hidden `main` back, so closing it quits.
TEST_F(ShellDisplay, WithoutATrayHostClosingMainQuits) {
    for (const auto& way : kCloseWays) {
        UserFolders folders;
        Host host(folders, {});
        ASSERT_TRUE(host.wait_prefix("REPORT main ready")) << way.name;
        ASSERT_TRUE(host.main_becomes(true)) << way.name;
        way.close(host);
        EXPECT_EQ(host.wait_exit(kPatience), 0) << way.name;
        const fs::path log = folders.root.path() / "data/app.halvo.desktop/logs/halvo.log";
        EXPECT_NE(halvo::testkit::read_file(log).find("[INFO] aucune zone de notification : fermer la fenêtre quitte HALVO"),
                  std::string::npos)
            << way.name;
    }
}

// A watcher whose host (the panel) is not there shows no icon: no tray, so closing `main` quits;
// a host registering later makes it a tray.
TEST_F(ShellDisplay, AWatcherWithoutAHostIsNoTrayUntilAHostRegisters) {
    Host watcher(user, {"--no-host"}, HALVO_TRAY_WATCHER);
    ASSERT_TRUE(watcher.wait_prefix("WATCHING"));
    {
        UserFolders folders;
        Host host(folders, {});
        ASSERT_TRUE(host.wait_prefix("REPORT main ready"));
        ASSERT_TRUE(watcher.wait_prefix("REGISTERED "));
        ASSERT_TRUE(host.main_becomes(true));
        EXPECT_FALSE(host.tray_shown());
        send_close_request(host.state().at("main").xid);
        EXPECT_EQ(host.wait_exit(kPatience), 0) << "closing with a hostless watcher left the program running, unreachable";
    }
    Host host(user, {});
    ASSERT_TRUE(host.wait_prefix("REPORT main ready"));
    ASSERT_TRUE(host.main_becomes(true));
    watcher.send("host");
    ASSERT_TRUE(watcher.wait_prefix("HOST"));
    bool shown = false;
    for (Deadline d; d.open() && !shown;) {
        shown = host.tray_shown();
        if (!shown) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(shown) << "the host that registered later was not followed";
    send_close_request(host.state().at("main").xid);
    EXPECT_TRUE(host.main_becomes(false));
    EXPECT_FALSE(host.wait_exit(500ms)) << "the process ended on a close request";
}

// The watcher goes (the panel stopped): closing `main` quits again.
TEST_F(ShellDisplay, WhenTheWatcherGoesClosingMainQuits) {
    Host host(user, {});
    ASSERT_TRUE(host.wait_prefix("REPORT main ready"));
    {
        Host watcher(user, {}, HALVO_TRAY_WATCHER);
        ASSERT_TRUE(watcher.wait_prefix("REGISTERED "));
    }
    ASSERT_TRUE(host.main_becomes(true));
    // The bus tells the program that the watcher went; a close request may still come before that.
    // Once a request has reached it after that, the program is ending and answers no more.
    std::optional<int> code;
    for (Deadline d; !code && d.open();) {
        const auto windows = host.state();
        if (!windows.count("main")) break;
        send_close_request(windows.at("main").xid);
        code = host.wait_exit(500ms);
    }
    if (!code) code = host.wait_exit(kPatience);
    EXPECT_EQ(code, 0);
}

// A fault on the main thread once the web engine runs (it puts its own handler for SIGSEGV and
// SIGBUS before ours) is logged and ends the program instead of freezing it.
TEST_F(ShellDisplay, AFaultAfterThePageLoadedIsLoggedAndEndsTheProgram) {
    const std::pair<const char*, int> cases[] = {
        {"segv", SIGSEGV}, {"bus", SIGBUS}, {"kill -SEGV", SIGSEGV}, {"fpe", SIGFPE}, {"ill", SIGILL}, {"abrt", SIGABRT},
    };
    for (const auto& [kind, sig] : cases) {
        SCOPED_TRACE(kind);
        UserFolders folders;
        Host host(folders, {});
        ASSERT_TRUE(host.wait_prefix("REPORT main ready"));
        if (std::string(kind) == "kill -SEGV") ::kill(host.pid(), SIGSEGV);
        else host.send(std::string("fault ") + kind);
        EXPECT_EQ(host.wait_exit(kPatience), 128 + sig) << "the program did not end";
        const fs::path log = folders.root.path() / "data/app.halvo.desktop/logs/halvo.log";
        const auto text = halvo::testkit::read_file(log);
        const auto line = fmt::format("[ERREUR] plantage : signal {} (SIG{})\n", sig, sigabbrev_np(sig));
        EXPECT_TRUE(text.ends_with(line)) << text;
    }
}

// The session's X server ends under the program (a logout, a crash of the server): the program
// says why in its log before it ends, instead of ending without a word. Under an X server of its
// own, which the test kills.
TEST_F(ShellDisplay, TheXServerGoingIsLoggedAndEndsTheProgram) {
    halvo::testkit::PrivateXServer server("1280x720x24");
    if (server.display().empty()) GTEST_SKIP() << "Xvfb could not start";
    user.extra.push_back("DISPLAY=" + server.display());
    user.extra.push_back("HALVO_TEST_CATCH_QUIT=1");
    Host host(user, {});
    ASSERT_TRUE(host.wait_prefix("REPORT main ready"));
    server.kill();
    EXPECT_EQ(host.wait_exit(kPatience), 1) << "128 + n: ended by signal n; none: still running";
    const auto text = halvo::testkit::read_file(user.root.path() / "data/app.halvo.desktop/logs/halvo.log");
    EXPECT_NE(text.find("[ERREUR] serveur X perdu : fin du programme\n"), std::string::npos) << text;
}

TEST_F(ShellDisplay, MinimizedStartStaysHiddenUntilASecondStart) {
    Host first(user, {"--minimized"});
    ASSERT_TRUE(first.wait_prefix("SETUP done"));
    ASSERT_TRUE(first.wait_prefix("REPORT main ready"));
    EXPECT_FALSE(first.state().at("main").visible);

    Host second(user, {"--minimized", "autre"});
    EXPECT_EQ(second.wait_exit(kPatience), 0);
    EXPECT_FALSE(second.seen("SETUP")) << "the second start set itself up";
    EXPECT_TRUE(first.main_becomes(true));
}

// The desktop as the window manager arranges it, read over a connection of the test's own.
class Desktop {
public:
    Desktop() : d_(XOpenDisplay(nullptr)) {}
    ~Desktop() {
        if (d_) XCloseDisplay(d_);
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    unsigned long active_window() {
        unsigned long active = 0;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d_, DefaultRootWindow(d_), XInternAtom(d_, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                               XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
            data && count == 1 && format == 32) {
            active = *reinterpret_cast<unsigned long*>(data);
        }
        if (data) XFree(data);
        return active;
    }
    bool viewable(unsigned long window) {
        XWindowAttributes a{};
        return XGetWindowAttributes(d_, window, &a) && a.map_state == IsViewable;
    }
    // Where the window's top level (its frame, under a framing window manager) stands in the
    // root's stacking order, bottom first; -1 when it is not there.
    int stack_place(unsigned long window) {
        const Window root = DefaultRootWindow(d_);
        Window top = window;
        for (;;) {
            Window r = 0, parent = 0, *children = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(d_, top, &r, &parent, &children, &n)) return -1;
            if (children) XFree(children);
            if (parent == root || parent == 0) break;
            top = parent;
        }
        Window r = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        int place = -1;
        if (XQueryTree(d_, root, &r, &parent, &children, &n)) {
            for (unsigned int i = 0; i < n; ++i) {
                if (children[i] == top) place = int(i);
            }
        }
        if (children) XFree(children);
        return place;
    }
    // Returns once the window manager has handled every request made before the call (the map of
    // a window, the focus it gave): it answers a window's request for its frame extents by setting
    // them on that window, in turn.
    bool settle() {
        const Window root = DefaultRootWindow(d_);
        XSetWindowAttributes a{};
        a.event_mask = PropertyChangeMask;
        const Window w = XCreateWindow(d_, root, 0, 0, 10, 10, 0, CopyFromParent, InputOutput, CopyFromParent,
                                       CWEventMask, &a);
        const Atom extents = XInternAtom(d_, "_NET_FRAME_EXTENTS", False);
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = w;
        request.xclient.message_type = XInternAtom(d_, "_NET_REQUEST_FRAME_EXTENTS", False);
        request.xclient.format = 32;
        XSendEvent(d_, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
        XFlush(d_);
        bool answered = false;
        for (Deadline deadline; !answered && deadline.open();) {
            while (!answered && XPending(d_)) {
                XEvent e;
                XNextEvent(d_, &e);
                answered = e.type == PropertyNotify && e.xproperty.window == w && e.xproperty.atom == extents;
            }
            if (answered) break;
            pollfd p{ConnectionNumber(d_), POLLIN, 0};
            ::poll(&p, 1, 100);
        }
        XDestroyWindow(d_, w);
        XSync(d_, False);
        return answered;
    }

private:
    Display* d_;
};

// A start while the game is in front (a slow start beside a busy machine, or the new version after
// an update installed during a game): the main window comes up behind the game, which keeps the
// focus and the top of the screen, so that the overlay shows over it. Started with --minimized,
// the main window stays hidden as ever.
TEST_F(ShellDisplay, AStartDuringAGameLeavesTheGameInFrontAndTheOverlayShown) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        halvo::testkit::FakeWindowOptions game;
        bool main_shown;
    };
    const Case cases[] = {
        {"full screen", {}, {.width = 1920, .height = 1080, .fullscreen = true}, true},
        {"windowed", {}, {.x = 100, .y = 80, .width = 1600, .height = 900, .decorated = true}, true},
        {"full screen, --minimized", {"--minimized"}, {.width = 1920, .height = 1080, .fullscreen = true}, false},
    };
    for (const Case& c : cases) {
        const std::string what = c.what;
        UserFolders folders;
        folders.extra.push_back("HALVO_TEST_OVERLAY=1");
        halvo::testkit::FakeGameWindow game(c.game);
        game.activate();
        Desktop desk;
        ASSERT_EQ(desk.active_window(), game.id()) << what;

        Host host(folders, c.args);
        ASSERT_TRUE(host.wait_prefix("SETUP done")) << what;
        auto windows = host.state();
        ASSERT_TRUE(windows.count("main") && windows.count("overlay") && windows.count("sheet")) << what;
        EXPECT_EQ(windows.at("main").visible, c.main_shown) << what;
        if (c.main_shown) {
            bool mapped = false;
            for (Deadline d; d.open() && !(mapped = desk.viewable(windows.at("main").xid));) {
                std::this_thread::sleep_for(50ms);
            }
            ASSERT_TRUE(mapped) << what << ": the main window was never mapped";
        }
        ASSERT_TRUE(desk.settle()) << what;
        EXPECT_EQ(desk.active_window(), game.id()) << what << ": the game lost the focus";
        if (c.main_shown) {
            // The window manager may stack it over a windowed game for a moment, until the program
            // lowers it once mapped.
            bool under = false;
            for (Deadline d; d.open() && !under;) {
                under = desk.stack_place(game.id()) > desk.stack_place(windows.at("main").xid);
                if (!under) std::this_thread::sleep_for(50ms);
            }
            EXPECT_TRUE(under) << what << ": the main window is over the game";
        }
        // The overlay is shown over the game and the game counts as in front, as the overlay's
        // control judges it, once it looked at the desktop as it is now.
        bool overlay_shown = false;
        for (Deadline d; d.open() && !overlay_shown;) {
            windows = host.state();
            overlay_shown = windows.at("overlay").visible;
            if (!overlay_shown) std::this_thread::sleep_for(100ms);
        }
        EXPECT_TRUE(overlay_shown) << what;
        const auto probed = halvo::platform::probe_game_window(windows.at("overlay").xid, windows.at("sheet").xid);
        ASSERT_TRUE(probed) << what;
        EXPECT_TRUE(probed->on_screen) << what << ": the game is not in front";
        const fs::path log = folders.root.path() / "data/app.halvo.desktop/logs/halvo.log";
        EXPECT_EQ(halvo::testkit::read_file(log).find("derrière le jeu") != std::string::npos, c.main_shown) << what;
    }
}

TEST_F(ShellDisplay, TrayMenuFollowsThePageLanguageAndQuitEndsWithZero) {
    Host host(user, {});
    ASSERT_TRUE(host.wait_prefix("REPORT main ready"));
    EXPECT_EQ(host.tray_texts(), "TRAY Ouvrir HALVO|Quitter|");
    const std::pair<const char*, const char*> cases[] = {
        {"en", "TRAY Open HALVO|Quit|"},
        {"FR", "TRAY Open HALVO|Quit|"},
        {"fr", "TRAY Ouvrir HALVO|Quitter|"},
    };
    for (const auto& [lang, texts] : cases) {
        host.send(std::string("eval main window.__HALVO__.invoke('set_tray_lang', {lang: '") + lang + "'})");
        std::string got;
        for (Deadline d; d.open() && got != texts;) {
            got = host.tray_texts();
            if (got != texts) std::this_thread::sleep_for(100ms);
        }
        EXPECT_EQ(got, texts) << lang;
    }
    host.send("tray_item quit");
    EXPECT_EQ(host.wait_exit(kPatience), 0);
}

TEST_F(ShellDisplay, PagesStayHomeUnderTheirPolicyAndSeeOnlyAdmittedFiles) {
    const fs::path pictures = user.root.path() / "Images HALVO";
    fs::create_directories(pictures);
    const fs::path inside = pictures / "point é.png";
    const fs::path outside = user.root.path() / "point.png";
    for (const auto& f : {inside, outside}) {
        ASSERT_EQ(std::system(("convert -size 2x2 xc:red 'png:" + f.string() + "'").c_str()), 0);
    }
    fs::create_symlink(outside, pictures / "lien.png");
    Host host(user, {});
    ASSERT_TRUE(host.wait_prefix("REPORT main ready"));
    host.send(
        "eval main (function () {"
        " const h = window.__HALVO__; const r = (t) => h.invoke('test_report', {text: t});"
        " const load = (name, path) => { const i = new Image();"
        "  i.onload = () => r(name + ' loaded'); i.onerror = () => r(name + ' refused');"
        "  i.src = 'halvo-asset://localhost/' + encodeURIComponent(path); };"
        " load('inside', " + halvo::common::dump_json(halvo::common::json(inside.string())) + ");"
        " load('outside', " + halvo::common::dump_json(halvo::common::json(outside.string())) + ");"
        " load('link', " + halvo::common::dump_json(halvo::common::json((pictures / "lien.png").string())) + ");"
        " const s = document.createElement('script'); s.textContent = 'window.inlineRan = 1';"
        " document.head.appendChild(s);"
        " setTimeout(() => r('inline ' + (window.inlineRan === 1 ? 'ran' : 'blocked')), 300);"
        " document.getElementById('out').click();"
        " setTimeout(() => { location.href = 'https://example.invalid/'; }, 100);"
        " setTimeout(() => r('still at ' + location.href), 1500);"
        "})()");
    for (const char* line : {"REPORT inside loaded", "REPORT outside refused", "REPORT link refused",
                             "REPORT inline blocked", "REPORT still at halvo://localhost/probe.html"}) {
        EXPECT_TRUE(host.wait_prefix(line, kPatience)) << line;
    }
}

// The web engine's media player reads only http(s) and blob addresses: a recorded video must play
// through the address the bridge gives, and that address must not serve without its secret.
TEST_F(ShellDisplay, RecordedVideosPlayThroughTheBridgeAddressOnly) {
    const fs::path pictures = user.root.path() / "Images HALVO";
    fs::create_directories(pictures);
    const fs::path video = pictures / "partie é.mp4";
    const std::string make = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=30 -f lavfi -i sine"
                             " -t 2 -c:v libx264 -pix_fmt yuv420p -c:a aac '" + video.string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    Host host(user, {});
    ASSERT_TRUE(host.wait_prefix("REPORT main ready"));
    host.send(
        "eval main (function () {"
        " const h = window.__HALVO__; const r = (t) => h.invoke('test_report', {text: t});"
        " const address = h.fileAddress(" + halvo::common::dump_json(halvo::common::json(video.string())) + ");"
        " const play = (name, src) => { const v = document.createElement('video'); v.muted = true;"
        "  v.onloadeddata = () => r(name + ' loaded ' + v.videoWidth + 'x' + v.videoHeight);"
        "  v.onerror = () => r(name + ' error ' + (v.error ? v.error.code : '?'));"
        "  v.src = src; document.body.appendChild(v); };"
        " play('video', address);"
        " play('guess', address.replace(/\\/[0-9a-f]{64}\\//, '/' + '0'.repeat(64) + '/'));"
        "})()");
    EXPECT_TRUE(host.wait_prefix("REPORT video loaded 320x240", kPatience));
    EXPECT_TRUE(host.wait_prefix("REPORT guess error 4", kPatience));
}

// Recordings are written in fragments that carry their own index, and their length goes into
// their header once they are complete: the player then learns it and seeks into them.
TEST_F(ShellDisplay, AFragmentedRecordingPlaysWithItsLengthAndSeeks) {
    const fs::path folder = user.root.path() / "Images HALVO";
    fs::create_directories(folder);
    const fs::path video = folder / "HALVO_2026-03-01_21-05-09.mp4";
    const std::string make = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=30 -f lavfi -i sine"
                             " -t 6 -c:v libx264 -pix_fmt yuv420p -bf 0 -g 60 -c:a aac"
                             " -movflags +frag_keyframe+empty_moov+default_base_moof '" + video.string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    ASSERT_EQ(halvo::record::clips::write_movie_length(video), std::nullopt);
    Host host(user, {});
    ASSERT_TRUE(host.wait_prefix("REPORT main ready"));
    host.send(
        "eval main (function () {"
        " const h = window.__HALVO__; const r = (t) => h.invoke('test_report', {text: t});"
        " const v = document.createElement('video'); v.muted = true;"
        " v.onloadedmetadata = () => { r('length ' + Math.round(v.duration)); v.currentTime = 4.5; };"
        " v.onseeked = () => r('sought ' + Math.floor(v.currentTime));"
        " v.onerror = () => r('error ' + (v.error ? v.error.code : '?'));"
        " v.src = h.fileAddress(" + halvo::common::dump_json(halvo::common::json(video.string())) + ");"
        " document.body.appendChild(v);"
        "})()");
    EXPECT_TRUE(host.wait_prefix("REPORT length 6", kPatience));
    EXPECT_TRUE(host.wait_prefix("REPORT sought 4", kPatience));
}

// Real clicks: a link that asks for a new window, or a Ctrl-click, goes to the system's handler
// (here a stand-in that notes its arguments); other links and other schemes go nowhere.
TEST_F(ShellDisplay, LinksForANewWindowOpenInTheSystemHandler) {
    const fs::path opened = user.root.path() / "opened.txt";
    halvo::testkit::write_file(user.root.path() / "bin/xdg-open",
                               "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + opened.string() + "'\n");
    fs::permissions(user.root.path() / "bin/xdg-open", fs::perms::owner_all);
    user.extra.push_back("PATH=" + (user.root.path() / "bin").string() + ":" + std::getenv("PATH"));
    Host host(user, {});
    ASSERT_TRUE(host.wait_prefix("REPORT main ready"));
    ASSERT_TRUE(host.main_becomes(true));
    const auto main = host.state().at("main");
    auto click = [&](int y, const std::string& around) {
        const std::string cmd = "xdotool mousemove --sync " + std::to_string(main.x + 100) + " " +
                                std::to_string(main.y + y) + " " + around;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::this_thread::sleep_for(300ms);
    };
    click(20, "click 1");                      // plain link: stays
    click(70, "click 1");                      // target _blank
    click(120, "click 1");                     // target _blank, file: refused
    click(20, "keydown ctrl click 1 keyup ctrl");
    std::string text;
    for (Deadline d; d.open() && std::count(text.begin(), text.end(), '\n') < 2;) {
        std::this_thread::sleep_for(100ms);
        text = halvo::testkit::read_file(opened);
    }
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(halvo::testkit::read_file(opened), "https://example.invalid/nouvelle\nhttps://example.invalid/\n");
    host.send("eval main window.__HALVO__.invoke('test_report', {text: 'still at ' + location.href})");
    EXPECT_TRUE(host.wait_prefix("REPORT still at halvo://localhost/probe.html", kPatience));
}

// The pages keep the user's settings in local storage: they must outlive the process.
TEST_F(ShellDisplay, LocalStorageSurvivesARestart) {
    const std::string script =
        "eval main (function () { const before = localStorage.getItem('halvo:essai');"
        " localStorage.setItem('halvo:essai', 'réglé');"
        " window.__HALVO__.invoke('test_report', {text: 'storage ' + before}); })()";
    for (const char* expected : {"REPORT storage null", "REPORT storage réglé"}) {
        Host host(user, {});
        ASSERT_TRUE(host.wait_prefix("REPORT main ready"));
        host.send(script);
        EXPECT_TRUE(host.wait_prefix(expected, kPatience)) << expected;
        host.send("tray_item quit");
        ASSERT_EQ(host.wait_exit(kPatience), 0);
    }
}

// The other visible top-level window titled like the main one: the folder chooser.
std::optional<unsigned long> chooser_window(unsigned long main_xid) {
    for (Deadline d; d.open();) {
        FILE* p = ::popen("xdotool search --onlyvisible --name '^HALVO$' 2>/dev/null", "r");
        unsigned long id = 0;
        std::optional<unsigned long> found;
        while (p && std::fscanf(p, "%lu", &id) == 1) {
            if (id != main_xid) found = id;
        }
        if (p) ::pclose(p);
        if (found) return found;
        std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
}

TEST_F(ShellDisplay, FolderChooserAnswersTheFolderOrNull) {
    const fs::path videos = user.root.path() / "Videos/HALVO";
    fs::create_directories(videos);
    Host host(user, {});
    ASSERT_TRUE(host.wait_prefix("REPORT main ready"));
    ASSERT_TRUE(host.main_becomes(true));
    const auto main_xid = host.state().at("main").xid;
    const std::string ask =
        "eval main window.__HALVO__.invoke('record_pick_folder').then("
        "v => window.__HALVO__.invoke('test_report', {text: 'picked ' + JSON.stringify(v)}))";
    struct Case {
        const char* keys;
        std::string answer;
    };
    // The chooser opens at the default recordings folder; choosing at once answers that folder.
    const Case cases[] = {{"Escape", "null"}, {"alt+c", "\"" + videos.string() + "\""}};
    for (const auto& c : cases) {
        host.send(ask);
        const auto chooser = chooser_window(main_xid);
        ASSERT_TRUE(chooser) << "no folder chooser appeared";
        std::this_thread::sleep_for(500ms);
        const std::string cmd = "xdotool windowactivate --sync " + std::to_string(*chooser) + " key " + c.keys;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        EXPECT_TRUE(host.wait_prefix("REPORT picked " + c.answer, kPatience)) << c.keys;
    }
}

// The pages' update check crosses the bridge and the updater reaches the update site; the offer
// comes back as the page reads it.
TEST_F(ShellDisplay, APagesUpdateCheckReachesTheUpdateSite) {
    const auto& certs = halvo::testkit::test_certs();
    halvo::testkit::FakeServer site(certs.server_cert, certs.server_key);
    site.on("GET", "/app/latest.json",
            halvo::testkit::Reply{200, R"({"version":"0.20.0","notes":"Nouveautés","pub_date":"2027-01-10",)"
                                       R"("platforms":{"linux-x86_64":{"url":"https://localhost/p.tar.gz","signature":"s"}}})"});
    Host host(user, {});
    ASSERT_TRUE(host.wait_prefix("REPORT main ready"));
    host.send(fmt::format("updater https://localhost:{}/app/latest.json {} {}", site.port(), certs.ca.string(),
                          (user.root.path() / "HALVO").string()));
    ASSERT_TRUE(host.wait_prefix("UPDATER set"));
    host.send(
        "eval main (function () { const h = window.__HALVO__;"
        " h.invoke('plugin:updater|check', {timeout: 20000}).then("
        "  v => h.invoke('test_report', {text: 'update ' + JSON.stringify(v)}),"
        "  e => h.invoke('test_report', {text: 'update error ' + e})); })()");
    const auto answer = host.wait_prefix("REPORT update", kPatience);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, R"(REPORT update {"version":"0.20.0","notes":"Nouveautés","pub_date":"2027-01-10"})");
    const auto requests = site.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/app/latest.json");
}

// An install from the page: progress events reach the page, the new program starts with the same
// arguments holding the single-instance lock (never free in between), and the old program ends.
TEST_F(ShellDisplay, AnInstallFromThePageRestartsIntoTheNewProgram) {
    namespace kit = halvo::testkit;
    const auto& certs = kit::test_certs();
    const fs::path work = user.root.path() / "site";
    const fs::path install = user.root.path() / "opt/HALVO";
    const fs::path noted = user.root.path() / "restarted.txt";
    const auto key = kit::make_signing_key(work, "release");
    user.extra.push_back("HALVO_TEST_UPDATE_PUBKEY=" + key.configured());
    kit::lay_out_install(install, "ancienne", noted);
    // The new program notes whether it was handed the instance lock, whether another start could
    // take it, then its arguments, and says it runs, as the real one does once it is the instance.
    const fs::path next = work / "next";
    kit::lay_out_install(next, "nouvelle", noted);
    kit::write_file(next / "halvo-desktop",
                    "#!/bin/sh\n{ if [ -n \"$HALVO_INSTANCE_LOCK_FD\" ] && flock -n \"$HALVO_INSTANCE_LOCK_FD\"; then echo "
                    "tenu; else echo perdu; fi; if flock -n '" +
                        (user.root.path() / "run/app.halvo.desktop.lock").string() +
                        "' true; then echo libre; else echo pris; fi; for a in \"$@\"; do echo \"$a\"; done; } > '" +
                        noted.string() + ".part'\nmv '" + noted.string() + ".part' '" + noted.string() +
                        "'\nprintf r >&\"$HALVO_READY_FD\"\n");
    const fs::path package = work / "paquet.tar.gz";
    ASSERT_EQ(kit::run_command("'" HALVO_SOURCE_DIR "/scripts/package' --from '" + next.string() + "' '" +
                               package.string() + "' >/dev/null"),
              0);
    halvo::testkit::FakeServer site(certs.server_cert, certs.server_key);
    const std::string origin = fmt::format("https://localhost:{}", site.port());
    halvo::common::ordered_json manifest = {
        {"version", "0.20.0"},
        {"platforms", {{"linux-x86_64", {{"url", origin + "/paquet.tar.gz"}, {"signature", kit::sign_file(key, package)}}}}}};
    site.on("GET", "/app/latest.json", halvo::testkit::Reply{200, halvo::common::dump_json(manifest)});
    site.on("GET", "/paquet.tar.gz", halvo::testkit::Reply{200, kit::read_file(package), "application/gzip"});

    Host host(user, {"--minimized", "deux mots"});
    ASSERT_TRUE(host.wait_prefix("REPORT main ready"));
    host.send(fmt::format("updater {}/app/latest.json {} {}", origin, certs.ca.string(), install.string()));
    ASSERT_TRUE(host.wait_prefix("UPDATER set"));
    host.send(
        "eval main (async function () { const h = window.__HALVO__; const r = (t) => h.invoke('test_report', {text: t});"
        " const events = []; h.listen('plugin:updater|progress', (p) => events.push(p.event));"
        " try { const offer = await h.invoke('plugin:updater|check', {timeout: 20000});"
        "  const a = await h.invoke('plugin:updater|download_and_install', {version: offer.version});"
        "  r('installed ' + JSON.stringify(a) + ' ' + events[0] + ' ' + events[events.length - 1]);"
        " } catch (e) { r('install error ' + e); } })()");
    const auto answer = host.wait_prefix("REPORT install", kPatience);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, "REPORT installed null Started Finished");
    EXPECT_EQ(host.wait_exit(kPatience), 0);
    for (Deadline d; !fs::exists(noted) && d.open();) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(kit::read_file(noted), "tenu\npris\n--minimized\ndeux mots\n");
    EXPECT_NE(kit::read_file(install / "league-root-ca.pem").find("nouvelle"), std::string::npos);
}

// The program's log as written so far, and how often a text stands in it.
std::string read_log(const UserFolders& folders) {
    return halvo::testkit::read_file(folders.root.path() / "data/app.halvo.desktop/logs/halvo.log");
}

std::size_t times_in(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

bool log_reaches(const UserFolders& folders, const std::string& part, std::size_t count) {
    bool reached = false;
    for (Deadline d; d.open() && !(reached = times_in(read_log(folders), part) >= count);) {
        std::this_thread::sleep_for(100ms);
    }
    return reached;
}

// Whether the League client is asked for its phase at least `at_least` times, counted since its
// requests were last cleared.
bool phase_asked(const halvo::testkit::FakeLeagueClient& client, std::size_t at_least) {
    const auto asked = [&] {
        std::size_t n = 0;
        for (const auto& line : client.request_lines()) n += line == "GET /lol-gameflow/v1/gameflow-phase";
        return n;
    };
    bool reached = false;
    for (Deadline d; d.open() && !(reached = asked() >= at_least);) std::this_thread::sleep_for(100ms);
    return reached;
}

// The League client stops answering in the middle of a full-screen game (a stopped process, a
// loaded machine) for longer than the watcher waits for an answer, its lockfile still there, then
// answers again: the game keeps the screen, the keyboard and its overlay, and nothing starts over.
// A client that really ends and starts again during the game does not take the screen either;
// without a game, the one that starts brings the main window forward as ever.
TEST_F(ShellDisplay, AClientThatPausesOrStartsDuringAGameNeverTakesTheScreen) {
    halvo::testkit::WinePrefix prefix;
    halvo::testkit::FakeLeagueClient client(prefix);
    client.set_phase("InProgress");
    user.extra.push_back("HALVO_TEST_OVERLAY=1");
    user.extra.push_back("HALVO_TEST_LEAGUE=1");
    user.extra.push_back("HALVO_LEAGUE_CA=" + halvo::testkit::test_certs().ca.string());
    auto game = std::make_unique<halvo::testkit::FakeGameWindow>(
        halvo::testkit::FakeWindowOptions{.width = 1920, .height = 1080, .fullscreen = true});
    game->activate();
    Desktop desk;

    Host host(user, {});
    ASSERT_TRUE(host.wait_prefix("SETUP done"));
    ASSERT_TRUE(log_reaches(user, "phase : InProgress", 1));
    auto windows = host.state();
    bool overlay_shown = false;
    for (Deadline d; d.open() && !(overlay_shown = host.state().at("overlay").visible);) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(overlay_shown);
    const unsigned long main = windows.at("main").xid;
    const auto game_in_front = [&](const std::string& when) {
        ASSERT_TRUE(desk.settle()) << when;
        EXPECT_EQ(desk.active_window(), game->id()) << when << ": the game lost the focus";
        EXPECT_GT(desk.stack_place(game->id()), desk.stack_place(main)) << when << ": the main window is over the game";
        EXPECT_TRUE(host.state().at("overlay").visible) << when;
        EXPECT_EQ(read_log(user).find("overlays masqués"), std::string::npos) << when;
    };
    game_in_front("before the pause");

    // Silent through two of the watcher's askings: the first has waited out its whole time limit.
    client.clear_requests();
    client.pause();
    ASSERT_TRUE(phase_asked(client, 2));
    game_in_front("while the client is silent");
    client.resume();
    client.clear_requests();
    ASSERT_TRUE(phase_asked(client, 2));
    game_in_front("once the client answers again");
    std::string log = read_log(user);
    EXPECT_EQ(times_in(log, "client League trouvé"), 1u) << log;
    EXPECT_EQ(times_in(log, "client League fermé"), 0u) << log;
    EXPECT_EQ(times_in(log, "phase : InProgress"), 1u) << log;

    // Really ended (no lockfile, the port closed), then started again with the game still on.
    client.quit();
    ASSERT_TRUE(log_reaches(user, "client League fermé", 1));
    client.restart("n0uveau-mot");
    ASSERT_TRUE(log_reaches(user, "client League trouvé", 2));
    client.clear_requests();
    ASSERT_TRUE(phase_asked(client, 2));  // the pass that found it has ended
    game_in_front("after a client start during the game");

    // No game: a client that starts brings the main window forward.
    game.reset();
    client.quit();
    ASSERT_TRUE(log_reaches(user, "client League fermé", 2));
    client.restart("troisieme");
    ASSERT_TRUE(log_reaches(user, "client League trouvé", 3));
    bool forward = false;
    for (Deadline d; d.open() && !(forward = desk.active_window() == main);) std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(forward) << "the main window did not come forward for a client that starts";
}

}  // namespace
