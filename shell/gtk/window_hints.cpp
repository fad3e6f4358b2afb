#include "shell/gtk/window_hints.hpp"

#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace halvo::shell {

namespace {

cairo_region_t* device_region(GtkWidget* window, const std::vector<Rect>& rects) {
    const int s = std::max(1, gtk_widget_get_scale_factor(window));
    cairo_region_t* region = cairo_region_create();
    for (const auto& r : rects) {
        if (r.width <= 0 || r.height <= 0) continue;
        const cairo_rectangle_int_t c{r.x / s, r.y / s, std::max(1, r.width / s), std::max(1, r.height / s)};
        cairo_region_union_rectangle(region, &c);
    }
    return region;
}

void combine(GtkWidget* window, const std::optional<std::vector<Rect>>& rects,
             void (*apply)(GtkWidget*, cairo_region_t*)) {
    if (!rects) {
        apply(window, nullptr);
        return;
    }
    cairo_region_t* region = device_region(window, *rects);
    apply(window, region);
    cairo_region_destroy(region);
}

}  // namespace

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
    combine(window, rects, gtk_widget_shape_combine_region);
}

void set_input_shape(GtkWidget* window, const std::optional<std::vector<Rect>>& rects) {
    combine(window, rects, gtk_widget_input_shape_combine_region);
}

}  // namespace halvo::shell
