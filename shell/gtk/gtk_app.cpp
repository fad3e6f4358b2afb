// The desktop framework on GTK 3 + WebKitGTK: windows with web views, the command bridge, events,
// the two custom schemes, single instance and the framework's own services.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libnotify/notify.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "common/json.hpp"
#include "platform/gtk/gtk_main_loop.hpp"
#include "platform/gtk/gtk_services.hpp"
#include "platform/known_folders.hpp"
#include "serve/asset_server.hpp"
#include "shell/autostart.hpp"
#include "shell/gtk/desktop_backend.hpp"
#include "serve/file_server.hpp"
#include "shell/gtk/desktop_probe.hpp"
#include "shell/gtk/gtk_icon.hpp"
#include "shell/gtk/gtk_tray.hpp"
#include "shell/gtk/window_hints.hpp"
#include "shell/opener.hpp"
#include "shell/single_instance.hpp"
#include "shell/thread_pool.hpp"
#include "update/updater_service.hpp"

namespace halvo::shell {

namespace {

using platform::call_on_gtk_main;
using platform::post_to_gtk_main;

constexpr const char* kMessageHandler = "halvo";
// Far above any command's arguments, far below what would hold the window thread inside the
// parser: a page's message is read on the thread that draws every window.
constexpr std::size_t kPageMessageLimit = 1 << 20;
constexpr const char* kDragAttribute = "data-halvo-drag-region";
constexpr std::string_view kWindowCoveredEvent = "window-covered";

std::string not_found_text(std::string_view command) { return fmt::format("Command {} not found", command); }

// The page side of the bridge, injected before any page script. Answers cross as JSON text so
// that objects keep their key order.
// `fileAddress` gives the loopback address of a local file (empty `files`: the pages fall back to
// the custom scheme, which shows pictures but not videos).
std::string bridge_script(const std::string& label, const std::string& files) {
    return fmt::format(R"js((function () {{
  "use strict";
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.{handler};
  if (!channel || window.__HALVO__) return;
  var listeners = new Map();
  function invoke(cmd, args) {{
    var text;
    try {{ text = JSON.stringify([String(cmd), args === undefined ? {{}} : args]); }}
    catch (e) {{ return Promise.reject(String(e)); }}
    return channel.postMessage(text).then(function (answer) {{
      var r = JSON.parse(answer);
      if (r.ok) return r.value;
      throw r.error;
    }});
  }}
  function listen(event, handler) {{
    var set = listeners.get(event);
    if (!set) {{ set = new Set(); listeners.set(event, set); }}
    var entry = function (payload) {{ handler(payload); }};
    set.add(entry);
    return function () {{ set.delete(entry); }};
  }}
  function dispatch(event, payload) {{
    var set = listeners.get(event);
    if (!set) return;
    Array.from(set).forEach(function (h) {{
      try {{ h(payload); }} catch (e) {{ console.error(e); }}
    }});
  }}
  var files = {files};
  function fileAddress(path) {{ return files + encodeURIComponent(String(path)); }}
  Object.defineProperty(window, "__HALVO__", {{
    value: Object.freeze({{ invoke: invoke, listen: listen, label: {label}, __dispatch: dispatch,
                            fileAddress: files ? fileAddress : undefined }}),
    writable: false, configurable: false, enumerable: false
  }});
  document.addEventListener("mousedown", function (e) {{
    if (e.button !== 0 || !(e.target instanceof Element) || !e.target.hasAttribute("{drag}")) return;
    e.preventDefault();
    invoke(e.detail === 2 ? "plugin:window|toggle_maximize" : "plugin:window|start_dragging").catch(function () {{}});
  }}, true);
}})();)js",
                       fmt::arg("handler", kMessageHandler), fmt::arg("label", common::dump_json(common::json(label))),
                       fmt::arg("drag", kDragAttribute), fmt::arg("files", common::dump_json(common::json(files))));
}

void finish_with_bytes(WebKitURISchemeRequest* request, int status, const std::string& reason,
                       const std::string& content_type, const std::vector<std::pair<std::string, std::string>>& headers,
                       std::string body) {
    const gsize size = body.size();
    auto* held = new std::string(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(held->data(), held->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, held);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason.c_str());
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : headers) soup_message_headers_append(h, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, h);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

struct UriParts {
    std::string host;
    std::string path;
};

UriParts split_uri(const char* uri) {
    UriParts parts;
    GUri* parsed = g_uri_parse(uri, GUriFlags(G_URI_FLAGS_ENCODED), nullptr);
    if (!parsed) return parts;
    if (const char* host = g_uri_get_host(parsed)) parts.host = host;
    if (const char* path = g_uri_get_path(parsed)) parts.path = path;
    g_uri_unref(parsed);
    return parts;
}

class GtkDesktopApp;

class GtkDesktopWindow : public Window {
public:
    GtkDesktopWindow(GtkDesktopApp& app, WindowSpec spec) : app_(app), spec_(std::move(spec)) {}

    std::string label() const override { return spec_.label; }

