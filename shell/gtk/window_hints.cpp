#include "shell/gtk/window_hints.hpp"

#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace halvo::shell {

namespace {

// The shapes last asked for, kept on the widget so that they can be set again.
constexpr const char* kBoundingKey = "halvo-bounding-shape";
constexpr const char* kInputKey = "halvo-input-shape";

using Shape = std::optional<std::vector<Rect>>;

// Rounded outwards: a rectangle at an odd device position on a scaled screen keeps all its pixels.
int floor_div(int v, int s) { return v >= 0 ? v / s : -((-v + s - 1) / s); }
int ceil_div(int v, int s) { return -floor_div(-v, s); }

}  // namespace

cairo_rectangle_int_t logical_rect(const Rect& r, int scale) {
    const int s = std::max(1, scale);
    const int x0 = floor_div(r.x, s);
    const int y0 = floor_div(r.y, s);
    const int x1 = ceil_div(r.x + r.width, s);
    const int y1 = ceil_div(r.y + r.height, s);
    return {x0, y0, x1 - x0, y1 - y0};
}

namespace {

cairo_region_t* device_region(GtkWidget* window, const std::vector<Rect>& rects) {
    const int s = std::max(1, gtk_widget_get_scale_factor(window));
    cairo_region_t* region = cairo_region_create();
    for (const auto& r : rects) {
        if (r.width <= 0 || r.height <= 0) continue;
        const cairo_rectangle_int_t c = logical_rect(r, s);
        cairo_region_union_rectangle(region, &c);
    }
    return region;
}

void combine(GtkWidget* window, const Shape& rects, void (*apply)(GtkWidget*, cairo_region_t*)) {
    if (!rects) {
        apply(window, nullptr);
        return;
    }
    cairo_region_t* region = device_region(window, *rects);
    apply(window, region);
    cairo_region_destroy(region);
}

void remember(GtkWidget* window, const char* key, const Shape& rects) {
    g_object_set_data_full(G_OBJECT(window), key, new Shape(rects), [](gpointer p) { delete static_cast<Shape*>(p); });
}

// Sets a remembered shape again; nothing when none was ever asked for.
void set_again(GtkWidget* window, const char* key, void (*apply)(GtkWidget*, cairo_region_t*)) {
    if (const auto* rects = static_cast<const Shape*>(g_object_get_data(G_OBJECT(window), key))) {
        combine(window, *rects, apply);
    }
}

GdkFilterReturn on_framing(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    const auto* e = static_cast<const XEvent*>(xevent);
    if (e->type == ReparentNotify || e->type == MapNotify) {
        auto* window = static_cast<GtkWidget*>(data);
        set_again(window, kBoundingKey, gtk_widget_shape_combine_region);
        set_again(window, kInputKey, gtk_widget_input_shape_combine_region);
    }
    return GDK_FILTER_CONTINUE;
}

constexpr const char* kPaintKey = "halvo-paint-region";

// Clears what the view would draw to see-through, then lets it draw its page within the region.
// The engine's own drawing lays the page over the picture it keeps, which still holds what parts
// of the page turned see-through showed before: cleared here, outside the region, they are gone.
gboolean draw_in_region(GtkWidget* view, cairo_t* cr, gpointer) {
    const auto* region = static_cast<const cairo_region_t*>(g_object_get_data(G_OBJECT(view), kPaintKey));
    if (!region) return FALSE;
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_save(cr);
    gdk_cairo_region(cr, region);
    cairo_clip(cr);
    GTK_WIDGET_GET_CLASS(view)->draw(view, cr);
    cairo_restore(cr);
    return TRUE;
}

// A see-through view's picture, drawn anew by the engine after its page changed.
//
// The engine keeps the last picture of the page and lays each changed part over it (source-over):
// a see-through pixel drawn again gets its opacity added to what is there, so a half see-through
// label whose text changes grows darker (brighter without a compositor) at each change, towards
// opaque. Only a picture of another size is dropped and drawn whole on a clear one: once the view
// was marked for drawing again, it is given one pixel less, then its own size back, at once. The
// page is laid out twice and drawn whole twice.
struct Freshness {
    guint pending = 0;     // the renewal, waiting for the end of a burst of changes
    bool renewing = false;  // inside the renewal's own resizing
    int own_pictures = 0;   // the renewal's pictures still to come: at one pixel less, then whole
};

constexpr const char* kFreshKey = "halvo-fresh-picture";
// Changes often come in bursts (a widget's text, then its size): one renewal after the last.
constexpr guint kRenewAfterMs = 60;

Freshness* freshness(GtkWidget* view) { return static_cast<Freshness*>(g_object_get_data(G_OBJECT(view), kFreshKey)); }

gboolean renew_picture(gpointer data) {
    auto* view = static_cast<GtkWidget*>(data);
    Freshness* fresh = freshness(view);
    fresh->pending = 0;
    GtkAllocation whole;
    gtk_widget_get_allocation(view, &whole);
    if (!gtk_widget_get_mapped(view) || whole.width < 2) return G_SOURCE_REMOVE;
    GtkAllocation narrower = whole;
    narrower.width -= 1;
    fresh->renewing = true;
    gtk_widget_size_allocate(view, &narrower);
    gtk_widget_size_allocate(view, &whole);
    fresh->renewing = false;
    fresh->own_pictures = 2;
    return G_SOURCE_REMOVE;
}

// Each part of the view marked for drawing again is a change the engine laid over its picture, or
// the whole view shown again, except the renewal's own marks: its resizing's, then its two new
// pictures, each of the whole of what shows of the view (all of it but the last column for the
// first; the window's shape may cut both).
void note_invalidated(GdkWindow* window, cairo_region_t* region) {
    auto* view = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), kFreshKey));
    if (!view) return;
    Freshness* fresh = freshness(view);
    if (fresh->renewing) return;
    if (fresh->own_pictures > 0) {
        cairo_region_t* rest = gdk_window_get_clip_region(window);
        cairo_region_subtract(rest, region);
        cairo_rectangle_int_t left;
        cairo_region_get_extents(rest, &left);
        const bool whole = cairo_region_is_empty(rest) || (left.width <= 1 && left.x + left.width >= gdk_window_get_width(window));
        cairo_region_destroy(rest);
        if (whole) {
            --fresh->own_pictures;
            return;
        }
    }
    // Still changing: the renewal waits for the end of the burst.
    if (fresh->pending != 0) g_source_remove(fresh->pending);
    fresh->pending = g_timeout_add(kRenewAfterMs, renew_picture, view);
}

