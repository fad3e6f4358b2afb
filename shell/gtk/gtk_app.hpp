/*
 * Ties the program's hooks to GTK windows and tray icons. run() posts start() and enters the loop;
 * start() creates the main window, listens for later starts and calls the setup hook, after which
 * window events and tray clicks reach the hooks on the main thread. Windows and trays sit in maps
 * guarded by one mutex, so lookups work from other threads while GTK work is sent to the main one.
 * Secondary pages share the main page's web process and, if it is still loading, wait in
 * deferred_pages_ until it finishes or its window goes.
 */
#pragma once
// The application object of the GTK backend: the windows by label, events to the pages, the
// command bridge's entry, the framework's own services, the tray icons and the event loop.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "shell/autostart.hpp"
#include "shell/gtk/desktop_backend.hpp"
#include "shell/gtk/gtk_tray.hpp"
#include "shell/gtk/web_window.hpp"
#include "shell/single_instance.hpp"
#include "shell/thread_pool.hpp"

namespace halvo::shell {

class GtkDesktopApp : public App {
public:
    GtkDesktopApp(const DesktopConfig& config, AppHooks hooks, std::vector<std::string> args,
                  std::unique_ptr<InstanceGuard> guard);

    StateStore& states() override { return states_; }
    const std::vector<std::string>& args() const override { return args_; }

    // The caller shares ownership, so the object stays valid even if the window is destroyed and
    // leaves the map meanwhile.
    std::shared_ptr<Window> window(std::string_view label) override {
        std::lock_guard lock(mutex_);
        const auto it = windows_.find(label);
        return it == windows_.end() ? nullptr : it->second;
    }

    std::shared_ptr<Window> create_window(const WindowSpec& spec, std::string* error) override;

    // An empty optional means no label was given, which stays distinct from a label that is an
    // empty string.
    void emit(std::string_view event, const std::string& payload) override { send_event({}, event, payload); }
    void emit_to(std::string_view label, std::string_view event, const std::string& payload) override {
        send_event(std::string(label), event, payload);
    }

    void spawn(std::function<void()> task) override { pool_.post(std::move(task)); }
    void run_on_main(std::function<void()> fn) override;

    void exit(int code) override;
    int run() override;

    // With a data folder of /data/app this gives /data/app/logs; the path is only composed, not
    // created.
    std::optional<std::filesystem::path> log_dir() const override {
        if (!data_dir_) return std::nullopt;
        return *data_dir_ / "logs";
    }
    std::optional<std::filesystem::path> local_data_dir() const override { return data_dir_; }

    std::optional<std::string> create_tray(const TraySpec& spec) override;
    bool has_tray(std::string_view id) const override {
        std::lock_guard lock(mutex_);
        return trays_.count(id) > 0;
    }
    std::optional<std::string> set_tray_menu(std::string_view id, const std::vector<TrayMenuItem>& menu) override;
    bool tray_shown(std::string_view id) const override;

    // The program's local-files address, asked for once with the first window (main thread).
    std::string files_address();

    // Rules are only ever added here; the lock matters because asset_allowed() may be walking the
    // list on another thread.
    void allow_assets(std::function<bool(const std::filesystem::path&)> rule) override {
        std::lock_guard lock(mutex_);
        asset_rules_.push_back(std::move(rule));
    }
    bool asset_allowed(const std::filesystem::path& file) const override;
    InstanceGuard* instance() override { return guard_.get(); }