    std::optional<std::string> show() override {
        return on_window([this] {
            if (resizing_hidden_) {
                show_once_sized_ = true;
                return;
            }
            gtk_widget_show_all(window_);
        });
    }
    std::optional<std::string> hide() override {
        return on_window([this] {
            show_once_sized_ = false;
            keep_last_picture();
            gtk_widget_hide(window_);
        });
    }
    std::optional<std::string> unminimize() override {
        return on_window([this] { gtk_window_deiconify(GTK_WINDOW(window_)); });
    }
    std::optional<std::string> set_focus() override {
        return on_window([this] {
            GdkWindow* gdk = gtk_widget_get_window(window_);
            // A server timestamp lets the window manager treat this as the user's own request.
            const guint32 stamp = gdk && GDK_IS_X11_WINDOW(gdk) ? gdk_x11_get_server_time(gdk) : GDK_CURRENT_TIME;
            gtk_window_present_with_time(GTK_WINDOW(window_), stamp);
        });
    }
    // Kept by the window's show and hide signals: the overlay's control asks several times a
    // second, and a question to the GTK thread would wake it every time.
    bool is_visible() const override { return shown_.load(); }
    std::optional<std::string> set_bounds(const Rect& r) override {
        return on_window([this, r] {
            // Rounded outwards: over a game at an odd device size on a scaled screen, the window
            // still reaches its right and bottom edges.
            const cairo_rectangle_int_t c = logical_rect(r, gtk_widget_get_scale_factor(window_));
            gtk_window_move(GTK_WINDOW(window_), c.x, c.y);
            gtk_window_resize(GTK_WINDOW(window_), std::max(1, c.width), std::max(1, c.height));
            if (!gtk_widget_get_visible(window_)) resize_hidden(c);
        });
    }
    Rect bounds() const override {
        Rect r;
        call_on_gtk_main([&] {
            if (!window_) return;
            const int s = std::max(1, gtk_widget_get_scale_factor(window_));
            gtk_window_get_position(GTK_WINDOW(window_), &r.x, &r.y);
            gtk_window_get_size(GTK_WINDOW(window_), &r.width, &r.height);
            r = Rect{r.x * s, r.y * s, r.width * s, r.height * s};
        });
        return r;
    }
    void set_input_region(const std::optional<std::vector<Rect>>& rects) override {
        on_window([this, rects] { set_input_shape(window_, rects); });
    }
    void set_shape(const std::optional<std::vector<Rect>>& rects) override {
        on_window([this, rects] {
            set_bounding_shape(window_, rects);
            shaped(rects.has_value());
        });
    }
    void set_paint_region(const std::optional<std::vector<Rect>>& rects) override {
        on_window([this, rects] {
            if (view_ && spec_.transparent) shell::set_paint_region(GTK_WIDGET(view_), rects);
        });
    }
    void set_transient_for(std::uint64_t owner) override {
        on_window([this, owner] { set_foreign_transient_for(window_, owner); });
    }
    std::uint64_t native_handle() const override { return xid_.load(); }
    std::optional<Monitor> current_monitor() const override {
        std::optional<Monitor> monitor;
        call_on_gtk_main([&] {
            if (!window_) return;
            GdkWindow* gdk = gtk_widget_get_window(window_);
            GdkDisplay* display = gtk_widget_get_display(window_);
            GdkMonitor* m = gdk ? gdk_display_get_monitor_at_window(display, gdk) : gdk_display_get_primary_monitor(display);
            if (!m) m = gdk_display_get_monitor(display, 0);
            if (!m) return;
            GdkRectangle g;
            gdk_monitor_get_geometry(m, &g);
            const int s = gdk_monitor_get_scale_factor(m);
            const char* model = gdk_monitor_get_model(m);
            monitor = Monitor{model ? model : "", Rect{g.x * s, g.y * s, g.width * s, g.height * s}, double(s)};
        });
        return monitor;
    }

    // Main thread only.
    // With `defer_page` the page waits for load_page().
    void build(WebKitWebContext* context, WebKitWebView* related, bool defer_page);
    void load_page() {
        if (!view_) return;
        page_asked_ = true;
        webkit_web_view_load_uri(view_, page_uri_.c_str());
    }
    WebKitWebView* web_view() const { return view_; }
    void evaluate(const std::string& script) {
        if (view_) webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    GtkWindow* gtk_window() const { return window_ ? GTK_WINDOW(window_) : nullptr; }
    const WindowSpec& spec() const { return spec_; }

private:
    std::optional<std::string> on_window(std::function<void()> fn) const {
        bool alive = false;
        call_on_gtk_main([&] {
            if (!window_) return;
            alive = true;
            fn();
        });
        if (!alive) return std::string("fenêtre détruite");
        return std::nullopt;
    }

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_focus(GtkWidget*, GdkEventFocus* e, gpointer self);
    static gboolean on_visibility(GtkWidget*, GdkEventVisibility* e, gpointer self);
    void keep_last_picture();
    static gboolean on_view_draw(GtkWidget* view, cairo_t* cr, gpointer self);
    static void on_shown(GtkWidget*, gpointer self);
    static void on_web_process_gone(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
    static void on_hidden(GtkWidget*, gpointer self);
    void shaped(bool on);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure* e, gpointer self);
    void resize_hidden(const cairo_rectangle_int_t& c);
    void resized_hidden();
    bool at_asked_size() const {
        GdkWindow* gdk = window_ ? gtk_widget_get_window(window_) : nullptr;
        return gdk && gdk_window_get_width(gdk) == asked_.width && gdk_window_get_height(gdk) == asked_.height;
    }
    void forget_resize_wait() {
        if (resize_wait_) g_source_remove(resize_wait_);
        if (sized_idle_) g_source_remove(sized_idle_);
        resize_wait_ = sized_idle_ = 0;
    }
    static void on_realize(GtkWidget* w, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType type, gpointer);
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self);
    void deliver(WindowEventKind kind);

    GtkDesktopApp& app_;
    WindowSpec spec_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    std::atomic<std::uint64_t> xid_{0};
    std::atomic<bool> shown_{false};
    Rect last_configure_;
    // A hidden window given new bounds is resized by the server before it is shown: shown at its
    // old size, its page would first lay out at that size (an overlay's widgets at a fraction of
    // their places), and only later at the new one. Meanwhile a show waits.
    bool resizing_hidden_ = false;
    Rect asked_;
    bool show_once_sized_ = false;
    guint resize_wait_ = 0;
    guint sized_idle_ = 0;
    bool covered_ = false;
    bool shaped_ = false;
    bool page_asked_ = false;
    int reloads_ = 0;
    std::string page_uri_;
    // What the view showed when the window was last hidden. While hidden, the engine lets its own
    // copy go, and once shown again the view draws nothing until its web process hands over a new
    // one, seconds on a busy machine: meanwhile the view draws this one.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> last_picture_{nullptr, cairo_surface_destroy};
};

class GtkDesktopApp : public App {
public:
    GtkDesktopApp(const DesktopConfig& config, AppHooks hooks, std::vector<std::string> args,
                  std::unique_ptr<InstanceGuard> guard)
        : config_(config), hooks_(std::move(hooks)), args_(std::move(args)), guard_(std::move(guard)) {
        if (const auto data = platform::local_data_home()) data_dir_ = *data / config_.identifier;
        pages_ = config_.pages ? *config_.pages : packed_assets();
        autostart_ = Autostart::for_identifier(config_.identifier, config_.product_name, {"--minimized"});
        updater_ = std::make_unique<Updater>(config_.updater, config_.version);
    }

