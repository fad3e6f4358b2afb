#include "shell/gtk/picture_renewal.hpp"

#include <utility>

namespace halvo::shell {

namespace {

// The window shows again after this even without the new picture: a web process stopped or
// starved must not freeze the overlay.
constexpr guint kGiveUpMs = 2000;

// A window kept showing what it shows, let go once, also when the window is gone first.
class Freeze {
public:
    Freeze() = default;
    Freeze(const Freeze&) = delete;
    Freeze& operator=(const Freeze&) = delete;
    ~Freeze() { end(false); }
    bool on() const { return window_ != nullptr; }
    void start(GdkWindow* window) {
        if (window_) return;
        gdk_window_freeze_updates(window);
        window_ = window;
        g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
    }
    // `redraw_all`: what was not asked to be drawn meanwhile is drawn too.
    void end(bool redraw_all) {
        if (!window_) return;
        GdkWindow* window = std::exchange(window_, nullptr);
        g_object_remove_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window_));
        gdk_window_thaw_updates(window);
        if (redraw_all) gdk_window_invalidate_rect(window, nullptr, TRUE);
    }

private:
    GdkWindow* window_ = nullptr;
};

bool has_area(const Rect& r) { return r.width > 0 && r.height > 0; }

cairo_rectangle_int_t cairo_rect(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

struct Renewal {
    GtkWidget* view = nullptr;
    void (*renewed)(GtkWidget*) = nullptr;
    std::vector<Rect> rects;                           // followed last
    cairo_region_t* drawn = cairo_region_create();     // where the picture may hold a drawing
    Freeze frozen;
    guint give_up = 0;
    guint come = 0;                                    // the new picture's coming, taken up
    int width = 0, height = 0;                         // the view's size, logical pixels
    bool narrow_seen = false;                          // the picture one pixel narrower came
    bool again = false;                                // another change came over an earlier drawing meanwhile

    ~Renewal() {
        if (give_up) g_source_remove(give_up);
        if (come) g_source_remove(come);
        cairo_region_destroy(drawn);
    }
};

constexpr const char* kRenewalKey = "halvo-picture-renewal";

Renewal* renewal_of(GtkWidget* view) { return static_cast<Renewal*>(g_object_get_data(G_OBJECT(view), kRenewalKey)); }

void show_again(Renewal& r) {
    if (r.give_up) g_source_remove(std::exchange(r.give_up, 0));
    if (r.come) g_source_remove(std::exchange(r.come, 0));
    r.again = false;
    if (!r.frozen.on()) return;
    // The view was not asked to draw meanwhile: all of it is drawn now, with the new picture.
    r.frozen.end(true);
    if (r.renewed) r.renewed(r.view);
}

void set_drawn(Renewal& r, const std::vector<Rect>& rects, bool anew) {
    if (anew) {
        cairo_region_destroy(r.drawn);
        r.drawn = cairo_region_create();
    }
    for (const auto& rect : rects) {
        if (!has_area(rect)) continue;
        const cairo_rectangle_int_t c = cairo_rect(rect);
        cairo_region_union_rectangle(r.drawn, &c);
    }
}

// The engine draws a whole new picture for the view's new size, then again for its own size; the
// picture one pixel narrower must come first, or the one at the view's own size may be a change laid
// over the old picture.
void renew(Renewal& r) {
    GtkAllocation own;
    gtk_widget_get_allocation(r.view, &own);
    if (own.width < 2 || own.height < 1) return;
    GtkWidget* toplevel = gtk_widget_get_toplevel(r.view);
    GdkWindow* window = toplevel ? gtk_widget_get_window(toplevel) : nullptr;
    if (!window) return;
    r.width = own.width;
    r.height = own.height;
    r.narrow_seen = false;
    r.again = false;
    if (r.come) g_source_remove(std::exchange(r.come, 0));
    set_drawn(r, r.rects, true);
    r.frozen.start(window);
    if (r.give_up) g_source_remove(r.give_up);
    r.give_up = g_timeout_add(kGiveUpMs, [](gpointer data) {
        auto* r = static_cast<Renewal*>(data);
        r->give_up = 0;
        show_again(*r);
        return G_SOURCE_REMOVE;
    }, &r);
    GtkAllocation narrow = own;
    narrow.width -= 1;
    gtk_widget_size_allocate(r.view, &narrow);
    gtk_widget_size_allocate(r.view, &own);
}

// The engine says which part of the view its new picture changed: the whole view, at the size it
// was drawn for.
void on_view_invalidated(GdkWindow* window, cairo_region_t* region) {
    GtkWidget* view = nullptr;
    gdk_window_get_user_data(window, reinterpret_cast<gpointer*>(&view));
    Renewal* r = view && GTK_IS_WIDGET(view) ? renewal_of(view) : nullptr;
    if (!r || !r->frozen.on()) return;
    cairo_rectangle_int_t e;
    cairo_region_get_extents(region, &e);
    if (e.x != 0 || e.y != 0 || e.height != r->height) return;
    if (e.width == r->width - 1) {
        r->narrow_seen = true;
    } else if (e.width == r->width && r->narrow_seen && r->come == 0) {
        // Taken up outside the engine's own handling of its picture, before the next drawing.
        r->come = g_idle_add_full(G_PRIORITY_HIGH_IDLE, [](gpointer data) {
            auto* r = static_cast<Renewal*>(data);
            r->come = 0;
            if (!r->frozen.on()) return G_SOURCE_REMOVE;
            if (r->again) {
                renew(*r);
            } else {
                show_again(*r);
            }
            return G_SOURCE_REMOVE;
        }, r, nullptr);
    }
}

struct Hold {
    Freeze frozen;
    int count = 0;
    guint give_up = 0;
    ~Hold() {
        if (give_up) g_source_remove(give_up);
    }
    void end() {
        if (give_up) g_source_remove(std::exchange(give_up, 0));
        count = 0;
        frozen.end(false);
    }
};

constexpr const char* kHoldKey = "halvo-drawing-hold";

Renewal& renewal_for(GtkWidget* view) {
    if (Renewal* r = renewal_of(view)) return *r;
    auto* r = new Renewal;
    r->view = view;
    g_object_set_data_full(G_OBJECT(view), kRenewalKey, r, [](gpointer p) { delete static_cast<Renewal*>(p); });
    return *r;
}

}  // namespace