void watch_invalidations(GtkWidget* view, gpointer) {
    GdkWindow* window = gtk_widget_get_window(view);
    g_object_set_data(G_OBJECT(window), kFreshKey, view);
    gdk_window_set_invalidate_handler(window, note_invalidated);
}

// Hidden, the page is not drawn: a renewal's pictures that did not come will not come.
void forget_renewal(GtkWidget* view, gpointer) {
    Freshness* fresh = freshness(view);
    if (fresh->pending != 0) g_source_remove(fresh->pending);
    fresh->pending = 0;
    fresh->own_pictures = 0;
}

}  // namespace

void set_paint_region(GtkWidget* view, const std::optional<std::vector<Rect>>& rects) {
    GObject* object = G_OBJECT(view);
    if (!g_object_get_data(object, "halvo-paint-hooked")) {
        g_signal_connect(view, "draw", G_CALLBACK(draw_in_region), nullptr);
        g_object_set_data(object, "halvo-paint-hooked", GINT_TO_POINTER(1));
    }
    if (rects) {
        g_object_set_data_full(object, kPaintKey, device_region(view, *rects),
                               [](gpointer p) { cairo_region_destroy(static_cast<cairo_region_t*>(p)); });
    } else {
        g_object_set_data(object, kPaintKey, nullptr);
    }
    gtk_widget_queue_draw(view);
}

void set_foreign_transient_for(GtkWidget* window, std::uint64_t owner) {
    GdkWindow* gdk = gtk_widget_get_window(window);
    if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return;
    GdkDisplay* display = gdk_window_get_display(gdk);
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    // The owner may be gone already (the game quit): its error is not ours.
    gdk_x11_display_error_trap_push(display);
    if (owner != 0) {
        XSetTransientForHint(x, GDK_WINDOW_XID(gdk), static_cast<::Window>(owner));
    } else {
        XDeleteProperty(x, GDK_WINDOW_XID(gdk), XA_WM_TRANSIENT_FOR);
    }
    gdk_x11_display_error_trap_pop_ignored(display);
}

void set_bounding_shape(GtkWidget* window, const std::optional<std::vector<Rect>>& rects) {
    remember(window, kBoundingKey, rects);
    combine(window, rects, gtk_widget_shape_combine_region);
}

void set_input_shape(GtkWidget* window, const std::optional<std::vector<Rect>>& rects) {
    remember(window, kInputKey, rects);
    combine(window, rects, gtk_widget_input_shape_combine_region);
}

void keep_shapes_through_framing(GtkWidget* window) {
    GdkWindow* gdk = gtk_widget_get_window(window);
    if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return;
    gdk_window_add_filter(gdk, on_framing, window);
}

void keep_see_through_picture_fresh(GtkWidget* view) {
    g_object_set_data_full(G_OBJECT(view), kFreshKey, new Freshness, [](gpointer p) { delete static_cast<Freshness*>(p); });
    g_signal_connect(view, "realize", G_CALLBACK(watch_invalidations), nullptr);
    g_signal_connect(view, "unmap", G_CALLBACK(forget_renewal), nullptr);
    g_signal_connect(view, "destroy", G_CALLBACK(forget_renewal), nullptr);
}

}  // namespace halvo::shell
