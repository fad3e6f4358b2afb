#pragma once
// What the GTK backend asks of the window manager and the X server beyond GTK's own calls: a
// window transient for another program's window, a window cut to a shape, a view drawn in part.
// Main thread only.
#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "shell/app.hpp"

namespace halvo::shell {

// WM_TRANSIENT_FOR pointing at `owner` (an X window of any program); 0 removes it. GTK's own call
// takes only a window of this program. Does nothing before the window is realised.
void set_foreign_transient_for(GtkWidget* window, std::uint64_t owner);

// The window's bounding shape: the union of `rects` (device pixels, empty ones left out); nullopt:
// the whole window. A window whose transparent view was given a paint region (set_paint_region)
// shows a rectangle only once the view has drawn something in its part not shown yet, and its
// window manager's frame is given the same shape (see window_hints.cpp).
void set_bounding_shape(GtkWidget* window, const std::optional<std::vector<Rect>>& rects);
// The same for the part of the window that takes the pointer.
void set_input_shape(GtkWidget* window, const std::optional<std::vector<Rect>>& rects);

// A window manager that frames a window copies its shapes into the frame only when they change
// after framing: a shape set before the window was mapped would be left out, and the frame would
// take the pointer over the whole window. Sets both shapes again each time the window is mapped or
// framed anew. Call once the window is realised.
void keep_shapes_through_framing(GtkWidget* window);

// The page of a transparent window's web view is drawn only in `rects` (window-relative device
// pixels, the view filling its window), and the rest of the view is cleared to see-through at each
// drawing; nullopt: the whole page. The view is drawn again at once.
void set_paint_region(GtkWidget* view, const std::optional<std::vector<Rect>>& rects);

// A device-pixel rectangle in the window's logical pixels, its start rounded down and its end up.
cairo_rectangle_int_t logical_rect(const Rect& r, int scale);

}  // namespace halvo::shell
