#pragma once
// The desktop framework as the native code sees it. One interface, two backends:
// shell/gtk (GTK 3 + WebKitGTK, the real program) and shell/headless (tests).
// Every call may come from any thread; backends post window work to their main loop.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/responder.hpp"
#include "shell/state_store.hpp"

namespace halvo::shell {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

struct Monitor {
    std::string name;  // output name, stands for the display device name
    Rect area;
    double scale = 1.0;
};

// What a window is created with.
struct WindowSpec {
    std::string label;
    std::string page;  // path in the embedded page table, e.g. "/index.html"
    std::string title;
    int width = 800;
    int height = 600;
    bool visible = true;
    bool decorations = true;
    bool transparent = false;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool resizable = true;
    bool focus = true;
    bool tool_window = false;  // utility window: not in the task bar, no activation on show
    int min_width = 0;         // 0: no minimum
    int min_height = 0;
    // Shown before the page paints (opaque windows); nullopt keeps the web view's own.
    std::optional<std::uint32_t> background_rgb;
};

class Window {
public:
    virtual ~Window() = default;
    virtual std::string label() const = 0;
    // Each returns an error text on failure.
    virtual std::optional<std::string> show() = 0;
    // Shows the window without taking the focus or the top of the stack from the window the user
    // is in (a full-screen game): asked of the window manager, which may place it behind that one.
    virtual std::optional<std::string> show_in_background() = 0;
    virtual std::optional<std::string> hide() = 0;
    virtual std::optional<std::string> unminimize() = 0;
    virtual std::optional<std::string> set_focus() = 0;
    virtual bool is_visible() const = 0;
    virtual std::optional<std::string> set_bounds(const Rect& r) = 0;
    virtual Rect bounds() const = 0;
    // Only these rectangles take the pointer (window-relative device pixels); nullopt: the whole window.
    virtual void set_input_region(const std::optional<std::vector<Rect>>& rects) = 0;
    // The window exists only in these rectangles (window-relative device pixels): what lies below
    // shows everywhere else; nullopt: the whole window.
    virtual void set_shape(const std::optional<std::vector<Rect>>& rects) = 0;
    // A transparent window draws its page only in these rectangles (window-relative device
    // pixels) and is see-through everywhere else; nullopt: the whole page.
    virtual void set_paint_region(const std::optional<std::vector<Rect>>& rects) = 0;
    // Marks the window transient for another window, of this program or another (its native
    // handle); 0 clears the mark.
    virtual void set_transient_for(std::uint64_t owner) = 0;
    virtual std::uint64_t native_handle() const = 0;  // X11 window id, 0 when not realised
    virtual std::optional<Monitor> current_monitor() const = 0;
};

// PageGone: the page the window showed is gone, its web process ended or another load begun; what
// it held (a drag, a mode it would have ended) ends with it.
enum class WindowEventKind { CloseRequested, Focused, Unfocused, Moved, Resized, Destroyed, PageGone };

struct WindowEvent {
    WindowEventKind kind;
    // Set by the handler on a close request to keep the window.
    bool prevent_close = false;
};

enum class TrayClick { LeftUp, LeftDown, Right, Middle, Double, Enter, Move, Leave };

struct TrayMenuItem {
    std::string id;
    std::string text;
};

struct Icon {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;  // width * height * 4 bytes
};

struct TraySpec {
    std::string id;
    std::string tooltip;
    Icon icon;
    std::vector<TrayMenuItem> menu;
    bool menu_on_left_click = false;
};

class App;
class InstanceGuard;

struct AppHooks {
    std::function<std::optional<std::string>(App&)> setup;  // error text fails the setup
    std::function<void(App&, Window&, WindowEvent&)> on_window_event;
    // Every command the window backend does not answer itself: the program's, and the services
    // the program wires (the updater). Returns false when the command is not known: the
    // framework answers "Command {} not found".
    std::function<bool(App&, CommandRequest)> invoke;
    std::function<void(App&, const std::vector<std::string>& args, const std::string& cwd)> on_second_instance;
    std::function<void(App&, const std::string& item_id)> on_tray_menu;
    std::function<void(App&, TrayClick)> on_tray_icon;
    // The loopback address local files are served at ("http://127.0.0.1:<port>/<secret>/"), asked
    // for once, as the first window is built; empty or unset: none (the pages then fall back to the
    // custom scheme, which shows pictures but not videos).
    std::function<std::string(App&)> local_files_address;
};

class App {
public:
    virtual ~App() = default;

    virtual StateStore& states() = 0;
    virtual const std::vector<std::string>& args() const = 0;

    virtual std::shared_ptr<Window> window(std::string_view label) = 0;
    virtual std::shared_ptr<Window> create_window(const WindowSpec& spec, std::string* error) = 0;

    // Events to every window, or to one window by label. Payload is JSON text.
    virtual void emit(std::string_view event, const std::string& payload) = 0;
    virtual void emit_to(std::string_view label, std::string_view event, const std::string& payload) = 0;

    // Task on the shared worker pool.
    virtual void spawn(std::function<void()> task) = 0;
    // Runs fn on the main loop's thread.
    virtual void run_on_main(std::function<void()> fn) = 0;
    // Ends the event loop; the process exits with code.
    virtual void exit(int code) = 0;
    // Runs the setup hook, then the event loop until exit(); returns the exit code, or a non-zero
    // code when the setup hook failed (the framework's stop).
    virtual int run() = 0;

    virtual std::optional<std::filesystem::path> log_dir() const = 0;
    virtual std::optional<std::filesystem::path> local_data_dir() const = 0;

    // Tray: returns an error text on failure.
    virtual std::optional<std::string> create_tray(const TraySpec& spec) = 0;
    virtual bool has_tray(std::string_view id) const = 0;
    virtual std::optional<std::string> set_tray_menu(std::string_view id, const std::vector<TrayMenuItem>& menu) = 0;
    // Whether a tray host shows that icon now; false when there is no such icon.
    virtual bool tray_shown(std::string_view id) const = 0;

    // The local-file protocol: widens what the pages may load (recorded videos). A file is served
    // when any installed rule admits its absolute, normalised path.
    virtual void allow_assets(std::function<bool(const std::filesystem::path&)> rule) = 0;
    virtual bool asset_allowed(const std::filesystem::path& file) const = 0;

    // The single-instance guard this process holds, for the hand-over to an updated program;
    // nullptr when it holds none.
    virtual InstanceGuard* instance() = 0;
};

}  // namespace halvo::shell