    // Main thread only, from here on.
    // The configuration's icon, for every window (made once; nullptr when the icon is unusable).
    GdkPixbuf* window_icon();
    void handle_message(GtkDesktopWindow& window, const std::string& text, Responder responder);
    // The hook receives the event by reference and may change it; callers read prevent_close
    // afterwards. Without a hook the event comes back untouched.
    void window_event(GtkDesktopWindow& window, WindowEvent& event) {
        if (hooks_.on_window_event) hooks_.on_window_event(*this, window, event);
    }
    void window_destroyed(GtkDesktopWindow& window) {
        // If the main window goes before its page has loaded, no finished load would release the
        // waiting pages, so they are loaded now. This must come before the lock:
        // load_deferred_pages() looks windows up under the same mutex.
        if (window.label() == config_.main_window.label) load_deferred_pages();
        std::lock_guard lock(mutex_);
        const auto it = windows_.find(window.label());
        // The pointer is compared as well as the label, so that a different window registered
        // under the same label is not removed.
        if (it != windows_.end() && it->second.get() == &window) {
            // Stored before the erase, so the object does not lose its last owner while it is
            // still being called.
            graveyard_.push_back(it->second);
            windows_.erase(it);
        }
    }
    void second_instance(InstanceMessage message) {
        if (hooks_.on_second_instance) hooks_.on_second_instance(*this, message.args, message.cwd);
    }
    // The pointer is borrowed from trays_, and the lock is released on return: it protects the
    // lookup, not the use of the tray.
    GtkTray* tray(std::string_view id) {
        std::lock_guard lock(mutex_);
        const auto it = trays_.find(id);
        return it == trays_.end() ? nullptr : it->second.get();
    }
    void tray_clicked(TrayClick click) {
        if (hooks_.on_tray_icon) hooks_.on_tray_icon(*this, click);
    }
    void tray_item(const std::string& id) {
        if (hooks_.on_tray_menu) hooks_.on_tray_menu(*this, id);
    }
    std::shared_ptr<GtkDesktopWindow> gtk_window_by_label(std::string_view label) {
        std::lock_guard lock(mutex_);
        const auto it = windows_.find(label);
        return it == windows_.end() ? nullptr : it->second;
    }
    void answer_scheme(WebKitURISchemeRequest* request);

private:
    // Marks that no exit code was chosen, so that 0 can be told apart as a deliberate choice.
    static constexpr int kNoExit = -1000000;
    struct PixbufUnref {
        void operator()(GdkPixbuf* p) const { g_object_unref(p); }
    };
    std::unique_ptr<GdkPixbuf, PixbufUnref> window_icon_;

    void start();

    [[noreturn]] void fail(const std::string& error);

    WebKitWebContext* web_context();
    // The other windows' pages run in the main page's web process: one process for all of them
    // instead of one each (every page is ours and from the same origin).
    WebKitWebView* related_view(std::string_view label) {
        // The main window is the one the others relate to, so it has no related view itself; the
        // result is also nullptr while no main window exists.
        if (label == config_.main_window.label) return nullptr;
        std::lock_guard lock(mutex_);
        const auto it = windows_.find(config_.main_window.label);
        return it == windows_.end() ? nullptr : it->second->web_view();
    }
    static void on_main_load(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
        // WebKit reports several stages for one load. The finished stage also follows a failed
        // load, so an error on the main page does not leave the others waiting.
        if (event == WEBKIT_LOAD_FINISHED) static_cast<GtkDesktopApp*>(self)->load_deferred_pages();
    }
    void load_deferred_pages() {
        // The list is emptied before the loop: a reload of the main page finds nothing to load
        // again, and a label added during the loop goes into the new list.
        for (const auto& label : std::exchange(deferred_pages_, {})) {
            if (auto w = gtk_window_by_label(label)) w->load_page();
        }
    }
    void send_event(const std::optional<std::string>& label, std::string_view event, const std::string& payload);
    void handle_service(GtkDesktopWindow& window, const std::string& command, const common::ordered_json& args,
                        Responder responder);

    DesktopConfig config_;
    AppHooks hooks_;
    std::vector<std::string> args_;
    std::unique_ptr<InstanceGuard> guard_;
    std::optional<std::filesystem::path> data_dir_;
    std::optional<Autostart> autostart_;
    StateStore states_;
    ThreadPool pool_;
    // Not recursive: a member holding it must not call another that takes it,
    // gtk_window_by_label() for one.
    mutable std::mutex mutex_;
    // std::less<> lets find() take a string_view without building a string.
    std::map<std::string, std::shared_ptr<GtkDesktopWindow>, std::less<>> windows_;
    std::vector<std::shared_ptr<GtkDesktopWindow>> graveyard_;  // signal handlers may still hold them
    std::map<std::string, std::unique_ptr<GtkTray>, std::less<>> trays_;
    std::vector<std::function<bool(const std::filesystem::path&)>> asset_rules_;
    // Atomic because exit() may be called from another thread than the one in run().
    std::atomic<int> exit_code_{kNoExit};
    WebKitWebContext* context_ = nullptr;
    std::vector<std::string> deferred_pages_;  // main thread only
    std::optional<std::string> files_address_;  // main thread only
};

}  // namespace halvo::shell