    StateStore& states() override { return states_; }
    const std::vector<std::string>& args() const override { return args_; }

    std::shared_ptr<Window> window(std::string_view label) override {
        std::lock_guard lock(mutex_);
        const auto it = windows_.find(label);
        return it == windows_.end() ? nullptr : it->second;
    }

    std::shared_ptr<Window> create_window(const WindowSpec& spec, std::string* error) override {
        std::shared_ptr<GtkDesktopWindow> created;
        call_on_gtk_main([&] {
            {
                std::lock_guard lock(mutex_);
                if (windows_.count(spec.label)) {
                    if (error) *error = fmt::format("a window with label `{}` already exists", spec.label);
                    return;
                }
            }
            created = std::make_shared<GtkDesktopWindow>(*this, spec);
            WebKitWebView* related = related_view(spec.label);
            // The main page paints first: the others, in the same web process, would hold it back.
            const bool defer = related && webkit_web_view_is_loading(related);
            created->build(web_context(), related, defer);
            if (defer) deferred_pages_.push_back(spec.label);
            if (spec.label == config_.main_window.label) {
                g_signal_connect(created->web_view(), "load-changed", G_CALLBACK(on_main_load), this);
            }
            std::lock_guard lock(mutex_);
            windows_.emplace(spec.label, created);
        });
        return created;
    }

    void emit(std::string_view event, const std::string& payload) override { send_event({}, event, payload); }
    void emit_to(std::string_view label, std::string_view event, const std::string& payload) override {
        send_event(std::string(label), event, payload);
    }

    void spawn(std::function<void()> task) override { pool_.post(std::move(task)); }
    void run_on_main(std::function<void()> fn) override { post_to_gtk_main(std::move(fn)); }

    void exit(int code) override {
        int expected = kNoExit;
        exit_code_.compare_exchange_strong(expected, code);
        post_to_gtk_main([] { gtk_main_quit(); });
    }

    int run() override {
        post_to_gtk_main([this] { start(); });
        gtk_main();
        const int code = exit_code_.load() == kNoExit ? 0 : exit_code_.load();
        // The process ends here, with nothing stopped first: long-lived threads end with it.
        // Not fflush(nullptr): it would wait for a thread blocked reading standard input.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(code);
    }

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
    bool tray_shown(std::string_view id) const override {
        bool shown = false;
        call_on_gtk_main([&] {
            std::lock_guard lock(mutex_);
            const auto it = trays_.find(id);
            shown = it != trays_.end() && it->second->shown();
        });
        return shown;
    }

    // Started with the first window; empty when no local port could be had.
    std::string file_base_address() {
        if (!files_tried_) {
            files_tried_ = true;
            std::string error;
            files_ = LoopbackFileServer::start(
                [this] {
                    std::lock_guard lock(mutex_);
                    return asset_rules_;
                },
                &error);
            if (!files_) {
                const std::string text = fmt::format("fichiers locaux : {}\n", error);
                [[maybe_unused]] auto n = ::write(2, text.data(), text.size());
            }
        }
        return files_ ? files_->base_address() : std::string();
    }

    void allow_assets(std::function<bool(const std::filesystem::path&)> rule) override {
        std::lock_guard lock(mutex_);
        asset_rules_.push_back(std::move(rule));
    }

    // Main thread only, from here on.
    // The configuration's icon, for every window (made once; nullptr when the icon is unusable).
    GdkPixbuf* window_icon() {
        if (!window_icon_) window_icon_.reset(pixbuf_from_icon(config_.default_icon));
        return window_icon_.get();
    }
    void handle_message(GtkDesktopWindow& window, const std::string& text, Responder responder);
    void window_event(GtkDesktopWindow& window, WindowEvent& event) {
        if (hooks_.on_window_event) hooks_.on_window_event(*this, window, event);
    }
    void window_destroyed(GtkDesktopWindow& window) {
        if (window.label() == config_.main_window.label) load_deferred_pages();
        std::lock_guard lock(mutex_);
        const auto it = windows_.find(window.label());
        if (it != windows_.end() && it->second.get() == &window) {
            graveyard_.push_back(it->second);
            windows_.erase(it);
        }
    }
    void second_instance(InstanceMessage message) {
        if (hooks_.on_second_instance) hooks_.on_second_instance(*this, message.args, message.cwd);
    }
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
    Updater& updater() { return *updater_; }
    void serve_page(WebKitURISchemeRequest* request);
    void serve_asset(WebKitURISchemeRequest* request);

private:
    static constexpr int kNoExit = -1000000;
    struct PixbufUnref {
        void operator()(GdkPixbuf* p) const { g_object_unref(p); }
    };
    std::unique_ptr<GdkPixbuf, PixbufUnref> window_icon_;
    static constexpr guint kRestartDelayMs = 300;

    void start() {
        std::string error;
        WindowSpec main = config_.main_window;
        main.visible = false;
        if (!create_window(main, &error)) fail(fmt::format("fenêtre `{}` : {}", main.label, error));
        if (guard_) {
            guard_->listen([this](InstanceMessage m) {
                post_to_gtk_main([this, m = std::move(m)]() mutable { second_instance(std::move(m)); });
            });
            // A predecessor that started this version waits for this before it ends.
            guard_->signal_ready();
        }
        // What an earlier update left beside the install folder (the replaced folder above all):
        // only now that this version runs, since until then the replaced one may have to go back.
        pool_.post([folder = updater_->install_folder()] { remove_update_leftovers(folder); });
        if (hooks_.setup) {
            if (auto failure = hooks_.setup(*this)) fail(*failure);
        }
    }

    // After an update: the new program is started holding the instance lock with this one, so that
    // no other start slips in between and a start that fails leaves this one the running instance.
    // Once it says it runs, the page's answer goes out, then this one lets go of the lock and ends.
    std::optional<std::string> restart_into(const std::filesystem::path& program) {
        if (auto error = start_installed_program(program, args_, guard_ ? guard_->lock_fd() : -1)) {
            if (guard_) guard_->listen_again();
            return error;
        }
        post_to_gtk_main([this] {
            g_timeout_add(kRestartDelayMs, [](gpointer data) -> gboolean {
                auto* self = static_cast<GtkDesktopApp*>(data);
                if (self->guard_) self->guard_->release_to_successor();
                self->exit(0);
                return G_SOURCE_REMOVE;
            }, this);
        });
        return std::nullopt;
    }

