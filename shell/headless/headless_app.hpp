#pragma once
// Backend without a display: windows are plain records, events are recorded, the main loop is a
// queue served by run(). Used by the tests and by anything that must work without a screen.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "shell/app.hpp"
#include "shell/single_instance.hpp"
#include "shell/thread_pool.hpp"

namespace halvo::shell {

struct RecordedEvent {
    std::string target;  // "" for every window
    std::string event;
    std::string payload;
};

class HeadlessWindow : public Window {
public:
    explicit HeadlessWindow(WindowSpec spec);
    std::string label() const override { return spec_.label; }
    std::optional<std::string> show() override;
    std::optional<std::string> show_in_background() override { return show(); }
    std::optional<std::string> hide() override;
    std::optional<std::string> unminimize() override;
    std::optional<std::string> set_focus() override;
    bool is_visible() const override;
    std::optional<std::string> set_bounds(const Rect& r) override;
    Rect bounds() const override;
    void set_input_region(const std::optional<std::vector<Rect>>& rects) override;
    void set_shape(const std::optional<std::vector<Rect>>& rects) override;
    void set_paint_region(const std::optional<std::vector<Rect>>& rects) override;
    void set_transient_for(std::uint64_t owner) override;
    std::uint64_t native_handle() const override { return 0; }
    std::optional<Monitor> current_monitor() const override { return std::nullopt; }

    bool minimized() const;
    bool focused() const;
    void minimize();
    std::optional<std::vector<Rect>> input_region() const;
    std::optional<std::vector<Rect>> shape() const;
    std::optional<std::vector<Rect>> paint_region() const;
    std::uint64_t transient_for() const;
    const WindowSpec& spec() const { return spec_; }

private:
    WindowSpec spec_;
    mutable std::mutex mutex_;
    bool visible_;
    bool minimized_ = false;
    bool focused_ = false;
    Rect bounds_;
    std::optional<std::vector<Rect>> input_region_;
    std::optional<std::vector<Rect>> shape_;
    std::optional<std::vector<Rect>> paint_region_;
    std::uint64_t transient_for_ = 0;
};

struct HeadlessOptions {
    std::vector<std::string> args;
    std::optional<std::filesystem::path> log_dir;
    std::optional<std::filesystem::path> local_data_dir;
    unsigned workers = 4;
    std::shared_ptr<InstanceGuard> instance;  // none unless a test claims one
};

class HeadlessApp : public App {
public:
    HeadlessApp(HeadlessOptions options, AppHooks hooks = {});
    ~HeadlessApp() override;

    StateStore& states() override { return states_; }
    const std::vector<std::string>& args() const override { return options_.args; }
    std::shared_ptr<Window> window(std::string_view label) override;
    std::shared_ptr<Window> create_window(const WindowSpec& spec, std::string* error) override;
    void emit(std::string_view event, const std::string& payload) override;
    void emit_to(std::string_view label, std::string_view event, const std::string& payload) override;
    void spawn(std::function<void()> task) override;
    void run_on_main(std::function<void()> fn) override;
    void exit(int code) override;
    std::optional<std::filesystem::path> log_dir() const override { return options_.log_dir; }
    std::optional<std::filesystem::path> local_data_dir() const override { return options_.local_data_dir; }
    std::optional<std::string> create_tray(const TraySpec& spec) override;
    bool has_tray(std::string_view id) const override;
    std::optional<std::string> set_tray_menu(std::string_view id, const std::vector<TrayMenuItem>& menu) override;
    bool tray_shown(std::string_view id) const override;
    void allow_assets(std::function<bool(const std::filesystem::path&)> rule) override;
    bool asset_allowed(const std::filesystem::path& file) const override;
    // What the first window was given as the local files' address, as a page's bridge has it.
    std::string files_address() const;
    InstanceGuard* instance() override { return options_.instance.get(); }

    // Runs the setup hook, then serves the main queue until exit(); returns the exit code.
    int run() override;
    // Sends a page's command through the hooks as the bridge would, and waits for the answer.
    struct Answer {
        bool handled = false;
        bool ok = false;
        std::string payload;
        std::string code;  // the failure's code, as the page would read it
    };
    Answer call(std::string command, std::string body, std::chrono::milliseconds wait = std::chrono::seconds(30),
                std::string window = "main");
    // Serves queued main-thread work without blocking (for tests that do not call run()).
    void pump();

    std::vector<RecordedEvent> events() const;
    std::optional<TraySpec> tray(std::string_view id) const;
    void tray_menu_click(const std::string& id) { if (hooks_.on_tray_menu) hooks_.on_tray_menu(*this, id); }
    void tray_icon_click(TrayClick click) { if (hooks_.on_tray_icon) hooks_.on_tray_icon(*this, click); }
    // Whether the tray icons count as shown by a host (they do unless told otherwise).
    void set_tray_host(bool present) { tray_host_ = present; }
    // From now on a tray icon cannot be made: create_tray answers this error.
    void refuse_trays(std::string error);
    // Delivers a window event through the hook; returns true when the window was kept.
    bool close_requested(std::string_view label);
    std::optional<int> exit_code() const;

private:
    HeadlessOptions options_;
    AppHooks hooks_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> main_queue_;
    std::map<std::string, std::shared_ptr<HeadlessWindow>, std::less<>> windows_;
    std::vector<RecordedEvent> events_;
    std::map<std::string, TraySpec, std::less<>> trays_;
    std::optional<std::string> tray_refusal_;
    std::atomic<bool> tray_host_{true};
    std::vector<std::function<bool(const std::filesystem::path&)>> asset_rules_;
    std::optional<int> exit_code_;
    std::once_flag files_once_;
    std::string files_address_;
    // Last, so that they go first: the managed states (the file server, whose threads read the
    // asset rules until it stops) and the commands still running use everything above.
    StateStore states_;
    ThreadPool pool_;
};

}  // namespace halvo::shell
