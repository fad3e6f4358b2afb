#include "shell/gtk/window_hints.hpp"

#include <cairo-xlib.h>
#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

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

// The bounding shape a see-through view's window shows (see DrawnShape), when it follows what the view draws.
constexpr const char* kShownShapeKey = "halvo-shown-shape";

void shape_frame(GtkWidget* window, const cairo_region_t* region);
void shape_own(GtkWidget* window, const cairo_region_t* region);

GdkFilterReturn on_framing(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    const auto* e = static_cast<const XEvent*>(xevent);
    if (e->type == ReparentNotify || e->type == MapNotify) {
        auto* window = static_cast<GtkWidget*>(data);
        if (auto* shown = static_cast<cairo_region_t*>(g_object_get_data(G_OBJECT(window), kShownShapeKey))) {
            shape_own(window, shown);
            gtk_widget_shape_combine_region(window, shown);
            shape_frame(window, shown);
        } else {
            set_again(window, kBoundingKey, gtk_widget_shape_combine_region);
        }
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

constexpr const char* kPaintHookedKey = "halvo-paint-hooked";

// The transparent view a window's shape cuts, if any (set_paint_region was called on it).
GtkWidget* see_through_view(GtkWidget* window) {
    GtkWidget* child = GTK_IS_BIN(window) ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
    return child && g_object_get_data(G_OBJECT(child), kPaintHookedKey) ? child : nullptr;
}

// A see-through view's window cut to the rectangles its page draws in, without a compositor:
// where the view has not drawn yet (the window just shown, whose view waits seconds on a busy
// machine for the web process's first picture; a widget come or grown, reported before its
// picture reaches the view), the window would show black over the game. So a rectangle joins the
// shape only once the view's picture holds something in its part not shown yet; what leaves the
// rectangles leaves the shape at once. Rectangles still waiting are looked at again while the
// window is mapped, kDrawnLookMs after they came, then less and less often, and when it is mapped
// again: each look draws the view's part anew, and a rectangle the page reports but never draws
// (a widget all see-through or black) cost a full-screen one 7 % of a processor for good.
constexpr guint kDrawnLookMs = 50;
constexpr guint kDrawnLookMostMs = 800;

struct DrawnShape {
    std::vector<Rect> wanted;
    cairo_region_t* shown = nullptr;  // logical pixels, as applied; owned by the window's data
    guint look = 0;
    guint look_ms = kDrawnLookMs;  // until the next look
    bool waiting = false;
};

constexpr const char* kDrawnShapeKey = "halvo-drawn-shape";

// The next look comes kDrawnLookMs after now.
void look_soon(DrawnShape& shape) {
    shape.look_ms = kDrawnLookMs;
    if (shape.look) g_source_remove(std::exchange(shape.look, 0));
}

DrawnShape* drawn_shape(GtkWidget* window) {
    return static_cast<DrawnShape*>(g_object_get_data(G_OBJECT(window), kDrawnShapeKey));
}

// Whether the view's picture holds a pixel that is not see-through in `part` (logical pixels of the
// view, which fills its window).
bool view_drew_in(GtkWidget* view, const cairo_region_t* part) {
    cairo_rectangle_int_t box;
    cairo_region_get_extents(part, &box);
    if (box.width <= 0 || box.height <= 0) return false;
    const int scale = std::max(1, gtk_widget_get_scale_factor(view));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, box.width * scale, box.height * scale);
    cairo_surface_set_device_scale(surface, scale, scale);
    cairo_t* cr = cairo_create(surface);
    cairo_translate(cr, -box.x, -box.y);
    gdk_cairo_region(cr, part);
    cairo_clip(cr);
    GTK_WIDGET_GET_CLASS(view)->draw(view, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    bool drew = false;
    for (int y = 0; data && !drew && y < cairo_image_surface_get_height(surface); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
        for (int x = 0; x < cairo_image_surface_get_width(surface); ++x) {
            if (row[x] >> 24) {
                drew = true;
                break;
            }
        }
    }
    cairo_surface_destroy(surface);
    return drew;
}

gboolean look_again(gpointer window);

// Sets the bounding shape of `target` to `region` (logical pixels of the window, at its scale),
// placed at (dx, dy) in `target`.
void set_x_shape(Display* x, ::Window target, int dx, int dy, const cairo_region_t* region, int scale) {
    std::vector<XRectangle> rects;
    for (int i = 0; i < cairo_region_num_rectangles(region); ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(region, i, &r);
        rects.push_back({short(r.x * scale), short(r.y * scale), static_cast<unsigned short>(r.width * scale),
                         static_cast<unsigned short>(r.height * scale)});
    }
    XShapeCombineRectangles(x, target, ShapeBounding, dx, dy, rects.data(), int(rects.size()), ShapeSet, Unsorted);
}

// The window manager's frame around the window copies the window's shape only once it hears of
// it, and meanwhile shows its own background (black) where the window's shape leaves it bare: as
// the window is framed and mapped, and each time the shape shrinks. The frame (the window's parent,
// unless that is the root) is given the same shape at once.
void shape_frame(GtkWidget* window, const cairo_region_t* region) {
    GdkWindow* gdk = gtk_widget_get_window(window);
    if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return;
    Display* x = GDK_WINDOW_XDISPLAY(gdk);
    const ::Window own = GDK_WINDOW_XID(gdk);
    GdkDisplay* display = gdk_window_get_display(gdk);
    gdk_x11_display_error_trap_push(display);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    XWindowAttributes at{};
    const bool tree = XQueryTree(x, own, &root, &parent, &children, &n);
    if (tree && parent != 0 && parent != root && XGetWindowAttributes(x, own, &at)) {
        set_x_shape(x, parent, at.x + at.border_width, at.y + at.border_width, region,
                    std::max(1, gtk_widget_get_scale_factor(window)));
    }
    if (children) XFree(children);
    gdk_x11_display_error_trap_pop_ignored(display);
}

// GDK hands a toplevel's shape to the server only while the window is mapped: a shape set while it
// is hidden reached the server after the window manager had framed and shown it, and the frame,
// built from the window's shape at framing (the whole window), was shown black over the game. The
// shape is set on the window itself at once.
void shape_own(GtkWidget* window, const cairo_region_t* region) {
    GdkWindow* gdk = gtk_widget_get_window(window);
    if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return;
    GdkDisplay* display = gdk_window_get_display(gdk);
    gdk_x11_display_error_trap_push(display);
    set_x_shape(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk), 0, 0, region,
                std::max(1, gtk_widget_get_scale_factor(window)));
    gdk_x11_display_error_trap_pop_ignored(display);
}

// The view's picture over `part` (logical pixels) in a pixmap the size of the window, for its
// background; None when the window has no X pixmap to take.
::Pixmap picture_pixmap(GtkWidget* window, GtkWidget* view, const cairo_region_t* part) {
    GdkWindow* gdk = gtk_widget_get_window(window);
    if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return None;
    Display* x = GDK_WINDOW_XDISPLAY(gdk);
    GdkVisual* visual = gdk_window_get_visual(gdk);
    const int s = std::max(1, gtk_widget_get_scale_factor(window));
    const int width = gdk_window_get_width(gdk), height = gdk_window_get_height(gdk);
    if (!visual || width <= 0 || height <= 0) return None;
    const ::Pixmap pixmap = XCreatePixmap(x, GDK_WINDOW_XID(gdk), unsigned(width * s), unsigned(height * s),
                                          unsigned(gdk_visual_get_depth(visual)));
    cairo_surface_t* target = cairo_xlib_surface_create(x, pixmap, GDK_VISUAL_XVISUAL(visual), width * s, height * s);
    cairo_surface_set_device_scale(target, s, s);
    cairo_t* cr = cairo_create(target);
    gdk_cairo_region(cr, part);
    cairo_clip(cr);
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    GTK_WIDGET_GET_CLASS(view)->draw(view, cr);
    cairo_destroy(cr);
    cairo_surface_finish(target);
    cairo_surface_destroy(target);
    return pixmap;
}

// Sets the shape to what of the wanted rectangles may show now, and looks again later at those
// still waiting.
void follow_drawn(GtkWidget* window, GtkWidget* view, DrawnShape& shape) {
    cairo_region_t* next = cairo_region_create();
    bool waiting = false;
    const bool mapped = gtk_widget_get_mapped(view);
    for (const auto& r : shape.wanted) {
        if (r.width <= 0 || r.height <= 0) continue;
        const cairo_rectangle_int_t c = logical_rect(r, gtk_widget_get_scale_factor(window));
        cairo_region_t* part = cairo_region_create_rectangle(&c);
        cairo_region_t* fresh = cairo_region_copy(part);
        if (shape.shown) cairo_region_subtract(fresh, shape.shown);
        if (cairo_region_is_empty(fresh) || (mapped && view_drew_in(view, fresh))) {
            cairo_region_union(next, part);
        } else {
            // Its part already shown stays.
            if (shape.shown) cairo_region_intersect(part, shape.shown);
            cairo_region_union(next, part);
            waiting = true;
        }
        cairo_region_destroy(fresh);
        cairo_region_destroy(part);
    }
    if (!shape.shown || !cairo_region_equal(next, shape.shown)) {
        cairo_region_t* grown = cairo_region_copy(next);
        if (shape.shown) cairo_region_subtract(grown, shape.shown);
        GdkWindow* gdk = gtk_widget_get_window(window);
        const bool x11 = gdk && GDK_IS_X11_WINDOW(gdk);
        Display* x = x11 ? GDK_WINDOW_XDISPLAY(gdk) : nullptr;
        // What the shape uncovers is painted by the server with the window's background as the
        // shape takes it, and shows that until the view's drawing reaches the server (a tenth of a
        // second and more on a busy machine): see-through black without a compositor. The window's
        // background is the view's picture meanwhile, so the uncovered part shows the page at once.
        ::Pixmap picture = None;
        if (x11 && mapped && !cairo_region_is_empty(grown)) {
            gdk_x11_display_error_trap_push(gdk_window_get_display(gdk));
            picture = picture_pixmap(window, view, grown);
            if (picture != None) XSetWindowBackgroundPixmap(x, GDK_WINDOW_XID(gdk), picture);
            gdk_x11_display_error_trap_pop_ignored(gdk_window_get_display(gdk));
        }
        // What leaves goes from the frame first, what comes to the frame last: the frame never
        // shows beyond the window.
        cairo_region_t* kept = cairo_region_copy(next);
        if (shape.shown) cairo_region_intersect(kept, shape.shown);
        shape_frame(window, kept);
        cairo_region_destroy(kept);
        shape_own(window, next);
        shape_frame(window, next);
        // GDK keeps its own account of the shape (and sets it again, the same, as it pleases).
        gtk_widget_shape_combine_region(window, next);
        // GDK leaves its own background on the window as it sets a shape: see-through black. With
        // none, the server leaves what it shows in place wherever the window is uncovered later, until
        // we draw there (GTK sets it again when the theme changes).
        if (x11 && !cairo_region_is_empty(grown)) {
            gdk_x11_display_error_trap_push(gdk_window_get_display(gdk));
            XSetWindowBackgroundPixmap(x, GDK_WINDOW_XID(gdk), None);
            if (picture != None) XFreePixmap(x, picture);
            gdk_x11_display_error_trap_pop_ignored(gdk_window_get_display(gdk));
        }
        // Drawn at once, with the view's picture.
        if (gdk && mapped && !cairo_region_is_empty(grown)) {
            gdk_window_invalidate_region(gdk, grown, TRUE);
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            gdk_window_process_updates(gdk, TRUE);
            G_GNUC_END_IGNORE_DEPRECATIONS
        }
        cairo_region_destroy(grown);
        g_object_set_data_full(G_OBJECT(window), kShownShapeKey, cairo_region_reference(next),
                               [](gpointer p) { cairo_region_destroy(static_cast<cairo_region_t*>(p)); });
        shape.shown = next;
    }
    cairo_region_destroy(next);
    shape.waiting = waiting;
    if (waiting && mapped && shape.look == 0) shape.look = g_timeout_add(shape.look_ms, look_again, window);
}

gboolean look_again(gpointer data) {
    auto* window = static_cast<GtkWidget*>(data);
    DrawnShape* shape = drawn_shape(window);
    shape->look = 0;
    shape->look_ms = std::min(shape->look_ms * 2, kDrawnLookMostMs);
    if (GtkWidget* view = see_through_view(window)) follow_drawn(window, view, *shape);
    return G_SOURCE_REMOVE;
}

void on_view_mapped(GtkWidget* view, gpointer) {
    GtkWidget* window = gtk_widget_get_toplevel(view);
    DrawnShape* shape = window ? drawn_shape(window) : nullptr;
    if (shape && shape->waiting) {
        look_soon(*shape);
        follow_drawn(window, view, *shape);
    }
}

DrawnShape& drawn_shape_of(GtkWidget* window, GtkWidget* view) {
    if (DrawnShape* shape = drawn_shape(window)) return *shape;
    auto* shape = new DrawnShape;
    g_object_set_data_full(G_OBJECT(window), kDrawnShapeKey, shape, [](gpointer p) {
        auto* s = static_cast<DrawnShape*>(p);
        if (s->look) g_source_remove(s->look);
        delete s;
    });
    g_signal_connect(view, "map", G_CALLBACK(on_view_mapped), nullptr);
    return *shape;
}

}  // namespace

void set_paint_region(GtkWidget* view, const std::optional<std::vector<Rect>>& rects) {
    GObject* object = G_OBJECT(view);
    if (!g_object_get_data(object, kPaintHookedKey)) {
        g_signal_connect(view, "draw", G_CALLBACK(draw_in_region), nullptr);
        g_object_set_data(object, kPaintHookedKey, GINT_TO_POINTER(1));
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
    GtkWidget* view = see_through_view(window);
    if (view && rects) {
        DrawnShape& shape = drawn_shape_of(window, view);
        if (shape.wanted != *rects) look_soon(shape);
        shape.wanted = *rects;
        follow_drawn(window, view, shape);
    } else {
        if (DrawnShape* shape = drawn_shape(window)) {
            // A look still due would take the whole window for an empty shape.
            if (shape->look) g_source_remove(shape->look);
            shape->look = 0;
            shape->wanted.clear();
            shape->shown = nullptr;
            shape->waiting = false;
        }
        g_object_set_data(G_OBJECT(window), kShownShapeKey, nullptr);
        combine(window, rects, gtk_widget_shape_combine_region);
    }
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