    [[noreturn]] void fail(const std::string& error) {
        const std::string text = fmt::format("lancement de HALVO: {}\n", error);
        [[maybe_unused]] auto n = ::write(2, text.data(), text.size());
        std::_Exit(1);
    }

    WebKitWebContext* web_context();
    // The other windows' pages run in the main page's web process: one process for all of them
    // instead of one each (every page is ours and from the same origin).
    WebKitWebView* related_view(std::string_view label) {
        if (label == config_.main_window.label) return nullptr;
        std::lock_guard lock(mutex_);
        const auto it = windows_.find(config_.main_window.label);
        return it == windows_.end() ? nullptr : it->second->web_view();
    }
    static void on_main_load(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
        if (event == WEBKIT_LOAD_FINISHED) static_cast<GtkDesktopApp*>(self)->load_deferred_pages();
    }
    void load_deferred_pages() {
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
    std::span<const PackedAsset> pages_;
    std::optional<Autostart> autostart_;
    std::unique_ptr<Updater> updater_;
    StateStore states_;
    ThreadPool pool_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<GtkDesktopWindow>, std::less<>> windows_;
    std::vector<std::shared_ptr<GtkDesktopWindow>> graveyard_;  // signal handlers may still hold them
    std::map<std::string, std::unique_ptr<GtkTray>, std::less<>> trays_;
    std::vector<AssetRule> asset_rules_;
    std::atomic<int> exit_code_{kNoExit};
    WebKitWebContext* context_ = nullptr;
    std::vector<std::string> deferred_pages_;  // main thread only
    bool files_tried_ = false;                  // main thread only
    std::unique_ptr<LoopbackFileServer> files_;  // last: its requests read the rules above
};

// ---- windows ----

void GtkDesktopWindow::build(WebKitWebContext* context, WebKitWebView* related, bool defer_page) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const std::string script = bridge_script(spec_.label, app_.file_base_address());
    const char* only_own_pages[] = {"halvo://localhost/*", nullptr};
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, only_own_pages, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
    g_signal_connect(content, "script-message-with-reply-received::halvo", G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler, nullptr);

    // Related to another view, this one shares its web process (and its web context) but keeps its
    // own content manager, hence its own bridge script, label and message handler.
    view_ = WEBKIT_WEB_VIEW(
        related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager", content, nullptr)
                : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    // No layer compositing: on the software renderer every composited layer keeps painted tiles
    // of its own in the web process (over 100 MiB for our pages, and growing as views change),
    // and a small change, a caret blink, repaints and composites the whole page. Painted
    // directly, the pages look the same: none of them uses what only compositing draws
    // (backdrop filters, WebGL).
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_gone), this);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* w = GTK_WINDOW(window_);
    gtk_window_set_title(w, spec_.title.c_str());
    gtk_window_set_default_size(w, spec_.width, spec_.height);
    gtk_window_set_position(w, GTK_WIN_POS_CENTER);
    gtk_window_set_decorated(w, spec_.decorations);
    gtk_window_set_resizable(w, spec_.resizable);
    gtk_window_set_keep_above(w, spec_.always_on_top);
    if (GdkPixbuf* icon = app_.window_icon()) gtk_window_set_icon(w, icon);
    if (spec_.skip_taskbar || spec_.tool_window) {
        gtk_window_set_skip_taskbar_hint(w, TRUE);
        gtk_window_set_skip_pager_hint(w, TRUE);
    }
    if (spec_.tool_window) gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_UTILITY);
    if (!spec_.focus || spec_.tool_window) gtk_window_set_focus_on_map(w, FALSE);
    // A tool window never takes the keyboard, not even when clicked: WM_HINTS input false tells
    // the window manager to leave the focus and the active window where they are.
    if (spec_.tool_window) gtk_window_set_accept_focus(w, FALSE);
    if (spec_.min_width > 0 || spec_.min_height > 0) {
        GdkGeometry g{};
        g.min_width = spec_.min_width;
        g.min_height = spec_.min_height;
        gtk_window_set_geometry_hints(w, nullptr, &g, GDK_HINT_MIN_SIZE);
    }
    if (spec_.background_rgb && !spec_.transparent) {
        const std::uint32_t c = *spec_.background_rgb;
        const GdkRGBA colour{((c >> 16) & 0xff) / 255.0, ((c >> 8) & 0xff) / 255.0, (c & 0xff) / 255.0, 1.0};
        webkit_web_view_set_background_color(view_, &colour);
        // Until the web process hands over its first frame (seconds on a busy machine), and again
        // whenever it must paint anew (a re-shown window), the view draws nothing and the window's
        // own background shows: the theme's white, unless it is the page's colour too.
        GtkCssProvider* css = gtk_css_provider_new();
        const std::string rule = fmt::format("window {{ background-color: #{:06x}; }}", c & 0xffffff);
        gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
        gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(css);
    }
    if (spec_.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(window_);
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window_, rgba);
        gtk_widget_set_app_paintable(window_, TRUE);
        const GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view_, &clear);
    }
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    // Only an opaque page covers the kept picture entirely once it draws again.
    if (spec_.background_rgb && !spec_.transparent) g_signal_connect(view_, "draw", G_CALLBACK(on_view_draw), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus), this);
    g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(window_, "show", G_CALLBACK(on_shown), this);
    g_signal_connect(window_, "hide", G_CALLBACK(on_hidden), this);
    gtk_widget_add_events(window_, GDK_VISIBILITY_NOTIFY_MASK);
    g_signal_connect(window_, "visibility-notify-event", G_CALLBACK(on_visibility), this);
    g_signal_connect(window_, "realize", G_CALLBACK(on_realize), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    gtk_widget_realize(window_);
    keep_shapes_through_framing(window_);

    const std::string page = spec_.page.empty() || spec_.page.front() != '/' ? "/" + spec_.page : spec_.page;
    page_uri_ = std::string(kPageOrigin) + page;
    if (!defer_page) load_page();
    if (spec_.visible) gtk_widget_show_all(window_);
}

void GtkDesktopWindow::deliver(WindowEventKind kind) {
    WindowEvent event{kind};
    app_.window_event(*this, event);
}

