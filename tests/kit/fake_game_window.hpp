#pragma once
// A stand-in for the game's window in display tests: a plain X11 window named as Wine names the
// game's window (its title, both WM_CLASS fields the executable's name, a _NET_WM_PID that is not
// the game's process), placed where asked, undecorated unless asked, whose picture the test paints.
// Also used for the other programs' windows that cover the game.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace halvo::testkit {

struct FakeWindowOptions {
    std::string title = "League of Legends (TM) Client";
    std::string wm_instance = "League of Legends.exe";
    std::string wm_class = "League of Legends.exe";
    int x = 0;
    int y = 0;
    int width = 1280;
    int height = 720;
    std::uint32_t rgb = 0x203040;
    // Not managed by the window manager: stays exactly where put, above managed windows, never focused.
    bool override_redirect = false;
    // Lets the pointer through everywhere from the start, as a toolkit sets a window's input
    // shape before it is shown.
    bool click_through = false;
    // Framed by the window manager (title bar and borders), as a windowed game is; the client
    // area is still placed at x, y (static gravity, as Wine asks for).
    bool decorated = false;
    // Asks for full screen before mapping (_NET_WM_STATE_FULLSCREEN), as the game does in its
    // fullscreen and borderless modes under Wine.
    bool fullscreen = false;
    // The process announced in _NET_WM_PID; 0: this test program.
    std::uint32_t pid = 0;
    // A picture that changes all the time: a light bar moves across the fill about every 10 ms,
    // drawn over its own connection so the test thread stays free.
    bool moving = false;
    // A picture of random noise, new about every 30 ms: what no encoder can make smaller than its
    // bit rate, so that a few seconds of it fill more than a pipe holds.
    bool noisy = false;
};

class FakeGameWindow {
public:
    // Throws std::runtime_error when there is no display or the window does not show in time.
    explicit FakeGameWindow(FakeWindowOptions options = {});
    ~FakeGameWindow();
    FakeGameWindow(const FakeGameWindow&) = delete;
    FakeGameWindow& operator=(const FakeGameWindow&) = delete;

    std::uint64_t id() const { return window_; }

    // Paints the whole picture, or one rectangle of it (client coordinates), in 0xRRGGBB.
    void fill(std::uint32_t rgb);
    void fill_rect(int x, int y, int width, int height, std::uint32_t rgb);
    // Moves and resizes the client area; waits until the server shows it there.
    void move_resize(int x, int y, int width, int height);
    // Asks the window manager to make it the active window, and waits until it is.
    void activate();
    void iconify();
    // Destroys the window now, as a game that quits; the object is good for nothing after that.
    void destroy();
    // Lets the pointer through everywhere (like our click-through overlay).
    void make_click_through();

    // The keys typed into this window so far, as keysym names ("a", "Return").
    std::vector<std::string> keys();
    // Waits (generously) until `count` keys have arrived; false when they did not.
    bool wait_keys(std::size_t count);
    // The mouse presses this window took so far, at their screen points; and the wait for them.
    std::vector<std::pair<int, int>> clicks();
    bool wait_clicks(std::size_t count);

    // The client area's position on the screen, as the server sees it now.
    struct Rect {
        int x, y, width, height;
        bool operator==(const Rect&) const = default;
    };
    Rect screen_rect();

private:
    void repaint();
    void stop_moving();

    struct Impl;
    Impl* impl_;
    std::uint64_t window_ = 0;
    std::atomic<bool> stop_moving_{false};
    std::thread mover_;
};

// Whether the tests can reach an X server ($DISPLAY).
bool display_available();

}  // namespace halvo::testkit