bool comes_over_earlier_drawing(const std::vector<Rect>& before, const std::vector<Rect>& after,
                                const cairo_region_t* drawn) {
    for (const auto& r : after) {
        if (!has_area(r)) continue;
        bool known = false;
        for (const auto& b : before) known = known || b == r;
        if (known) continue;
        const cairo_rectangle_int_t c = cairo_rect(r);
        if (cairo_region_contains_rectangle(drawn, &c) != CAIRO_REGION_OVERLAP_OUT) return true;
    }
    return false;
}

void follow_drawn_rects(GtkWidget* view, const std::vector<Rect>& rects, void (*renewed)(GtkWidget* view)) {
    Renewal& r = renewal_for(view);
    r.renewed = renewed;
    const bool anew = comes_over_earlier_drawing(r.rects, rects, r.drawn);
    r.rects = rects;
    GdkWindow* own = gtk_widget_get_window(view);
    if (!anew || !own || !gtk_widget_get_mapped(view)) {
        set_drawn(r, rects, false);
        return;
    }
    gdk_window_set_invalidate_handler(own, on_view_invalidated);
    if (r.frozen.on()) {
        // The picture on its way may have been drawn before this change.
        r.again = true;
        set_drawn(r, rects, false);
        return;
    }
    renew(r);
}

bool renewing_picture(GtkWidget* view) {
    const Renewal* r = renewal_of(view);
    return r && r->frozen.on();
}

void hold_drawing(GtkWidget* window, bool on) {
    GdkWindow* gdk = gtk_widget_get_window(window);
    auto* hold = static_cast<Hold*>(g_object_get_data(G_OBJECT(window), kHoldKey));
    if (!hold) {
        if (!on) return;
        hold = new Hold;
        g_object_set_data_full(G_OBJECT(window), kHoldKey, hold, [](gpointer p) { delete static_cast<Hold*>(p); });
    }
    if (!on) {
        if (hold->count > 0 && --hold->count == 0) hold->end();
        return;
    }
    if (hold->count++ > 0 || !gdk) return;
    hold->frozen.start(gdk);
    hold->give_up = g_timeout_add(kGiveUpMs, [](gpointer data) {
        auto* hold = static_cast<Hold*>(data);
        hold->give_up = 0;
        hold->end();
        return G_SOURCE_REMOVE;
    }, hold);
}

}  // namespace halvo::shell