gboolean GtkDesktopWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* w = static_cast<GtkDesktopWindow*>(self);
    WindowEvent event{WindowEventKind::CloseRequested};
    w->app_.window_event(*w, event);
    return event.prevent_close ? TRUE : FALSE;
}

gboolean GtkDesktopWindow::on_focus(GtkWidget*, GdkEventFocus* e, gpointer self) {
    static_cast<GtkDesktopWindow*>(self)->deliver(e->in ? WindowEventKind::Focused : WindowEventKind::Unfocused);
    return FALSE;
}

gboolean GtkDesktopWindow::on_configure(GtkWidget*, GdkEventConfigure* e, gpointer self) {
    auto* w = static_cast<GtkDesktopWindow*>(self);
    const Rect now{e->x, e->y, e->width, e->height};
    const Rect before = w->last_configure_;
    w->last_configure_ = now;
    if (now.x != before.x || now.y != before.y) w->deliver(WindowEventKind::Moved);
    if (now.width != before.width || now.height != before.height) w->deliver(WindowEventKind::Resized);
    if (w->resizing_hidden_ && !w->sized_idle_ && now.width == w->asked_.width && now.height == w->asked_.height) {
        // Shown once GTK has taken the new size in (its own handler of this event runs next).
        w->sized_idle_ = g_idle_add(
            [](gpointer self) {
                auto* w = static_cast<GtkDesktopWindow*>(self);
                w->sized_idle_ = 0;
                // Unless another size was asked since.
                if (w->at_asked_size()) w->resized_hidden();
                return G_SOURCE_REMOVE;
            },
            w);
    }
    return FALSE;
}

void GtkDesktopWindow::resize_hidden(const cairo_rectangle_int_t& c) {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    if (!gdk) return;
    const Rect asked{c.x, c.y, std::max(1, c.width), std::max(1, c.height)};
    // Asked again while waiting (the control places a window again when it finds it hidden).
    if (resizing_hidden_ && asked == asked_) return;
    asked_ = asked;
    if (at_asked_size()) {
        resized_hidden();
        return;
    }
    // GTK would send the new size only as it maps the window, and size the view once the server
    // has answered: the page would be shown at the old size first.
    gdk_window_move_resize(gdk, asked_.x, asked_.y, asked_.width, asked_.height);
    if (resizing_hidden_) return;
    resizing_hidden_ = true;
    // A window manager that leaves a hidden window's size alone must not keep it hidden: the first
    // wait's limit stands whatever is asked meanwhile.
    resize_wait_ = g_timeout_add(2000,
                                 [](gpointer self) {
                                     auto* w = static_cast<GtkDesktopWindow*>(self);
                                     w->resize_wait_ = 0;
                                     w->resized_hidden();
                                     return G_SOURCE_REMOVE;
                                 },
                                 this);
}

void GtkDesktopWindow::resized_hidden() {
    if (!resizing_hidden_) return;
    resizing_hidden_ = false;
    forget_resize_wait();
    if (show_once_sized_ && window_) {
        show_once_sized_ = false;
        gtk_widget_show_all(window_);
    }
}

namespace {

cairo_surface_t* widget_sized_surface(GtkWidget* widget, int width, int height) {
    const int scale = std::max(1, gtk_widget_get_scale_factor(widget));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale);
    cairo_surface_set_device_scale(surface, scale, scale);
    return surface;
}

// An opaque page's view draws every pixel once it has a picture, and none before.
bool drew_something(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    return data && cairo_image_surface_get_width(surface) > 0 && cairo_image_surface_get_height(surface) > 0 &&
           (reinterpret_cast<const std::uint32_t*>(data)[0] >> 24) != 0;
}

}  // namespace

void GtkDesktopWindow::keep_last_picture() {
    if (!view_ || !spec_.background_rgb || spec_.transparent) return;
    GtkWidget* view = GTK_WIDGET(view_);
    if (!gtk_widget_is_drawable(view)) return;
    cairo_surface_t* picture =
        widget_sized_surface(view, gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view));
    cairo_t* cr = cairo_create(picture);
    // Through on_view_draw: a picture still kept because the view has drawn nothing of its own
    // since the last showing is what the window shows, and is kept again.
    gtk_widget_draw(view, cr);
    cairo_destroy(cr);
    if (drew_something(picture)) {
        last_picture_.reset(picture);
    } else {
        cairo_surface_destroy(picture);
    }
}

// While a picture is kept, the view's own drawing goes through a surface of ours, to learn whether
// it drew anything: nothing, and the kept picture shows; something, and the kept one is let go. One
// drawing of the view per frame, as without it: an empty view's drawing asks the web process for a
// picture and waits a moment for it.
gboolean GtkDesktopWindow::on_view_draw(GtkWidget* view, cairo_t* cr, gpointer self) {
    auto* w = static_cast<GtkDesktopWindow*>(self);
    GdkRectangle clip;
    if (!w->last_picture_ || !gdk_cairo_get_clip_rectangle(cr, &clip)) return FALSE;
    cairo_surface_t* own = widget_sized_surface(view, clip.width, clip.height);
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(own, &sx, &sy);
    cairo_surface_set_device_offset(own, -clip.x * sx, -clip.y * sy);
    cairo_t* own_cr = cairo_create(own);
    GTK_WIDGET_GET_CLASS(view)->draw(view, own_cr);
    cairo_destroy(own_cr);
    if (drew_something(own)) {
        w->last_picture_.reset();
    } else {
        cairo_set_source_surface(cr, w->last_picture_.get(), 0, 0);
        cairo_paint(cr);
    }
    cairo_set_source_surface(cr, own, 0, 0);
    cairo_paint(cr);
    cairo_surface_destroy(own);
    return TRUE;
}

void GtkDesktopWindow::on_shown(GtkWidget*, gpointer self) { static_cast<GtkDesktopWindow*>(self)->shown_ = true; }

void GtkDesktopWindow::on_hidden(GtkWidget*, gpointer self) { static_cast<GtkDesktopWindow*>(self)->shown_ = false; }

// The web engine tells its page when the window is hidden or minimised, not when other windows
// cover it entirely (which the X server reports only without a compositing manager): the page
// hears that from us and stops drawing meanwhile.
gboolean GtkDesktopWindow::on_visibility(GtkWidget*, GdkEventVisibility* e, gpointer self) {
    auto* w = static_cast<GtkDesktopWindow*>(self);
    if (w->shaped_) return FALSE;
    const bool covered = e->state == GDK_VISIBILITY_FULLY_OBSCURED;
    if (covered != w->covered_) {
        w->covered_ = covered;
        w->app_.emit_to(w->spec_.label, kWindowCoveredEvent, covered ? "true" : "false");
    }
    return FALSE;
}

