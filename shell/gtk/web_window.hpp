#pragma once
// A window of the GTK backend: a GTK window holding one web view that shows one of the program's
// pages, with its size, shape, visibility and drawing. Main thread only, except the Window calls,
// which run their work on it.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/gtk_main_loop.hpp"
#include "shell/app.hpp"
#include "shell/gtk/window_hints.hpp"
#include "shell/page_reloads.hpp"

namespace halvo::shell {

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
    std::optional<std::string> show_in_background() override;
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
        platform::call_on_gtk_main([&] {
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
        platform::call_on_gtk_main([&] {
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
        platform::call_on_gtk_main([&] {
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
    static gboolean on_reload_wait_over(gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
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
    ReloadPacing reload_pacing_;
    guint reload_wait_ = 0;  // a load of the page again, held back by the pacing
    std::string page_uri_;
    // What the view showed when the window was last hidden. While hidden, the engine lets its own
    // copy go, and once shown again the view draws nothing until its web process hands over a new
    // one, seconds on a busy machine: meanwhile the view draws this one.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> last_picture_{nullptr, cairo_surface_destroy};
};

}  // namespace halvo::shell
