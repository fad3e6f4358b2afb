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

}  // namespace halvo::shell