// The server counts a shaped window covered where its shape leaves nothing to see, which says
// nothing of the page: the page goes on drawing (and measuring what it draws, which the shape
// follows).
void GtkDesktopWindow::shaped(bool on) {
    shaped_ = on;
    if (shaped_ && covered_) {
        covered_ = false;
        app_.emit_to(spec_.label, kWindowCoveredEvent, "false");
    }
}

void GtkDesktopWindow::on_realize(GtkWidget* widget, gpointer self) {
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (gdk && GDK_IS_X11_WINDOW(gdk)) static_cast<GtkDesktopWindow*>(self)->xid_ = gdk_x11_window_get_xid(gdk);
}

void GtkDesktopWindow::on_destroy(GtkWidget*, gpointer self) {
    auto* w = static_cast<GtkDesktopWindow*>(self);
    w->forget_resize_wait();
    w->window_ = nullptr;
    w->view_ = nullptr;
    w->last_picture_.reset();
    w->xid_ = 0;
    w->shown_ = false;
    w->deliver(WindowEventKind::Destroyed);
    w->app_.window_destroyed(*w);
}

// Every page runs in one web process. When it dies (a crash, or the system taking its memory back
// on a loaded machine) each view stays blank for good unless its page is asked for again; a few
// times only, as a page that brings its process down at each load would otherwise do so forever.
// A page held back behind the main page's loads when that one has.
void GtkDesktopWindow::on_web_process_gone(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
    constexpr int kMostReloads = 3;
    auto* w = static_cast<GtkDesktopWindow*>(self);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || !w->page_asked_) return;
    const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "mémoire dépassée" : "arrêt anormal";
    const bool again = w->reloads_ < kMostReloads;
    const std::string after = again ? std::string(", page rechargée")
                                    : fmt::format(", page laissée vide après {} rechargements", kMostReloads);
    const std::string text = fmt::format("page {} : processus web terminé ({}){}\n", w->spec_.label, why, after);
    [[maybe_unused]] auto n = ::write(2, text.data(), text.size());
    if (!again) return;
    ++w->reloads_;
    w->load_page();
}

