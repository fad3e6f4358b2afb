// A window of the GTK backend with its web view: built from its spec, kept in step with the window
// manager (size, shape, focus, cover), drawn while its web process has no picture, its page asked
// for again when that process ends, and kept to the program's own pages.
#include "shell/gtk/web_window.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "shell/custom_schemes.hpp"
#include "shell/gtk/gtk_app.hpp"
#include "shell/gtk/page_bridge.hpp"
#include "shell/gtk/window_hints.hpp"
#include "shell/opener.hpp"
#include "shell/report.hpp"

namespace halvo::shell {

namespace {

constexpr std::string_view kWindowCoveredEvent = "window-covered";

}  // namespace

void GtkDesktopWindow::build(WebKitWebContext* context, WebKitWebView* related, bool defer_page) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const std::string script = bridge_script(spec_.label, app_.files_address());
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
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);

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

namespace {

// Window managers leave the focus where it is but still stack such a window over the active one
// (openbox and xfwm4 over a windowed game): once framed and mapped, it is lowered beneath.
gboolean lower_once_mapped(GtkWidget* widget, GdkEvent*, gpointer) {
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(lower_once_mapped), nullptr);
    if (GdkWindow* gdk = gtk_widget_get_window(widget)) gdk_window_lower(gdk);
    return FALSE;
}

}  // namespace

std::optional<std::string> GtkDesktopWindow::show_in_background() {
    return on_window([this] {
        if (gtk_widget_get_visible(window_)) return;
        // The hint goes with this map only: a later showing asked by the user takes the focus.
        GtkWindow* w = GTK_WINDOW(window_);
        const gboolean focus_on_map = gtk_window_get_focus_on_map(w);
        gtk_window_set_focus_on_map(w, FALSE);
        g_signal_connect(window_, "map-event", G_CALLBACK(lower_once_mapped), nullptr);
        gtk_widget_show_all(window_);
        gtk_window_set_focus_on_map(w, focus_on_map);
    });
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
    if (w->reload_wait_) g_source_remove(std::exchange(w->reload_wait_, 0));
    w->window_ = nullptr;
    w->view_ = nullptr;
    w->last_picture_.reset();
    w->xid_ = 0;
    w->shown_ = false;
    w->deliver(WindowEventKind::Destroyed);
    w->app_.window_destroyed(*w);
}

// Every page runs in one web process. When it dies (a crash, or the system taking its memory back
// on a loaded machine) each view stays blank for good unless its page is asked for again: at once
// while the ends are spread out, after a pause while they come back to back (a page that brings
// its process down at each load). A page held back behind the main page's loads when that one has.
void GtkDesktopWindow::on_web_process_gone(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
    auto* w = static_cast<GtkDesktopWindow*>(self);
    w->deliver(WindowEventKind::PageGone);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || !w->page_asked_) return;
    const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "mémoire dépassée" : "arrêt anormal";
    const std::string ended = fmt::format("page {} : processus web terminé ({})", w->spec_.label, why);
    if (w->reload_wait_) {
        report("WARN", ended + ", page déjà en attente de rechargement");
        return;
    }
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(w->reload_pacing_.after_end(ReloadPacing::Clock::now()));
    if (wait.count() <= 0) {
        report("WARN", ended + ", page rechargée");
        w->load_page();
        return;
    }
    report("WARN", fmt::format("{}, page rechargée dans {} s : plus de {} fins en {} s", ended,
                       std::chrono::ceil<std::chrono::seconds>(wait).count(), ReloadPacing::kMostReloads,
                       ReloadPacing::kSpan.count()));
    w->reload_wait_ = g_timeout_add(static_cast<guint>(wait.count()), on_reload_wait_over, w);
}

// A new load replaces the page: whatever it held ends with it, as with its web process.
void GtkDesktopWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    if (event == WEBKIT_LOAD_STARTED) static_cast<GtkDesktopWindow*>(self)->deliver(WindowEventKind::PageGone);
}

gboolean GtkDesktopWindow::on_reload_wait_over(gpointer self) {
    auto* w = static_cast<GtkDesktopWindow*>(self);
    w->reload_wait_ = 0;
    report("INFO", fmt::format("page {} rechargée après son attente", w->spec_.label));
    w->load_page();
    return G_SOURCE_REMOVE;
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

}  // namespace halvo::shell
