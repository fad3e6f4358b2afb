// The GTK backend's application object: single instance, the loop and the program's start, the
// windows by label, the framework's own services behind the pages' `plugin:` commands (window,
// application, opener, autostart, notifications; the others go to the program), the tray icons,
// and what the display tests may ask of it.
#include "shell/gtk/gtk_app.hpp"

#include <gtk/gtk.h>
#include <libnotify/notify.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "common/json.hpp"
#include "platform/gtk/gtk_main_loop.hpp"
#include "platform/gtk/gtk_services.hpp"
#include "platform/known_folders.hpp"
#include "shell/gtk/desktop_probe.hpp"
#include "shell/gtk/gtk_icon.hpp"
#include "shell/gtk/page_bridge.hpp"
#include "shell/opener.hpp"
#include "shell/report.hpp"

namespace halvo::shell {

namespace {

using platform::call_on_gtk_main;
using platform::post_to_gtk_main;

}  // namespace

GtkDesktopApp::GtkDesktopApp(const DesktopConfig& config, AppHooks hooks, std::vector<std::string> args,
                             std::unique_ptr<InstanceGuard> guard)
    : config_(config), hooks_(std::move(hooks)), args_(std::move(args)), guard_(std::move(guard)) {
    // When no local data folder is known, data_dir_ stays empty and log_dir() and local_data_dir()
    // answer with nothing.
    if (const auto data = platform::local_data_home()) data_dir_ = *data / config_.identifier;
    // May be left empty: handle_service() then answers is_enabled with false and rejects enable
    // and disable.
    autostart_ = Autostart::for_identifier(config_.identifier, config_.product_name, {"--minimized"});
}

// May be called from any thread: the work runs on the GTK main thread and the caller waits for it,
// since the lambda writes to locals held by reference. A label already in use gives nullptr with
// error set, and error itself may be null.
std::shared_ptr<Window> GtkDesktopApp::create_window(const WindowSpec& spec, std::string* error) {
    std::shared_ptr<GtkDesktopWindow> created;
    call_on_gtk_main([&] {
        {
            // The lock ends with this block because related_view() below takes the same mutex,
            // which is not recursive: holding it any longer would deadlock.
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
        // A label is kept rather than a pointer: load_deferred_pages() looks it up again, so a
        // window destroyed in the meantime is skipped.
        if (defer) deferred_pages_.push_back(spec.label);
        if (spec.label == config_.main_window.label) {
            // The end of the main page's load is what releases the deferred pages, through
            // on_main_load().
            g_signal_connect(created->web_view(), "load-changed", G_CALLBACK(on_main_load), this);
        }
        // The window enters the map only once built; until here a lookup by label from another
        // thread finds nothing.
        std::lock_guard lock(mutex_);
        windows_.emplace(spec.label, created);
    });
    return created;
}

void GtkDesktopApp::run_on_main(std::function<void()> fn) { post_to_gtk_main(std::move(fn)); }

// The first code given wins, because the exchange succeeds only while exit_code_ still holds
// kNoExit: exit(3) followed by exit(0) ends the process with 3. Later calls merely post another
// quit.
void GtkDesktopApp::exit(int code) {
    int expected = kNoExit;
    exit_code_.compare_exchange_strong(expected, code);
    // gtk_main_quit() acts on the loop of the thread that runs it, so it is posted to the main
    // thread instead of being called here.
    post_to_gtk_main([] { gtk_main_quit(); });
}

// start() is posted before the loop begins and so runs inside gtk_main(). An exit() made by the
// setup hook therefore finds a running loop to quit.
int GtkDesktopApp::run() {
    post_to_gtk_main([this] { start(); });
    gtk_main();
    // A loop that stopped without exit() being called still holds kNoExit, which becomes 0.
    const int code = exit_code_.load() == kNoExit ? 0 : exit_code_.load();
    // The process ends here, with nothing stopped first: long-lived threads end with it.
    // Not fflush(nullptr): it would wait for a thread blocked reading standard input.
    std::fflush(stdout);
    // _Exit() flushes no stream and runs no destructor or exit handler, so buffered output would
    // be lost without these two flushes.
    std::fflush(stderr);
    std::_Exit(code);
}

// The icon's state belongs to GTK, so the question is put on the main thread and waited for. An
// unknown id counts as not shown.
bool GtkDesktopApp::tray_shown(std::string_view id) const {
    bool shown = false;
    call_on_gtk_main([&] {
        std::lock_guard lock(mutex_);
        const auto it = trays_.find(id);
        shown = it != trays_.end() && it->second->shown();
    });
    return shown;
}

// The answer is kept even when it is empty, so the hook runs a single time; without a hook the
// address is the empty string.
std::string GtkDesktopApp::files_address() {
    if (!files_address_) files_address_ = hooks_.local_files_address ? hooks_.local_files_address(*this) : "";
    return *files_address_;
}

// One accepting rule is enough, and with no rule nothing is allowed. The rules run with mutex_
// held, so a rule must not call back into members that lock it, such as window() or has_tray().
bool GtkDesktopApp::asset_allowed(const std::filesystem::path& file) const {
    std::lock_guard lock(mutex_);
    for (const auto& rule : asset_rules_) {
        if (rule(file)) return true;
    }
    return false;
}

// The pointer is borrowed: window_icon_ keeps the reference. An unusable icon leaves the holder
// empty, so the conversion is tried again at the next call.
GdkPixbuf* GtkDesktopApp::window_icon() {
    if (!window_icon_) window_icon_.reset(pixbuf_from_icon(config_.default_icon));
    return window_icon_.get();
}

// Runs on the main thread as posted by run(). The order matters: the main window exists before the
// setup hook can ask for it, and a failure in either step ends the process through fail().
void GtkDesktopApp::start() {
    std::string error;
    WindowSpec main = config_.main_window;
    // Hidden at creation whatever the configuration says.
    main.visible = false;
    if (!create_window(main, &error)) fail(fmt::format("fenêtre `{}` : {}", main.label, error));
    // Ready for later starts: those made since the lock was taken were told this program starts,
    // and their messages are acted upon from now on. A predecessor that handed this program the
    // instance is told it runs only by the program, once its setup went through.
    if (guard_) {
        guard_->listen([this](InstanceMessage m) {
            // Posted so that the hook runs on the main thread. start() occupies that thread, so a
            // message arriving now waits until the setup hook has returned, unless that hook runs
            // a loop of its own.
            post_to_gtk_main([this, m = std::move(m)]() mutable { second_instance(std::move(m)); });
        });
    }
    if (hooks_.setup) {
        if (auto failure = hooks_.setup(*this)) fail(*failure);
    }
}

// Does not return, so start() can go on after its checks as if the step had succeeded. Nothing is
// unwound and the exit code is 1.
void GtkDesktopApp::fail(const std::string& error) {
    report("ERREUR", fmt::format("lancement de HALVO: {}", error));
    std::_Exit(1);
}

// ---- services ----

void GtkDesktopApp::handle_service(GtkDesktopWindow& window, const std::string& command,
                                   const common::ordered_json& args, Responder responder) {
    // A missing key, a value that is not a string and arguments that are not an object all give
    // nothing rather than an exception.
    auto text_arg = [&args](const char* key) -> std::optional<std::string> {
        if (args.is_object() && args.contains(key) && args[key].is_string()) return args[key].get<std::string>();
        return std::nullopt;
    };
    // Turns the convention of the calls below, an optional error text, into a reply: a text
    // rejects, nothing resolves with JSON null.
    auto answer = [&responder](const std::optional<std::string>& error) {
        if (error) {
            responder.reject(*error);
        } else {
            responder.resolve("null");
        }
    };
    // Can be null; minimize, maximize and dragging then do nothing and still answer with success.
    GtkWindow* w = window.gtk_window();
    if (command == "plugin:window|hide" && window.label() == config_.main_window.label && hooks_.on_window_event) {
        // The main page's own close button follows the program's rule for a close from the window
        // manager: hidden while a tray icon can bring the window back, else the program quits.
        WindowEvent event{WindowEventKind::CloseRequested};
        // The hook can set prevent_close in the event passed by reference. If it does, the window
        // is left as the hook put it and the page gets a success; if not, hide() runs here and its
        // error, if there is one, goes to the page.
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
            // The command comes from the page without a GDK event, so the drag starts from the
            // pointer's present position on the screen, taking button 1 as the one held down.
            GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
            GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
            int x = 0;
            int y = 0;
            gdk_device_get_position(pointer, nullptr, &x, &y);
            gtk_window_begin_move_drag(w, 1, x, y, GDK_CURRENT_TIME);
        }
        answer(std::nullopt);
    } else if (command == "plugin:app|version") {
        // Replies are JSON text, so a plain string has to be quoted and escaped first.
        responder.resolve(common::dump_json(common::json(config_.version)));
    } else if (command == "plugin:app|name") {
        responder.resolve(common::dump_json(common::json(config_.product_name)));
    } else if (command == "plugin:opener|open_url") {
        const auto url = text_arg("url");
        answer(url ? open_url(*url) : std::optional<std::string>("adresse refusée"));
    } else if (command == "plugin:autostart|is_enabled") {
        responder.resolve(autostart_ && autostart_->is_enabled() ? "true" : "false");
    } else if (command == "plugin:autostart|enable" || command == "plugin:autostart|disable") {
        // Leaves before autostart_ is dereferenced below.
        if (!autostart_) {
            responder.reject("démarrage automatique indisponible");
            return;
        }
        answer(command == "plugin:autostart|enable" ? autostart_->enable() : autostart_->disable());
    } else if (command == "plugin:notification|is_permission_granted") {
        // libnotify has no permission step, so the answers are fixed: a JSON boolean for this
        // command, the quoted word for the other two.
        responder.resolve("true");
    } else if (command == "plugin:notification|request_permission" ||
               command == "plugin:notification|permission_state") {
        responder.resolve(R"("granted")");
    } else if (command == "plugin:notification|notify") {
        const std::string title = text_arg("title").value_or(config_.product_name);
        const std::string body = text_arg("body").value_or("");
        // Showing talks to the notification server over D-Bus and may wait: not on this thread.
        spawn([title, body, responder]() mutable {
            // The task owns copies of the texts and of the responder, because it may run after
            // handle_service() has returned.
            NotifyNotification* n = notify_notification_new(title.c_str(), body.c_str(), nullptr);
            GError* error = nullptr;
            if (notify_notification_show(n, &error)) {
                responder.resolve("null");
            } else {
                // The call can fail without filling error, hence the placeholder text and the
                // check before freeing.
                responder.reject(fmt::format("notification impossible : {}", error ? error->message : "?"));
                if (error) g_error_free(error);
            }
            g_object_unref(n);
        });
    } else {
        // The services the program wires itself (the updater).
        CommandRequest request{command, common::dump_json(args), responder, window.label()};
        // The request took a copy of the responder, so this one can still reject when there is no
        // hook or when the hook returns false for a command it does not take.
        if (!hooks_.invoke || !hooks_.invoke(*this, std::move(request))) responder.reject(not_found_text(command));
    }
}

// ---- tray ----

std::optional<std::string> GtkDesktopApp::create_tray(const TraySpec& spec) {
    std::optional<std::string> error;
    call_on_gtk_main([&] {
        // Held from the duplicate check to the insertion, so has_tray() on another thread sees the
        // tray either absent or complete.
        std::lock_guard lock(mutex_);
        if (trays_.count(spec.id)) {
            error = fmt::format("tray icon `{}` already exists", spec.id);
            return;
        }
        // The handlers keep a bare `this`; the tray that holds them is owned by trays_ in this
        // same object.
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
        // tray() has released the mutex when it returns, so the menu is rebuilt without holding
        // it.
        GtkTray* t = tray(id);
        if (!t) {
            error = fmt::format("tray icon `{}` not found", id);
            return;
        }
        t->set_menu(menu);
    });
    return error;
}

namespace {

// Gives nullptr for an App of another backend; the test functions below then do nothing and return
// an empty or false result.
GtkDesktopApp* desktop(App& app) { return dynamic_cast<GtkDesktopApp*>(&app); }

}  // namespace

std::unique_ptr<App> make_desktop_app(const DesktopConfig& config, AppHooks hooks, const std::vector<std::string>& args,
                                      std::string* error) {
    // Returns nullptr so that a failing step can store its text and leave in one statement.
    auto set_error = [error](std::string text) {
        if (error) *error = std::move(text);
        return nullptr;
    };
    // Single instance first: a later start must not open a display, a window or a tray icon.
    std::string folder_error;
    const auto folder = instance_folder(&folder_error);
    if (!folder) return set_error(fmt::format("instance unique : {}", folder_error));
    std::error_code ec;
    // An unreadable working folder is no reason to fail: the message then carries an empty one.
    const auto cwd = std::filesystem::current_path(ec);
    // Three outcomes: a guard means this process is the instance, forwarded means a running one
    // took the message, and neither means an error.
    InstanceClaim claim = claim_instance(*folder, config.identifier, InstanceMessage{args, ec ? "" : cwd.string()});
    if (!claim.guard) {
        if (claim.forwarded) {
            // Flushed by hand for the same reason as in run(): _Exit() would drop what is still
            // buffered.
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(0);
        }
        return set_error(fmt::format("instance unique : {}", claim.error));
    }

    // Window handles, input shapes and the game window probe are X11 things.
    gdk_set_allowed_backends("x11");
    // The backend choice above counts only if made before this call. Unlike gtk_init(), the check
    // variant returns false without a display instead of ending the process, so the caller gets
    // the error.
    if (!gtk_init_check(nullptr, nullptr)) {
        return set_error("aucun affichage X11 disponible (DISPLAY absent ou injoignable)");
    }
    // This is the thread that initialised GTK, and run() must be called on it too.
    platform::mark_gtk_main_thread();
    // libnotify refuses an empty application name, hence the fallback.
    notify_init(config.product_name.empty() ? "HALVO" : config.product_name.c_str());
    platform::install_gtk_desktop_services();
    // The guard moves into the application, which holds the instance from here on.
    return std::make_unique<GtkDesktopApp>(config, std::move(hooks), args, std::move(claim.guard));
}

// ---- test access ----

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
        // The shared pointer keeps the window alive while the script is handed over. The result
        // says only that the window exists, not that the script succeeded.
        if (auto w = d->gtk_window_by_label(label)) {
            found = true;
            w->evaluate(script);
        }
    });
    return found;
}

}  // namespace halvo::shell