// The views show only the program's own pages. Links to the web, mail or telephone that ask for a
// new window (target _blank, Ctrl or Shift held) go to the system's handler; nothing else leaves.
gboolean GtkDesktopWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                            WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string uri = raw ? raw : "";
    const bool user_click = webkit_navigation_action_is_user_gesture(action);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        if (user_click && opener_accepts(uri)) open_url(uri);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (uri.rfind(std::string(kPageOrigin) + "/", 0) == 0 || uri == "about:blank") {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    const guint modifiers = webkit_navigation_action_get_modifiers(action);
    if (user_click && webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
        (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) && opener_accepts(uri)) {
        open_url(uri);
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

struct PendingReply {
    WebKitScriptMessageReply* reply = nullptr;
    JSCContext* context = nullptr;
    ~PendingReply() {
        auto* r = reply;
        auto* c = context;
        post_to_gtk_main([r, c] {
            webkit_script_message_reply_unref(r);
            g_object_unref(c);
        });
    }
};

gboolean GtkDesktopWindow::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer self) {
    auto* w = static_cast<GtkDesktopWindow*>(self);
    auto pending = std::make_shared<PendingReply>();
    pending->reply = webkit_script_message_reply_ref(reply);
    pending->context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    // The answer may come from a worker; the reply object belongs to the window thread.
    Responder responder([pending](bool ok, std::string payload) {
        std::string text = ok ? fmt::format(R"({{"ok":true,"value":{}}})", payload.empty() ? "null" : payload)
                              : fmt::format(R"({{"ok":false,"error":{}}})", common::dump_json(common::json(payload)));
        post_to_gtk_main([pending, text = std::move(text)] {
            JSCValue* answer = jsc_value_new_string(pending->context, text.c_str());
            webkit_script_message_reply_return_value(pending->reply, answer);
            g_object_unref(answer);
        });
    });
    std::string text;
    if (jsc_value_is_string(value)) {
        gchar* s = jsc_value_to_string(value);
        text = s ? s : "";
        g_free(s);
    }
    const char* page = w->view_ ? webkit_web_view_get_uri(w->view_) : nullptr;
    if (!page || std::string_view(page).rfind(std::string(kPageOrigin) + "/", 0) != 0) {
        responder.reject("page étrangère");
        return TRUE;
    }
    if (text.size() > kPageMessageLimit) {
        responder.reject(fmt::format("message from the page larger than {} bytes", kPageMessageLimit));
        return TRUE;
    }
    w->app_.handle_message(*w, text, responder);
    return TRUE;
}

// ---- bridge ----

void GtkDesktopApp::handle_message(GtkDesktopWindow& window, const std::string& text, Responder responder) {
    const auto message = common::parse_ordered_json(text);
    if (!message || !message->is_array() || message->size() != 2 || !(*message)[0].is_string()) {
        responder.reject("invalid message from the page");
        return;
    }
    const std::string command = (*message)[0].get<std::string>();
    const auto& args = (*message)[1];
    if (command.rfind("plugin:", 0) == 0) {
        if (!config_.capabilities.allows(window.label(), command)) {
            responder.reject(fmt::format("{} not allowed on window `{}`", command, window.label()));
            return;
        }
        handle_service(window, command, args, responder);
        return;
    }
    // The page's own text goes to the dispatcher: its readers must see a repeated key, which a
    // parsed and re-written value has lost.
    CommandRequest request{command, std::string(common::second_element_text(text)), responder};
    if (!hooks_.invoke || !hooks_.invoke(*this, std::move(request))) responder.reject(not_found_text(command));
}

void GtkDesktopApp::handle_service(GtkDesktopWindow& window, const std::string& command,
                                   const common::ordered_json& args, Responder responder) {
    auto text_arg = [&args](const char* key) -> std::optional<std::string> {
        if (args.is_object() && args.contains(key) && args[key].is_string()) return args[key].get<std::string>();
        return std::nullopt;
    };
    auto answer = [&responder](const std::optional<std::string>& error) {
        if (error) {
            responder.reject(*error);
        } else {
            responder.resolve("null");
        }
    };
    GtkWindow* w = window.gtk_window();
    if (command == "plugin:window|hide" && window.label() == config_.main_window.label && hooks_.on_window_event) {
        // The main page's own close button follows the program's rule for a close from the window
        // manager: hidden while a tray icon can bring the window back, else the program quits.
        WindowEvent event{WindowEventKind::CloseRequested};
        window_event(window, event);
        answer(event.prevent_close ? std::nullopt : window.hide());
    } else if (command == "plugin:window|hide") {
        answer(window.hide());
    } else if (command == "plugin:window|minimize") {
        if (w) gtk_window_iconify(w);
        answer(std::nullopt);
    } else if (command == "plugin:window|toggle_maximize" || command == "plugin:window|internal_toggle_maximize") {
        if (w) {
            if (gtk_window_is_maximized(w)) {
                gtk_window_unmaximize(w);
            } else {
                gtk_window_maximize(w);
            }
        }
        answer(std::nullopt);
    } else if (command == "plugin:window|start_dragging") {
        if (w) {
            GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
            GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
            int x = 0;
            int y = 0;
            gdk_device_get_position(pointer, nullptr, &x, &y);
            gtk_window_begin_move_drag(w, 1, x, y, GDK_CURRENT_TIME);
        }
        answer(std::nullopt);
    } else if (command == "plugin:app|version") {
        responder.resolve(common::dump_json(common::json(config_.version)));
    } else if (command == "plugin:app|name") {
        responder.resolve(common::dump_json(common::json(config_.product_name)));
    } else if (command == "plugin:opener|open_url") {
        const auto url = text_arg("url");
        answer(url ? open_url(*url) : std::optional<std::string>("adresse refusée"));
    } else if (command == "plugin:autostart|is_enabled") {
        responder.resolve(autostart_ && autostart_->is_enabled() ? "true" : "false");
    } else if (command == "plugin:autostart|enable" || command == "plugin:autostart|disable") {
        if (!autostart_) {
            responder.reject("démarrage automatique indisponible");
            return;
        }
        answer(command == "plugin:autostart|enable" ? autostart_->enable() : autostart_->disable());
    } else if (command == "plugin:notification|is_permission_granted") {
        responder.resolve("true");
    } else if (command == "plugin:notification|request_permission" ||
               command == "plugin:notification|permission_state") {
        responder.resolve(R"("granted")");
    } else if (command == "plugin:notification|notify") {
        const std::string title = text_arg("title").value_or(config_.product_name);
        const std::string body = text_arg("body").value_or("");
        // Showing talks to the notification server over D-Bus and may wait: not on this thread.
        spawn([title, body, responder]() mutable {
            NotifyNotification* n = notify_notification_new(title.c_str(), body.c_str(), nullptr);
            GError* error = nullptr;
            if (notify_notification_show(n, &error)) {
                responder.resolve("null");
            } else {
                responder.reject(fmt::format("notification impossible : {}", error ? error->message : "?"));
                if (error) g_error_free(error);
            }
            g_object_unref(n);
        });
    } else if (!serve_updater_command(*updater_, command, args, responder,
                                      {[this](std::function<void()> task) { spawn(std::move(task)); },
                                       [this, label = window.label()](const std::string& payload) {
                                           emit_to(label, kUpdaterProgressEvent, payload);
                                       },
                                       [this](const std::filesystem::path& program) { return restart_into(program); }})) {
        responder.reject(not_found_text(command));
    }
}

void GtkDesktopApp::send_event(const std::optional<std::string>& label, std::string_view event,
                               const std::string& payload) {
    // The payload is placed into a script: only well-formed JSON may go there.
    const std::string value = payload.empty() ? "null" : payload;
    if (!common::json::accept(value)) return;
    const std::string script = fmt::format("window.__HALVO__ && window.__HALVO__.__dispatch({}, {});",
                                           common::dump_json(common::json(std::string(event))), value);
    post_to_gtk_main([this, label, script] {
        std::vector<std::shared_ptr<GtkDesktopWindow>> targets;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [l, w] : windows_) {
                if (!label || *label == l) targets.push_back(w);
            }
        }
        for (const auto& w : targets) w->evaluate(script);
    });
}

// ---- schemes ----

WebKitWebContext* GtkDesktopApp::web_context() {
    if (context_) return context_;
    WebKitWebsiteDataManager* data = nullptr;
    if (data_dir_) {
        const std::string base = (*data_dir_ / "webview").string();
        const std::string cache = (*data_dir_ / "webview-cache").string();
        data = webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                               cache.c_str(), nullptr);
    } else {
        data = webkit_website_data_manager_new_ephemeral();
    }
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_register_uri_scheme(
        context_, std::string(kPageScheme).c_str(),
        [](WebKitURISchemeRequest* r, gpointer self) { static_cast<GtkDesktopApp*>(self)->serve_page(r); }, this,
        nullptr);
    webkit_web_context_register_uri_scheme(
        context_, std::string(kAssetScheme).c_str(),
        [](WebKitURISchemeRequest* r, gpointer self) { static_cast<GtkDesktopApp*>(self)->serve_asset(r); }, this,
        nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    for (std::string_view scheme : {kPageScheme, kAssetScheme}) {
        const std::string s(scheme);
        webkit_security_manager_register_uri_scheme_as_secure(security, s.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, s.c_str());
    }
    return context_;
}

void GtkDesktopApp::serve_page(WebKitURISchemeRequest* request) {
    const UriParts uri = split_uri(webkit_uri_scheme_request_get_uri(request));
    const auto path = percent_decode(uri.path);
    PageResponse r = path ? shell::serve_page(pages_, uri.host, *path, config_.security_policy)
                          : shell::serve_page({}, "", "", config_.security_policy);
    finish_with_bytes(request, r.status, r.reason, r.content_type, r.headers, std::move(r.body));
}

void GtkDesktopApp::serve_asset(WebKitURISchemeRequest* request) {
    const UriParts uri = split_uri(webkit_uri_scheme_request_get_uri(request));
    std::vector<AssetRule> rules;
    {
        std::lock_guard lock(mutex_);
        rules = asset_rules_;
    }
    const AssetFile file = resolve_asset_file(uri.host, uri.path, rules);
    if (file.status != 200) {
        finish_with_bytes(request, file.status, file.error, "text/plain", {{"Content-Type", "text/plain"}}, file.error);
        return;
    }
    std::optional<ByteRange> range;
    if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request)) {
        if (const char* value = soup_message_headers_get_one(h, "Range")) {
            const RangeRequest asked = parse_byte_range(value, file.size, kMaxRangeBytes);
            if (asked.kind == RangeRequest::Kind::unsatisfiable) {
                finish_with_bytes(request, 416, "Range Not Satisfiable", "text/plain",
                                  {{"Content-Type", "text/plain"}, {"Content-Range", fmt::format("bytes */{}", file.size)}},
                                  "");
                return;
            }
            if (asked.kind == RangeRequest::Kind::part) range = asked.part;
        }
    }
    std::vector<std::pair<std::string, std::string>> headers{{"Content-Type", file.content_type},
                                                             {"Accept-Ranges", "bytes"}};
    if (range) {
        std::string body(range->length, '\0');
        std::ifstream in(file.file, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(range->first));
        in.read(body.data(), static_cast<std::streamsize>(body.size()));
        if (!in) {
            finish_with_bytes(request, 404, "Not Found", "text/plain", {{"Content-Type", "text/plain"}}, "Not Found");
            return;
        }
        headers.emplace_back("Content-Range",
                             fmt::format("bytes {}-{}/{}", range->first, range->first + range->length - 1, file.size));
        headers.emplace_back("Content-Length", std::to_string(range->length));
        finish_with_bytes(request, 206, "Partial Content", file.content_type, headers, std::move(body));
        return;
    }
    GFile* f = g_file_new_for_path(file.file.c_str());
    GError* error = nullptr;
    GFileInputStream* stream = g_file_read(f, nullptr, &error);
    g_object_unref(f);
    if (!stream) {
        if (error) g_error_free(error);
        finish_with_bytes(request, 404, "Not Found", "text/plain", {{"Content-Type", "text/plain"}}, "Not Found");
        return;
    }
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(G_INPUT_STREAM(stream), static_cast<gint64>(file.size));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, file.content_type.c_str());
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : headers) soup_message_headers_append(h, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, h);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

// ---- tray ----

std::optional<std::string> GtkDesktopApp::create_tray(const TraySpec& spec) {
    std::optional<std::string> error;
    call_on_gtk_main([&] {
        std::lock_guard lock(mutex_);
        if (trays_.count(spec.id)) {
            error = fmt::format("tray icon `{}` already exists", spec.id);
            return;
        }
        TrayHandlers handlers{[this](TrayClick click) { tray_clicked(click); },
                              [this](const std::string& id) { tray_item(id); }};
        std::string failure;
        auto tray = GtkTray::create(spec, std::move(handlers), &failure);
        if (!tray) {
            error = failure;
            return;
        }
        trays_.emplace(spec.id, std::move(tray));
    });
    return error;
}

std::optional<std::string> GtkDesktopApp::set_tray_menu(std::string_view id, const std::vector<TrayMenuItem>& menu) {
    std::optional<std::string> error;
    call_on_gtk_main([&] {
        GtkTray* t = tray(id);
        if (!t) {
            error = fmt::format("tray icon `{}` not found", id);
            return;
        }
        t->set_menu(menu);
    });
    return error;
}

GtkDesktopApp* desktop(App& app) { return dynamic_cast<GtkDesktopApp*>(&app); }

}  // namespace

std::unique_ptr<App> make_desktop_app(const DesktopConfig& config, AppHooks hooks, const std::vector<std::string>& args,
                                      std::string* error) {
    auto set_error = [error](std::string text) {
        if (error) *error = std::move(text);
        return nullptr;
    };
    // Single instance first: a later start must not open a display, a window or a tray icon.
    std::string folder_error;
    const auto folder = instance_folder(&folder_error);
    if (!folder) return set_error(fmt::format("instance unique : {}", folder_error));
    std::error_code ec;
    const auto cwd = std::filesystem::current_path(ec);
    InstanceClaim claim = claim_instance(*folder, config.identifier, InstanceMessage{args, ec ? "" : cwd.string()});
    if (!claim.guard) {
        if (claim.forwarded) {
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(0);
        }
        return set_error(fmt::format("instance unique : {}", claim.error));
    }

    // Window handles, input shapes and the game window probe are X11 things.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
        return set_error("aucun affichage X11 disponible (DISPLAY absent ou injoignable)");
    }
    platform::mark_gtk_main_thread();
    notify_init(config.product_name.empty() ? "HALVO" : config.product_name.c_str());
    platform::install_gtk_desktop_services();
    return std::make_unique<GtkDesktopApp>(config, std::move(hooks), args, std::move(claim.guard));
}

// ---- test access ----

void set_updater_for_tests(App& app, const std::string& endpoint, const std::filesystem::path& anchor,
                           const std::filesystem::path& install_folder) {
    if (auto* d = desktop(app)) d->updater().set_for_tests(endpoint, anchor, install_folder);
}

std::vector<std::string> tray_menu_texts(App& app, std::string_view id) {
    std::vector<std::string> texts;
    auto* d = desktop(app);
    if (!d) return texts;
    call_on_gtk_main([&] {
        if (GtkTray* t = d->tray(id)) texts = t->menu_texts();
    });
    return texts;
}

bool activate_tray_item(App& app, std::string_view tray_id, std::string_view item_id) {
    auto* d = desktop(app);
    bool found = false;
    if (!d) return false;
    call_on_gtk_main([&] {
        if (GtkTray* t = d->tray(tray_id)) found = t->activate_item(item_id);
    });
    return found;
}

void press_tray_icon(App& app, std::string_view tray_id, unsigned button) {
    auto* d = desktop(app);
    if (!d) return;
    call_on_gtk_main([&] {
        if (GtkTray* t = d->tray(tray_id)) t->press(button);
    });
}

bool evaluate_in_window(App& app, std::string_view label, const std::string& script) {
    auto* d = desktop(app);
    if (!d) return false;
    bool found = false;
    call_on_gtk_main([&] {
        if (auto w = d->gtk_window_by_label(label)) {
            found = true;
            w->evaluate(script);
        }
    });
    return found;
}

}  // namespace halvo::shell
